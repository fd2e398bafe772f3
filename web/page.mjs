// The page: each program started at once in a terminal of its own, a
// control that runs it again, and its exit status when it ends. A link to
// index.html#PROGRAM opens with that program in view and holding the keyboard.
// A screen reader hears, once, what the program that holds the keyboard
// writes and how its run ends; the others keep quiet.
import { moduleOf } from './modules.mjs';
import { TRAPPED, run } from './runtime.mjs';
import { INTERRUPTED, Terminal } from './terminal.mjs';
import { ANNOUNCED_FOR, ENDED, FAILED_AT, INTERRUPTED_AT } from './words.mjs';

// How long what comes is gathered into one text, and how long a live
// region stays empty before it takes the next (how long a text stays in
// one is ANNOUNCED_FOR).
const GATHERED_FOR = 50;
const EMPTY_FOR = 300;

function describe(status) {
  if (status === INTERRUPTED)
    return `${INTERRUPTED_AT}${status}`;
  if (status === TRAPPED)
    return `${FAILED_AT}${status}`;
  return `${ENDED}${status}`;
}

// Two live regions take turns, and the page holds only the newest text:
// some engines report only the difference a region's text makes, so text
// added to text already there comes again as all of it, and a region
// emptied and given the same text within a moment seems unchanged. So
// each text goes whole into the region whose turn it is, once that one has
// been empty for a moment, and the other one empties. What comes at once
// (the output, then how the run ended) is one text. A region empties once
// quiet for a while.
function announcer(regions) {
  const emptiedAt = regions.map(() => -Infinity);
  const waiting = [];
  let turn = 0;
  let next = null;
  let emptying = null;
  const emptyAll = () => {
    clearTimeout(emptying);
    regions.forEach((region, index) => {
      if (region.hasChildNodes()) {
        region.replaceChildren();
        emptiedAt[index] = performance.now();
      }
    });
  };
  const show = () => {
    next = null;
    const wait = emptiedAt[turn] + EMPTY_FOR - performance.now();
    if (wait > 0) {
      next = setTimeout(show, wait);
      return;
    }
    emptyAll();
    regions[turn].textContent = waiting.splice(0).join('\n');
    emptying = setTimeout(emptyAll, ANNOUNCED_FOR);
    turn = (turn + 1) % regions.length;
  };
  return (text) => {
    waiting.push(text);
    next ??= setTimeout(show, GATHERED_FOR);
  };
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
      if (current === runs)
        say(`Nem indult el: ${error.message}`, 'failed');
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
const announce = announcer([...document.querySelectorAll('.announcer')]);
const sections = [...document.querySelectorAll('section.program')];
const shownBy = firstWordsOf(sections.map((section) => section.id));
const terminals = new Map();
for (const section of sections)
  terminals.set(section.id, program(section, announce, shownBy));

// A link says all its program wrote before the keyboard came, the prompt
// too; the focus that follows then has nothing left to say.
function showLinked() {
  const terminal = terminals.get(decodeURIComponent(location.hash.slice(1)));
  if (!terminal)
    return;
  terminal.container.closest('section').scrollIntoView();
  terminal.sayUnsaid(true);
  terminal.focus();
}

// Focus given while the page loads may be taken back when it has loaded.
if (document.readyState === 'complete')
  showLinked();
else
  window.addEventListener('load', showLinked);
window.addEventListener('hashchange', showLinked);
