// The page: each program started at once in a terminal of its own, a
// control that runs it again, and its exit status when it ends. A link to
// index.html#PROGRAM opens with that program in view and holding the
// keyboard; with input= (link.mjs) it types the link's lines for the run,
// and with &alone the page is that program alone, for a frame in a course
// page. Under each terminal, buttons make the run's link, copy its screen
// and save it, and a disclosure shows its source. A screen reader hears, once, what the program that holds
// the keyboard writes and how its run ends; the others keep quiet.
import { tokens } from './highlight.mjs';
import { LINK_LIMIT, makeLink, readLink } from './link.mjs';
import { compileModule } from './modules.mjs';
import { TRAPPED, run } from './runtime.mjs';
import { sourcesOf } from './sources.mjs';
import { INTERRUPTED, Terminal, element } from './terminal.mjs';
import {
  ANNOUNCED_FOR, BY_HAND, COPIED, COPY_NAME, ENDED, FAILED_AT, INTERRUPTED_AT, LINK_MADE, LINK_NAME, SAVE_NAME,
  SOURCE_LOADING, SOURCE_NAME, badLink, linesLeft, linkStopsAt, linkTooLong, savedAs, sourceFailed,
} from './words.mjs';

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

// Focus given while the page loads may be taken back when it has loaded.
function onceLoaded(action) {
  if (document.readyState === 'complete')
    action();
  else
    window.addEventListener('load', action, { once: true });
}

// The wall clock of a run: a link's second, standing still, or the real
// one; `seconds()` is what the run read first, for the run's link.
function clockOf(time) {
  const started = Math.floor(Date.now() / 1000);
  let read = time;
  return {
    realTime() {
      if (time !== null)
        return BigInt(time) * 1000000000n;
      const now = Date.now();
      read ??= Math.floor(now / 1000);
      return BigInt(now) * 1000000n;
    },
    seconds: () => read ?? started,
  };
}

function program(section, module, announce, shownBy, alone) {
  const name = section.id;
  const terminal = new Terminal(section.querySelector('.terminal'), name, announce);
  const status = section.querySelector('.status');
  const again = section.querySelector('.again');
  let runs = 0;
  let clock = null;

  // The state is for the eye and for the tests: running, ended or failed.
  const say = (text, state) => {
    status.textContent = text;
    status.classList.toggle('failed', state === 'failed');
    section.dataset.state = state;
  };

  // What a link typed is said once, as all the program wrote, how the run
  // ended and how many lines it left; then the keyboard comes to the line,
  // or, where the run has ended, to the control that runs it again. Alone
  // in a course page, it waits for the person to come to the terminal.
  function replayed({ output, left }, ended) {
    const text = [output.trimEnd(), ended ? describe(Number(section.dataset.status)) : '',
                  left > 0 ? linesLeft(left) : ''].filter((part) => part !== '').join('\n');
    if (alone) {
      terminal.unsaid = text;
      return;
    }
    onceLoaded(() => {
      section.scrollIntoView();
      terminal.unsaid = '';
      if (ended)
        again.focus();
      else
        terminal.focus();
      announce(text);
    });
  }

  async function start(link = null) {
    const current = ++runs;
    terminal.reset();
    delete section.dataset.status;
    say('Fut…', 'running');
    clock = clockOf(link?.time ?? null);
    let summary = null;
    let ending = false;
    if (link?.lines)
      terminal.typeAhead(link.lines, link.unfinished, (done) => {
        summary = done;
        if (!ending)
          replayed(done, false);
      });
    let exitStatus;
    try {
      exitStatus = await run(await module, name, { ...shownBy(terminal.host(), name), realTime: clock.realTime });
    } catch (error) {
      if (current === runs)
        say(`Nem indult el: ${error.message}`, 'failed');
      return;
    }
    if (current !== runs)
      return;
    // The keyboard leaves the line that goes, for the control that runs it again.
    const hadKeyboard = terminal.hasKeyboard();
    const replaying = link?.lines && summary === null;
    ending = true;
    terminal.endReplay();
    terminal.finish();
    section.dataset.status = String(exitStatus);
    say(describe(exitStatus), exitStatus === TRAPPED ? 'failed' : 'ended');
    if (replaying) {
      replayed(summary, true);
    } else if (hadKeyboard) {
      again.focus();
      announce(describe(exitStatus));
    }
  }

  again.addEventListener('click', () => {
    start();
    terminal.focus();
  });
  const controller = {
    terminal, start,
    // The screen as shown, and once the run has ended its status line.
    text() {
      const screen = terminal.screen.textContent;
      if (section.dataset.state === 'running')
        return screen;
      return `${screen}${screen === '' || screen.endsWith('\n') ? '' : '\n'}${status.textContent}\n`;
    },
    link() {
      if (terminal.given === null)
        return null;
      const typing = terminal.linkStop === null && terminal.line.isConnected ? terminal.line.textContent : '';
      return makeLink(location.href.replace(/#.*$/s, ''), {
        program: name, lines: terminal.given, unfinished: typing, time: clock.seconds(), alone,
      });
    },
  };
  keepControls(section, controller, announce);
  section.append(sourceView(name));
  return controller;
}

// A file's text with its tokens set apart, a line to a span, whose
// number the style sheet shows and a selection does not copy. Its text is
// the file's, byte for byte.
function codeOf(text) {
  const code = element('pre', { className: 'code' });
  let line = null;
  const newLine = () => {
    line = element('span', { className: 'code-line' });
    code.append(line);
  };
  newLine();
  for (const [kind, piece] of tokens(text))
    piece.split('\n').forEach((part, index) => {
      if (index > 0) {
        line.append('\n');
        newLine();
      }
      if (part !== '')
        line.append(kind ? element('span', { className: `token-${kind}`, textContent: part }) : part);
    });
  if (!line.hasChildNodes())
    line.remove();
  return code;
}

// "Forráskód": the program's source, and below it, each in a disclosure
// of its own, the files of common/ it uses; fetched when first opened.
function sourceView(name) {
  // Code and file names are no text to translate.
  const view = element('details', { className: 'source', translate: false },
                       element('summary', { textContent: SOURCE_NAME }));
  const shown = element('div', { className: 'source-files' });
  view.append(shown);
  view.addEventListener('toggle', async () => {
    if (!view.open || shown.hasChildNodes())
      return;
    shown.append(element('p', { textContent: SOURCE_LOADING }));
    try {
      const [own, ...others] = await sourcesOf(name);
      shown.replaceChildren(
        element('figure', {}, element('figcaption', { textContent: own.file }), codeOf(own.text)),
        ...others.map(({ file, text }) => element('details', {}, element('summary', { textContent: file }),
                                                   codeOf(text))));
    } catch (error) {
      shown.replaceChildren(element('p', { textContent: sourceFailed(error.message) }));
    }
  });
  return view;
}

// PROGRAM-YYYY-MM-DD-HHMM.txt, after the local date and time.
function fileName(name, now = new Date()) {
  const two = (number) => String(number).padStart(2, '0');
  return `${name}-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-`
         + `${two(now.getHours())}${two(now.getMinutes())}.txt`;
}

// Where the clipboard or a download is refused: the text, selected, to
// be copied by hand.
function byHand(place, text, announce) {
  const box = element('textarea', { readOnly: true, value: text, rows: 6, className: 'by-hand' });
  box.setAttribute('aria-label', BY_HAND);
  place.replaceChildren(element('p', { textContent: BY_HAND }), box);
  box.focus();
  box.select();
  announce(BY_HAND);
}

async function copy(place, text, announce) {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    byHand(place, text, announce);
    return;
  }
  place.replaceChildren(element('p', { textContent: COPIED }));
  announce(COPIED);
}

// A sandboxed frame, whose origin is null, may start no download; a page
// opened from a file has that origin too, and may.
function save(place, name, text, announce) {
  if (window.origin === 'null' && location.protocol !== 'file:') {
    byHand(place, text, announce);
    return;
  }
  const file = fileName(name);
  const address = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
  element('a', { href: address, download: file }).click();
  setTimeout(() => URL.revokeObjectURL(address), 1000);
  place.replaceChildren(element('p', { textContent: savedAs(file) }));
  announce(savedAs(file));
}

function showLink(place, made, stop, announce) {
  if (made === null) {
    place.replaceChildren(element('p', { textContent: linkTooLong(LINK_LIMIT) }));
    announce(linkTooLong(LINK_LIMIT));
    return;
  }
  const notes = stop ? [element('p', { textContent: linkStopsAt(stop) })] : [];
  place.replaceChildren(element('p', { className: 'made-link' }, `${LINK_MADE} `,
                                element('a', { href: made, textContent: made })), ...notes);
  announce([LINK_MADE, ...(stop ? [linkStopsAt(stop)] : [])].join(' '));
}

// The buttons that keep a run: its link, its text copied, its text saved.
function keepControls(section, controller, announce) {
  const place = element('div', { className: 'kept' });
  const button = (label, action) => {
    const made = element('button', { type: 'button', textContent: label });
    made.addEventListener('click', action);
    return made;
  };
  const buttons = element('p', { className: 'keep' },
    button(LINK_NAME, () => showLink(place, controller.link(), controller.terminal.linkStop, announce)),
    button(COPY_NAME, () => copy(place, controller.text(), announce)),
    button(SAVE_NAME, () => save(place, section.id, controller.text(), announce)));
  section.querySelector('.controls').after(buttons, place);
}

// A bad link is told in one line at the top, and otherwise the page is as
// without it.
function tellBadLink(reason, announce) {
  const line = document.getElementById('bad-link') ?? element('p', { id: 'bad-link', className: 'warning' });
  line.textContent = badLink(reason);
  document.body.prepend(line);
  announce(line.textContent);
}

// The page as `section`'s program alone: its heading the page's one h1.
function keepAlone(section) {
  document.body.classList.add('alone');
  document.querySelector('header').remove();
  for (const other of document.querySelectorAll('section.program'))
    if (other !== section)
      other.remove();
  const heading = section.querySelector('h2');
  heading.replaceWith(element('h1', { textContent: heading.textContent }));
  document.title = section.id;
}

// The moment every terminal first shows its program's words, for the
// benchmark: `shownBy(host, name)` is the host, watched. The words are on
// the screen with the frame after the last of them, whose layout the
// screens' scrolls wait for; a task posted from that frame runs after its
// layout and paint.
function firstWordsOf(names) {
  const waiting = new Set(names);
  const mark = () => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { document.body.dataset.allShownAt = String(performance.now()); };
    channel.port2.postMessage(null);
  };
  return (host, name) => ({
    ...host,
    write: (fd, bytes) => {
      if (waiting.delete(name) && waiting.size === 0)
        requestAnimationFrame(mark);
      return host.write(fd, bytes);
    },
  });
}

// For the plain script of index.html: this module runs.
document.body.dataset.started = 'true';
const announce = announcer([...document.querySelectorAll('.announcer')]);
const names = [...document.querySelectorAll('section.program')].map((section) => section.id);
const link = readLink(location.hash, names);
const alone = link?.alone ? link.program : null;
if (alone)
  keepAlone(document.getElementById(alone));
if (link?.bad)
  tellBadLink(link.bad, announce);
const sections = [...document.querySelectorAll('section.program')];
const shownBy = firstWordsOf(sections.map((section) => section.id));
// One module holds the seven; each run is an instance of its own.
const module = compileModule();
const programs = new Map();
for (const section of sections) {
  const controller = program(section, module, announce, shownBy, section.id === alone);
  programs.set(section.id, controller);
  controller.start(link?.program === section.id ? link : null);
}

// A link says all its program wrote before the keyboard came, the prompt
// too; the focus that follows then has nothing left to say.
function showLinked(program) {
  const terminal = programs.get(program)?.terminal;
  if (!terminal)
    return;
  terminal.container.closest('section').scrollIntoView();
  terminal.sayUnsaid(true);
  terminal.focus();
}

// A bare name moves the keyboard; a link that types restarts its program.
if (link?.program && !link.lines && !alone)
  onceLoaded(() => showLinked(link.program));
window.addEventListener('hashchange', () => {
  const changed = readLink(location.hash, names);
  if (changed?.bad) {
    tellBadLink(changed.bad, announce);
    return;
  }
  document.getElementById('bad-link')?.remove();
  if (changed?.lines && programs.has(changed.program))
    programs.get(changed.program).start(changed);
  else if (changed && !alone)
    showLinked(changed.program);
});
