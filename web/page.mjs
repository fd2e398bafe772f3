// The page: each program started at once in a terminal of its own, a
// control that runs it again, and its exit status when it ends. A link to
// index.html#PROGRAM opens with that program in view and holding the keyboard.
// A screen reader hears, once, what the program that holds the keyboard
// writes and how its run ends; the others keep quiet.
import { moduleOf } from './modules.mjs';
import { TRAPPED, run } from './runtime.mjs';
import { INTERRUPTED, Terminal } from './terminal.mjs';

// How long a piece of output stays in the live region: long enough to be
// announced, short enough that reading through the page does not meet it.
const ANNOUNCED_FOR = 1500;
// How long the region waits for more to say at once, and stays empty between two texts.
const BETWEEN_TEXTS = 50;

function describe(status) {
  if (status === INTERRUPTED)
    return `Megszakítva (Ctrl-C), kilépési kód: ${status}`;
  if (status === TRAPPED)
    return `Hibával leállt, kilépési kód: ${status}`;
  return `Véget ért, kilépési kód: ${status}`;
}

// The live region holds one text at a time, put into it whole while it is
// empty: text added to text already there is reported by some engines as
// all of it, again. What comes at once (the output, then how the run
// ended) is said as one text; what comes while the region still holds
// the last waits for it to be emptied. Once quiet for a moment, it empties.
function announcer(region) {
  const waiting = [];
  let next = null;
  let emptying = null;
  const empty = () => {
    region.replaceChildren();
    emptying = null;
  };
  const show = () => {
    next = null;
    if (emptying !== null) {
      clearTimeout(emptying);
      empty();
      next = setTimeout(show, BETWEEN_TEXTS);
      return;
    }
    region.textContent = waiting.splice(0).join('\n');
    emptying = setTimeout(empty, ANNOUNCED_FOR);
  };
  return (text) => {
    waiting.push(text);
    next ??= setTimeout(show, BETWEEN_TEXTS);
  };
}

// The plain script of index.html tells a page opened from a file where to
// go; here, for a browser that ran this module but could not fetch the
// programs beside it.
function warnIfFromAFile() {
  const warning = document.getElementById('file-warning');
  if (warning && location.protocol === 'file:')
    warning.hidden = false;
}

function program(section, announce, shownBy) {
  const name = section.id;
  const terminal = new Terminal(section.querySelector('.terminal'), name, announce);
  const status = section.querySelector('.status');
  const again = section.querySelector('.again');
  const module = moduleOf(name);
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
      exitStatus = await run(await module, name, shownBy(terminal.host(), name));
    } catch (error) {
      if (current === runs) {
        say(`Nem indult el: ${error.message}`, 'failed');
        warnIfFromAFile();
      }
      return;
    }
    if (current !== runs)
      return;
    // The keyboard leaves the line that goes, for the control that runs it again.
    const hadKeyboard = terminal.hasKeyboard();
    terminal.finish();
    section.dataset.status = String(exitStatus);
    say(describe(exitStatus), exitStatus === TRAPPED ? 'failed' : 'ended');
    if (hadKeyboard) {
      again.focus();
      announce(describe(exitStatus));
    }
  }

  again.addEventListener('click', () => {
    start();
    terminal.focus();
  });
  start();
  return terminal;
}

// The moment every terminal first shows its program's words, for the
// benchmark: `shownBy(host, name)` is the host, watched.
function firstWordsOf(names) {
  const waiting = new Set(names);
  return (host, name) => ({
    ...host,
    write: (fd, bytes) => {
      if (waiting.delete(name) && waiting.size === 0)
        document.body.dataset.allShownAt = String(performance.now());
      return host.write(fd, bytes);
    },
  });
}

// For the plain script of index.html: this module runs.
document.body.dataset.started = 'true';
const announce = announcer(document.getElementById('announcer'));
const sections = [...document.querySelectorAll('section.program')];
const shownBy = firstWordsOf(sections.map((section) => section.id));
const terminals = new Map();
for (const section of sections)
  terminals.set(section.id, program(section, announce, shownBy));

function showLinked() {
  const terminal = terminals.get(decodeURIComponent(location.hash.slice(1)));
  if (!terminal)
    return;
  terminal.container.closest('section').scrollIntoView();
  terminal.focus();
  terminal.sayUnsaid();
}

// Focus given while the page loads may be taken back when it has loaded.
if (document.readyState === 'complete')
  showLinked();
else
  window.addEventListener('load', showLinked);
window.addEventListener('hashchange', showLinked);
