// The page: each program started at once in a terminal of its own, a
// control that runs it again, and its exit status when it ends. A link to
// index.html#PROGRAM opens with that program in view and holding the keyboard.
import { TRAPPED, load, run } from './runtime.mjs';
import { INTERRUPTED, Terminal } from './terminal.mjs';

function describe(status) {
  if (status === INTERRUPTED)
    return `Megszakítva (Ctrl-C), kilépési kód: ${status}`;
  if (status === TRAPPED)
    return `Hibával leállt, kilépési kód: ${status}`;
  return `Véget ért, kilépési kód: ${status}`;
}

function program(section) {
  const name = section.id;
  const terminal = new Terminal(section.querySelector('.terminal'));
  const status = section.querySelector('.status');
  const module = load(`${name}.wasm`);
  let runs = 0;

  // The state is for the eye and for the tests: running, ended or failed.
  const say = (text, state) => {
    status.textContent = text;
    status.classList.toggle('failed', state === 'failed');
    section.dataset.state = state;
  };

  async function start() {
    const current = ++runs;
    terminal.reset();
    delete section.dataset.status;
    say('Fut…', 'running');
    let exitStatus;
    try {
      exitStatus = await run(await module, name, terminal.host());
    } catch (error) {
      if (current === runs)
        say(`Nem indult el: ${error.message}`, 'failed');
      return;
    }
    if (current !== runs)
      return;
    terminal.finish();
    section.dataset.status = String(exitStatus);
    say(describe(exitStatus), exitStatus === TRAPPED ? 'failed' : 'ended');
  }

  section.querySelector('.again').addEventListener('click', () => {
    start();
    terminal.focus();
  });
  start();
  return terminal;
}

const terminals = new Map();
for (const section of document.querySelectorAll('section.program'))
  terminals.set(section.id, program(section));

function showLinked() {
  const terminal = terminals.get(decodeURIComponent(location.hash.slice(1)));
  if (!terminal)
    return;
  terminal.element.closest('section').scrollIntoView();
  terminal.focus();
}

// Focus given while the page loads may be taken back when it has loaded.
if (document.readyState === 'complete')
  showLinked();
else
  window.addEventListener('load', showLinked);
window.addEventListener('hashchange', showLinked);
