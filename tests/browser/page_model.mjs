// The page as every browser test sees it, and the one language their rows
// are written in. What the page shows is read here and nowhere else
// (`read`, `section`); a row's steps are played here and nowhere else
// (`act`), each step an object with one verb and that verb's fields, so
// that a step no verb takes throws instead of doing nothing; and a wait
// for the page is `expectEventually`, whose failure says what it saw last.
//
// The keys and text of a step reach the page the way `input` says:
//   keyboard: the driver's keys, at once;
//   phone: a phone's keyboard, text and Enter as inserted text, and the
//     keys it lacks as the terminal's buttons, tapped;
//   person: a person at a desktop (engines.mjs, `person`), a key at a time,
//     as a person types.
// A step that the engine, or the input, cannot take is never taken another
// way: `cannotPlay` says why, and the runner does not play that row.
import { tryAgain } from './retries.mjs';
import { DEADLINES, pause, waitUntil } from './waits.mjs';
import { ENDED, INCOMES, INTERRUPTED_AT, FAILED_AT } from './words.mjs';

// How long a person takes from key to key: typed faster than Orca keeps
// up, characters come to it in one insertion, which it takes for an
// automatic one and says.
const TYPING = 150;

// How many Tabs may come before the line they lead to: the header's links,
// or the buttons under a terminal.
const TABS_AT_MOST = 12;

// What the page shows, read in the page: each program's section, the
// page's own parts, and where the keyboard is. A section's screen comes
// from the page's script, so it may not be there yet: read as empty.
function readInPage(only) {
  const active = document.activeElement;
  const programs = {};
  for (const section of document.querySelectorAll('section.program')) {
    if (only && section.id !== only)
      continue;
    const pre = section.querySelector('pre');
    const line = section.querySelector('.line');
    programs[section.id] = {
      // As shown, line breaks as laid out, and to the byte.
      screen: pre?.innerText ?? '',
      text: pre?.textContent ?? '',
      // What the program wrote and the lines handed over, without the line being typed.
      output: pre ? [...pre.childNodes].filter((node) => node !== line).map((node) => node.textContent).join('') : '',
      line: line?.textContent ?? null,
      state: section.dataset.state ?? null,
      status: section.dataset.status ?? null,
      statusLine: section.querySelector('.status')?.textContent ?? '',
      atLine: active !== null && active.classList.contains('line') && section.contains(active),
      keysDisabled: [...section.querySelectorAll('.keys button')].map((key) => key.disabled),
      kept: section.querySelector('.kept')?.textContent ?? '',
      link: section.querySelector('.kept a')?.href ?? null,
      byHand: (() => {
        const area = section.querySelector('.kept textarea');
        return area && { text: area.value, selected: active === area && area.selectionStart === 0
                         && area.selectionEnd === area.value.length };
      })(),
    };
  }
  const root = document.documentElement;
  const warning = document.getElementById('file-warning');
  return {
    programs,
    loaded: document.readyState === 'complete',
    // The page's module ran (it marks the body); a page from a file may block it.
    moduleRan: document.body?.dataset.started === 'true',
    // The elements that took the keyboard since `markFocus`, in order.
    focusedSince: window.konzolFocused ?? null,
    started: [...document.querySelectorAll('section.program')].every((section) =>
      section.querySelector('pre')?.textContent.length > 0),
    bad: document.getElementById('bad-link')?.textContent ?? null,
    badHasMarkup: (document.getElementById('bad-link')?.children.length ?? 0) > 0,
    warned: warning ? !warning.hidden : false,
    warningLink: warning?.querySelector('a')?.getAttribute('href') ?? null,
    images: document.images.length,
    title: document.title,
    header: document.querySelector('header') !== null,
    sections: [...document.querySelectorAll('section.program')].map((section) => section.id),
    headings: [...document.querySelectorAll('h1, h2, h3')].map((heading) => `${heading.tagName} ${heading.textContent}`),
    keyboard: active === null || active === document.body ? 'body'
      : `${active.closest('section')?.id ?? ''} ${active.className || active.tagName}`.trim(),
    keyboardLabel: active?.getAttribute('aria-label') ?? '',
    keyboardTag: active?.tagName ?? null,
    hasFocus: document.hasFocus(),
    said: [...document.querySelectorAll('.announcer')].map((region) => region.textContent).join(''),
    // What the page announced since `markAnnouncements`, each in turn.
    announcedSince: window.konzolAnnounced ?? null,
    sideways: root.scrollWidth > root.clientWidth,
    downwards: root.scrollHeight > root.clientHeight,
    hash: location.hash,
  };
}

// What the status line must say for an exit status: the page's own words
// for how the run ended, then the status.
export function statusLineFor(status) {
  if (status === 130)
    return `${INTERRUPTED_AT}${status}`;
  if (status === 134)
    return `${FAILED_AT}${status}`;
  return `${ENDED}${status}`;
}

// The lines of a screen, trailing blanks removed, with no empty lines at its end.
export function linesOf(text) {
  const lines = text.split('\n').map((line) => line.trimEnd());
  while (lines.length > 0 && lines[lines.length - 1] === '')
    lines.pop();
  return lines;
}

const shortly = (value) => {
  const text = JSON.stringify(value) ?? String(value);
  return text.length > 600 ? `${text.slice(0, 600)}…` : text;
};

// Waits until `predicate(read())` holds, resolving to what was read then.
// A read that throws means "not yet"; at the deadline it throws, naming
// what it waited for, the error behind the last look, and what it saw last.
export async function expectEventually(what, read, predicate = Boolean, milliseconds = DEADLINES.STEP,
                                       show = shortly) {
  let last;
  let seen = false;
  try {
    const found = await waitUntil(what, async () => {
      last = await read();
      seen = true;
      return predicate(last) ? { value: last } : false;
    }, milliseconds);
    return found.value;
  } catch (error) {
    throw new Error(`${error.message}; last seen: ${seen ? show(last) : 'nothing'}`);
  }
}

// Each verb: the fields it takes beside its own, what it needs of the
// engine (`needs`, a feature of the profile's `can`) or of the input
// (`inputs`, those that can take it), and what it does.
const VERBS = {
  // Text typed, `times` over where given.
  type: { fields: ['times'], run: (model, text, { times = 1 }) => model.typeText(text.repeat(times)) },
  // A key of KEYS (engines.mjs).
  key: { run: (model, key) => model.pressKey(key) },
  // A line typed and Enter; `shownIncome` types one of income_search's draws.
  line: { run: async (model, text) => {
    await model.typeText(text);
    model.handedOver = model.typed;
    model.typed = '';
    await model.pressKey('Enter');
  } },
  shownIncome: { run: async (model) => {
    const { output } = await model.section('income_search');
    const drawn = INCOMES.exec(output);
    if (!drawn)
      throw new Error(`income_search shows no incomes: ${JSON.stringify(output)}`);
    await VERBS.line.run(model, drawn[0].split(' ').pop());
  } },
  // Text pasted as a person pastes.
  paste: { run: (model, text) => model.pasteText(text) },
  // A character composed by an input method.
  compose: { needs: 'compose', inputs: ['keyboard', 'phone'], run: (model, text) =>
    (model.input === 'phone' ? model.page.insertText(text) : model.page.composeByInputMethod(text)) },
  // A text that must not show yet: from here the screen is marked, and
  // `next`, what the steps after it must show, is then all that may come
  // since the mark (`provePending` checks it once they are played).
  absent: { fields: ['next'], run: async (model, text, { next }) => {
    if (typeof next !== 'string')
      throw new Error(`the step that says ${JSON.stringify(text)} is absent names no later text, "next", that must show`);
    const { text: shown } = await model.section();
    if (shown.includes(text))
      throw new Error(`${JSON.stringify(text)} shown too early`);
    model.pending.push({ absent: text, next, mark: shown });
  } },
  // The run's end, then the control that runs it again, then its ready text.
  again: { fields: ['ready'], run: async (model, on, { ready }) => {
    if (on !== true)
      throw new Error(`again takes true, not ${JSON.stringify(on)}`);
    await model.untilTheEnd();
    if (model.input === 'phone')
      await model.page.tap(`#${model.program} button.again`);
    else
      await model.page.evaluate((name) => document.querySelector(`#${name} button.again`).click(), model.program);
    if (ready)
      await model.untilShown(ready, 'the ready text of the new run');
  } },
  click: { run: (model, selector) => (model.input === 'person' ? model.person.click(selector) : model.page.click(selector)) },
  // A control's click() called by script, as assistive technology
  // activates it, with no person's mouse.
  scriptClick: { run: (model, selector) => model.page.evaluate((chosen) => document.querySelector(chosen).click(), selector) },
  tap: { needs: 'touch', inputs: ['phone'], run: (model, selector) => model.page.tap(selector) },
  // A pause in the typing, as between a person's keys: never a wait for
  // something not to happen.
  pause: { run: (model, milliseconds) => pause(milliseconds) },
  // Tab from the top of the page, past the header's links to the programs.
  tabPastTheHeader: { run: async (model) => {
    const links = await model.page.evaluate(() => document.querySelectorAll('header nav a').length);
    for (let tab = 0; tab <= links; tab++)
      await model.pressKey('Tab');
  } },
  // The site at index.html, with `#PROGRAM` where a program is given, in
  // front, until every program has started; `lines`, where given, the lines
  // the link types for it.
  open: { fields: ['lines'], run: async (model, program, { lines }) => {
    const link = lines ? `&input=${lines.map((line) => `${line}%0A`).join('')}` : '';
    if (lines)
      model.handedOver = lines.join(' ');
    await model.page.open(`${model.base}/index.html${program ? `#${program}${link}` : ''}`);
    await model.page.bringToFront();
    await model.everyProgramStarted();
  } },
  // F6 from the address bar into the page. On a busy machine F6 can leave
  // the keyboard in the toolbar; then it is pressed once more, counted.
  f6IntoThePage: { inputs: ['person'], run: async (model) => {
    await tryAgain('F6 into the page', 2, async (attempt) => {
      await model.pressKey('F6');
      await waitUntil(`the page to have the keyboard after F6 ${attempt}`, () => model.person.hasTheKeyboard());
    });
  } },
  // Tab, as a person who listens, until Orca names `program`'s line,
  // passing the controls before it.
  tabTo: { needs: 'orca', run: async (model, program) => {
    const { inputName } = model;
    for (let tab = 0; tab < TABS_AT_MOST; tab++) {
      await model.pressKey('Tab');
      await model.orca.settle();
      if (model.orca.saidSince(model.mark).includes(inputName(program)))
        return;
    }
    throw new Error(`${TABS_AT_MOST} Tabs do not reach ${inputName(program)}`);
  } },
  settle: { needs: 'orca', run: (model) => model.orca.settle() },
  mark: { needs: 'orca', run: (model) => { model.mark = model.orca.mark(); } },
};

// Where a step is taken: at the page, or at a Linux terminal only
// (tests/browser/record_references.py).
const PLACES = ['page', 'linux'];

// The verb of `step` and its argument, or a throw that says what is wrong with it.
function verbOf(step) {
  if (step === null || typeof step !== 'object' || Array.isArray(step))
    throw new Error(`a step is an object with one verb, not ${JSON.stringify(step)}`);
  const verbs = Object.keys(step).filter((key) => key in VERBS);
  if (verbs.length !== 1)
    throw new Error(`the step ${JSON.stringify(step)} has ${verbs.length === 0 ? 'no verb' : `the verbs ${verbs.join(', ')}`
    }; the verbs are ${Object.keys(VERBS).join(', ')}`);
  const [verb] = verbs;
  const unknown = Object.keys(step).filter((key) => key !== verb && key !== 'at' && !(VERBS[verb].fields ?? []).includes(key));
  if (unknown.length > 0)
    throw new Error(`the step ${JSON.stringify(step)}: ${verb} takes no ${unknown.join(', ')}`);
  if (step.at !== undefined && !PLACES.includes(step.at))
    throw new Error(`the step ${JSON.stringify(step)}: at is one of ${PLACES.join(', ')}`);
  return verb;
}

// Why `engine`, with keys that come as `input`, cannot play `steps`, or
// null where it can. Each step is checked as `act` would check it.
export function cannotPlay(engine, input, steps, { orca = false } = {}) {
  for (const step of steps) {
    if ((step.at ?? 'page') !== 'page')
      continue;
    const verb = verbOf(step);
    const { needs, inputs } = VERBS[verb];
    if (needs === 'orca' && !orca)
      return `${verb} needs Orca`;
    if (needs && needs !== 'orca' && !engine.can(needs))
      return `${engine.name} cannot ${needs === 'compose' ? 'compose as an input method does' : `do ${needs}`}`;
    if (inputs && !inputs.includes(input))
      return `${verb} cannot be done with keys that come as ${input}'s`;
    if (input === 'phone' && verb === 'key' && !PHONE_KEYS.includes(step.key))
      return `a phone's keyboard has no ${step.key}, nor the page a button for it`;
    if (input === 'phone' && !engine.can('insertText'))
      return `${engine.name} cannot insert text as a phone's keyboard does`;
  }
  return null;
}

// The keys a phone can give: Enter from its keyboard, the others as the
// terminal's buttons.
const PHONE_KEYS = ['Enter', 'Ctrl-D', 'Ctrl-C'];

// The page model of one page: options program (the section the steps
// type at), input (keyboard, phone or person), person (for person), base
// (the site's address, for open), orca (for its verbs), inputName (the
// page's name of a program's line).
export class PageModel {
  constructor(page, { program = null, input = 'keyboard', person = null, base = null, orca = null,
                      inputName = null } = {}) {
    this.page = page;
    this.program = program;
    this.input = input;
    this.person = person;
    this.base = base;
    this.orca = orca;
    this.inputName = inputName;
    // What was typed since the last Enter, and what the last Enter or link handed over.
    this.typed = '';
    this.handedOver = '';
    // Where Orca was marked, for its verbs.
    this.mark = 0;
    // The absences that later steps must prove.
    this.pending = [];
  }

  // The engine's data a test may need, read here only.
  get trapWords() { return this.page.engine.profile.trapWords; }
  static desktopKeys(engine) { return engine.profile.desktopKeys; }

  read(only = null) {
    return this.page.evaluate(readInPage, only);
  }

  async section(program = this.program) {
    const state = (await this.read(program)).programs[program];
    if (!state)
      throw new Error(`the page has no section ${program}`);
    return state;
  }

  // Plays one step; throws on a verb or field it does not know, and on a
  // step the engine or the input cannot take.
  async act(step) {
    const verb = verbOf(step);
    if ((step.at ?? 'page') !== 'page')
      return;
    const why = cannotPlay(this.page.engine, this.input, [step], { orca: this.orca !== null });
    if (why)
      throw new Error(`the step ${JSON.stringify(step)} cannot be played: ${why}`);
    await VERBS[verb].run(this, step[verb], step);
  }

  async actAll(steps) {
    for (const step of steps)
      await this.act(step);
  }

  async typeText(text) {
    if (this.input === 'phone') {
      await this.page.insertText(text);
    } else if (this.input === 'person') {
      this.typed += text;
      for (const character of text) {
        await this.person.type(character);
        await pause(TYPING);
      }
    } else {
      await this.page.type(text);
    }
  }

  async pressKey(key) {
    if (this.input === 'person') {
      await this.person.press(key);
    } else if (this.input === 'phone') {
      if (key === 'Enter') {
        await this.page.insertText('\n');
        return;
      }
      // A tap on Ctrl-D or Ctrl-C; while the run goes on, the keyboard is back at the line.
      await this.page.tap(`#${this.program} .keys button[aria-label^="${key}"]`);
      const after = await this.section();
      if (!['ended', 'failed'].includes(after.state) && !after.atLine)
        throw new Error(`after a tap on ${key} the keyboard is not at the line`);
    } else {
      await this.page.press(key);
    }
  }

  async pasteText(text) {
    if (this.input === 'phone')
      await this.page.insertText(text);
    else
      await this.page.paste(text);
  }

  // Each absence marked by an `absent` step, proven by what came after
  // it: the screen since its mark must come to hold exactly its `next`.
  async provePending() {
    for (const { absent, next, mark } of this.pending.splice(0)) {
      const since = (state) => (state.text.startsWith(mark) ? state.text.slice(mark.length) : null);
      const normal = (text) => linesOf(text ?? '').join('\n').replace(/^\n+/, '');
      const state = await expectEventually(`${JSON.stringify(next)} after ${JSON.stringify(absent)} was absent`,
                                           () => this.section(), (seen) => normal(since(seen)).includes(normal(next)));
      if (normal(since(state)) !== normal(next))
        throw new Error(`${JSON.stringify(absent)} was absent, yet what came since is ${JSON.stringify(since(state))
        }, not ${JSON.stringify(next)} alone`);
    }
  }

  // Waits for the page.
  expectEventually(what, read, predicate, milliseconds) {
    return expectEventually(what, read, predicate, milliseconds);
  }

  untilSection(what, predicate, milliseconds, program = this.program) {
    return expectEventually(what, () => this.section(program), predicate, milliseconds);
  }

  untilTheEnd(milliseconds = DEADLINES.STEP, program = this.program) {
    return this.untilSection('the end of the run', (state) => ['ended', 'failed'].includes(state.state), milliseconds,
                             program);
  }

  untilShown(text, what = `${JSON.stringify(text)} shown`, program = this.program) {
    return this.untilSection(what, (state) => state.screen.includes(text), undefined, program);
  }

  // Until `program`'s line has the keyboard and, where given, `text` shows.
  untilAtTheLine(text = '', program = this.program) {
    return this.untilSection('the prompt', (state) => state.atLine && state.screen.includes(text), undefined, program);
  }

  // From here on, each element that takes the keyboard is noted, in order
  // (`read().focusedSince`).
  markFocus() {
    return this.page.evaluate(() => {
      window.konzolFocused = [];
      document.addEventListener('focusin', (event) => {
        const at = event.target;
        window.konzolFocused.push(`${at.closest('section')?.id ?? ''} ${at.className || at.tagName}`.trim());
      });
    });
  }

  // From here on, each text the page puts in its live regions is noted,
  // in order (`read().announcedSince`).
  markAnnouncements() {
    return this.page.evaluate(() => {
      window.konzolAnnounced = [];
      const observer = new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes)
            if (node.textContent.trim() !== '')
              window.konzolAnnounced.push(node.textContent);
      });
      for (const region of document.querySelectorAll('.announcer'))
        observer.observe(region, { childList: true, subtree: true });
    });
  }

  // Until the page has loaded and every terminal shows its program's first words.
  everyProgramStarted() {
    return expectEventually('every program to start', () => this.read(),
                            (state) => state.loaded && state.started, DEADLINES.LOAD,
                            (state) => shortly({ loaded: state.loaded, started: state.started }));
  }

  // What the clipboard holds, pasted with Ctrl+V into a text area at the
  // end of the page, which then goes, leaving the page as it was.
  async pastedText() {
    await this.page.evaluate(() => {
      const area = document.createElement('textarea');
      area.className = 'konzol-pasted';
      document.body.append(area);
      area.focus();
    });
    await this.page.press('Ctrl-V');
    return this.page.evaluate(() => {
      const area = document.querySelector('.konzol-pasted');
      area.remove();
      return area.value;
    });
  }

}
