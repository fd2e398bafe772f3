// The page in a real browser engine (engines.mjs): for each typed session
// of sessions.json, the engine opens the site served over HTTP at
// index.html#PROGRAM, and the single file from file:// at
// konzol-programok.html#PROGRAM, types the session's keys into that
// program's terminal, and the screen text and exit status must be what a
// real terminal showed for the Linux build (references.json, recorded by
// record_references.py): line by line, trailing blanks removed, the draws
// matched by pattern; for a session that differs there by design, what
// sessions.json gives for the page. No page may log an error where the engine reports
// errors. Beside the sessions: the modules sent as another type, a module
// that traps, a paste beyond the scrollback, an unknown name after #, the
// page opened from a file, axe's rules in both colour schemes; where the
// engine takes a viewport, no sideways scroll at 320 px; where it forces
// colours, the focus and the caret in them; and where it has touch and a
// phone's keyboard, each session that can be typed on a phone, typed so.
//   node browser_test.mjs ENGINE SITE_DIR TRAPPING_MODULE
// Without the engine it skips (status 77), naming the package; with
// CI=true it fails instead (row_runner.mjs).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { axeFinds } from './axe.mjs';
import { enginesFor, everyProgramStarted, inPage, launch, missingFor } from './engines.mjs';
import { driversMissing, lacking } from './installed.mjs';
import { runRows, usage } from './row_runner.mjs';
import { serve } from './site_server.mjs';
import { DEADLINES, MOMENTS, pause, waitUntil } from './waits.mjs';
import { PROMPTS } from './words.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [engineName, siteArgument, trapping] = process.argv.slice(2);
const site = path.resolve(siteArgument ?? '');
const { sessions, differences: differentAtLinux } = JSON.parse(fs.readFileSync(path.join(here, 'sessions.json'), 'utf8'));
const references = JSON.parse(fs.readFileSync(path.join(here, 'references.json'), 'utf8'));
const singleFile = pathToFileURL(path.join(site, 'konzol-programok.html')).href;
// How many characters the terminal's screen keeps.
const { SCROLLBACK } = await import(pathToFileURL(path.join(site, 'terminal.mjs')));

// What a section shows and says, read in the page. Its screen comes from
// the page's script, so it may not be there yet: read as empty.
function sectionState(program) {
  const section = document.getElementById(program);
  const active = document.activeElement;
  return {
    screen: section.querySelector('pre')?.innerText ?? '',
    state: section.dataset.state ?? null,
    status: section.dataset.status ?? null,
    said: section.querySelector('.status').textContent,
    atLine: active !== null && active.classList.contains('line') && section.contains(active),
    keysDisabled: [...section.querySelectorAll('.keys button')].map((key) => key.disabled),
  };
}

const stateOf = (page, program) => page.evaluate(sectionState, program);

function linesOf(text) {
  const lines = text.split('\n').map((line) => line.trimEnd());
  while (lines.length > 0 && lines[lines.length - 1] === '')
    lines.pop();
  return lines;
}

function differences(shown, expected) {
  const wrong = [];
  for (let i = 0; i < Math.max(shown.length, expected.length); i++) {
    const line = shown[i];
    const want = expected[i];
    const same = typeof want === 'string' ? line === want
                                          : line !== undefined && want !== undefined && new RegExp(`^(?:${want.match})$`).test(line);
    if (!same)
      wrong.push(`line ${i + 1}: shown ${JSON.stringify(line)}, expected ${JSON.stringify(want)}`);
  }
  return wrong;
}

const runEnded = (state) => ['ended', 'failed'].includes(state.state);
const untilTheEnd = (page, program, milliseconds) => waitUntil('the end of the run', async () =>
  runEnded(await stateOf(page, program)), milliseconds);

// Until `program`'s line has the keyboard and, where given, `text` shows.
const untilAtTheLine = (page, program, text = '') => waitUntil('the prompt', async () => {
  const shown = await stateOf(page, program);
  return shown.atLine && shown.screen.includes(text);
});

// A phone's keyboard sends text and Enter without key events; its missing
// keys are the terminal's buttons, tapped. Backspace and Ctrl-U have no
// stand-in here, so a session with them is not typed on a phone.
const phoneCan = (session) => session.steps.every((step) => step.key === undefined || !['Backspace', 'Ctrl-U'].includes(step.key));

class Keyboard {
  constructor(page) {
    this.page = page;
  }

  type(text) { return this.page.type(text); }
  press(key) { return this.page.press(key); }
  paste(text) { return this.page.paste(text); }

  compose(text) { return this.page.compose(text); }

  again(program) {
    return this.page.evaluate((name) => document.querySelector(`#${name} button.again`).click(), program);
  }
}

class Phone {
  constructor(page, program) {
    this.page = page;
    this.program = program;
  }

  insert(text) { return this.page.insertText(text); }
  type(text) { return this.insert(text); }
  paste(text) { return this.insert(text); }
  compose(text) { return this.insert(text); }

  async press(key) {
    if (key === 'Enter') {
      await this.insert('\n');
      return;
    }
    await this.tapKey(this.program, key);
  }

  tap(selector) {
    return this.page.tap(selector);
  }

  // A tap on Ctrl-D or Ctrl-C; while the run goes on, the keyboard is back at the line.
  async tapKey(program, key) {
    await this.tap(`#${program} .keys button[aria-label^="${key}"]`);
    const after = await stateOf(this.page, program);
    if (!runEnded(after) && !after.atLine)
      throw new Error(`after a tap on ${key} the keyboard is not at the line`);
  }

  again(program) {
    return this.tap(`#${program} button.again`);
  }
}

// A screen line of sessions.json: a text, or a text repeated, then another.
const expanded = (line) => (typeof line === 'object' ? line.repeat.repeat(line.times) + (line.then ?? '') : line);

// What the page must show for a session: what the terminal showed, or,
// for a session that differs there by design, the page's own screen.
const expectedFor = (session) => (session.page ? { ...session.page, screen: session.page.screen.map(expanded) }
                                                : references[session.name]);

async function play(page, session, keyboard) {
  const program = session.program;
  const ready = async () => (await stateOf(page, program)).screen.includes(session.ready);
  await waitUntil('the ready text', ready);
  for (const step of session.steps.filter((candidate) => (candidate.at ?? 'page') === 'page')) {
    if (step.type !== undefined) {
      await keyboard.type(step.type.repeat(step.times ?? 1));
    } else if (step.key !== undefined) {
      await keyboard.press(step.key);
    } else if (step.paste !== undefined) {
      await keyboard.paste(step.paste);
    } else if (step.compose !== undefined) {
      await keyboard.compose(step.compose);
    } else if (step.absent !== undefined) {
      await pause(step.milliseconds);
      if ((await stateOf(page, program)).screen.includes(step.absent))
        throw new Error(`${JSON.stringify(step.absent)} shown before Enter`);
    } else if (step.again) {
      await untilTheEnd(page, program);
      await keyboard.again(program);
      await waitUntil('the ready text of the new run', ready);
    }
  }
  await untilTheEnd(page, program);
  const expected = expectedFor(session);
  let wrong = [];
  let last;
  try {
    await waitUntil('the screen of the terminal', async () => {
      last = await stateOf(page, program);
      wrong = differences(linesOf(last.screen), expected.screen);
      return wrong.length === 0;
    });
  } catch {
    throw new Error(`the screen differs from the terminal's:\n${wrong.join('\n')}`);
  }
  if (Number(last.status) !== expected.status)
    throw new Error(`exit status ${last.status}, expected ${expected.status}`);
  if (!last.said.includes(String(expected.status)))
    throw new Error(`the page says ${JSON.stringify(last.said)} for status ${expected.status}`);
  if (!last.keysDisabled.every(Boolean))
    throw new Error('the Ctrl-D and Ctrl-C keys are not disabled after the run');
}


async function session(engine, url, entry) {
  await inPage(engine, async (page) => {
    await page.open(url);
    await play(page, entry, new Keyboard(page));
  });
}

// As a phone at 360×740 with touch: a tap gives the line the keyboard,
// text and Enter come as inserted text, the missing keys are tapped.
async function phoneSession(engine, base, entry) {
  await inPage(engine, async (page) => {
    await page.setViewport({ width: 360, height: 740, touch: true });
    await page.open(`${base}/index.html`);
    await waitUntil('the program to start', async () => (await stateOf(page, entry.program)).screen.length > 0);
    await page.tap(`#${entry.program} .screen`);
    // (euler_sum reads nothing and may have ended, its line gone.)
    const tapped = await stateOf(page, entry.program);
    if (!tapped.atLine && !runEnded(tapped))
      throw new Error('a tap on the terminal does not give its line the keyboard');
    await play(page, entry, new Phone(page, entry.program));
  });
}

async function otherWasmType(page, base) {
  await page.open(`${base}/octet-stream/index.html`);
  await everyProgramStarted(page);
}

// The programs' module replaced by one of the tests' own, in which each
// program overflows its stack after its first read: vowel_ratio's run ends
// with the runtime's line, status 134, and the page marks it failed.
async function trapShownAsFailed(page, base) {
  await page.open(`${base}/trapping/index.html#vowel_ratio`);
  await untilAtTheLine(page, 'vowel_ratio');
  await page.type('x');
  await page.press('Enter');
  await waitUntil('the failed run', async () => (await stateOf(page, 'vowel_ratio')).state === 'failed');
  const shown = await stateOf(page, 'vowel_ratio');
  // Each engine has its own words for a load or store outside linear memory.
  const wanted = ['x', 'deeper', `vowel_ratio: ${page.engine.profile.trapWords}`];
  if (differences(linesOf(shown.screen), wanted).length > 0)
    throw new Error(`the screen shows ${JSON.stringify(shown.screen)}, expected ${JSON.stringify(wanted)}`);
  if (shown.status !== '134')
    throw new Error(`status ${shown.status}, expected 134`);
}

// 40,000 lines pasted at once into vowel_ratio, more than the screen
// keeps: the program counts every character, up to and with the q, and
// the screen holds at most its scrollback, the result at its end.
async function pasteBeyondTheScrollback(page, url) {
  await page.open(`${url}#vowel_ratio`);
  await untilAtTheLine(page, 'vowel_ratio');
  await page.paste(`${'alma\n'.repeat(40000)}q\n`);
  await untilTheEnd(page, 'vowel_ratio', DEADLINES.PASTE);
  const shown = await stateOf(page, 'vowel_ratio');
  const lines = linesOf(shown.screen);
  if (lines[lines.length - 1] !== 'A maganhangzók aranya (80000/200001): 40.00 %')
    throw new Error(`the screen ends with ${JSON.stringify(lines.slice(-2))}`);
  if (shown.screen.length > SCROLLBACK + 100 || lines[0] === PROMPTS.vowel_ratio)
    throw new Error(`the screen holds ${shown.screen.length} characters, from ${JSON.stringify(lines[0])} on`);
}

// From the keyboard alone: Tab from the line reaches the Ctrl-D button,
// Enter on it hands over "12" and brings the keyboard back to the line;
// again at the empty line it ends the input. The screen is the one of
// Ctrl-D typed twice.
async function ctrlDButtonFromTheKeyboard(page, url) {
  await page.open(`${url}#digit_count`);
  await untilAtTheLine(page, 'digit_count', 'szamot:');
  await page.type('12');
  for (let time = 0; time < 2; time++) {
    await page.press('Tab');
    const at = await page.evaluate(() => document.activeElement.getAttribute('aria-label') ?? '');
    if (!at.startsWith('Ctrl-D'))
      throw new Error(`Tab from the line reaches ${JSON.stringify(at)}`);
    await page.press('Enter');
    if (time === 0 && !(await stateOf(page, 'digit_count')).atLine)
      throw new Error('after the Ctrl-D button the keyboard is not back at the line');
  }
  await untilTheEnd(page, 'digit_count');
  const shown = await stateOf(page, 'digit_count');
  const wrong = differences(linesOf(shown.screen), references.digit_count_ctrl_d_inside_a_line.screen);
  if (wrong.length > 0)
    throw new Error(`the screen differs from the terminal's:\n${wrong.join('\n')}`);
}

async function unknownName(page, url) {
  await page.open(`${url}#nincs_ilyen`);
  await everyProgramStarted(page);
  await pause(MOMENTS.FOCUS_MAY_MOVE);
  const focused = await page.evaluate(() => document.activeElement.tagName);
  if (focused !== 'BODY')
    throw new Error(`the keyboard is at ${focused}`);
}

// index.html opened from a file warns where it cannot run, and only there,
// with a link to the single file beside it.
async function siteFromAFile(page) {
  await page.open(pathToFileURL(path.join(site, 'index.html')).href);
  const look = () => page.evaluate(() => ({
    loaded: document.readyState === 'complete',
    warned: !document.getElementById('file-warning').hidden,
    link: document.querySelector('#file-warning a').getAttribute('href'),
    started: [...document.querySelectorAll('section.program')].every((section) =>
      section.querySelector('pre')?.textContent.length > 0),
  }));
  // One of the two comes, however busy the machine; then a moment for the other.
  await waitUntil('the programs or the warning', async () => {
    const now = await look();
    return now.loaded && (now.warned || now.started);
  });
  await pause(MOMENTS.OTHER_MAY_COME);
  const seen = await look();
  if (seen.warned === seen.started)
    throw new Error(seen.warned ? 'it warns, yet its programs run' : 'its programs do not run, yet it does not warn');
  if (seen.link !== 'konzol-programok.html')
    throw new Error(`the warning links to ${seen.link}`);
  // Where the engine blocks the module, it logs that itself.
  if (seen.warned)
    page.errors.length = 0;
}

const colours = (page) => page.evaluate(() => {
  const style = getComputedStyle(document.body);
  return { dark: matchMedia('(prefers-color-scheme: dark)').matches,
           colours: `${style.color} on ${style.backgroundColor}` };
});

// Every source view open, its files' disclosures too, and a run's link made.
async function everythingOpen(page) {
  await page.evaluate(() => {
    for (const summary of document.querySelectorAll('details.source > summary'))
      summary.click();
    document.querySelector('#wallis_pi .keep button').click();
  });
  await waitUntil('every source view', () => page.evaluate(() => {
    const views = [...document.querySelectorAll('details.source')];
    views.forEach((view) => view.querySelectorAll('details').forEach((inner) => { inner.open = true; }));
    return views.every((view) => view.querySelector('figure') !== null);
  }));
}

// axe at load, while a run waits for its input, and once it has ended,
// then with everything open; resolves to the page's colours and whether
// its scheme is dark.
async function axeThroughARun(page, url, scheme) {
  await page.open(`${url}#wallis_pi`);
  await everyProgramStarted(page);
  await axeFinds(page, `at load (${scheme})`);
  await page.type('12');
  await axeFinds(page, `during a run (${scheme})`);
  await page.press('Enter');
  await page.type('1000');
  await page.press('Enter');
  await untilTheEnd(page, 'wallis_pi');
  await axeFinds(page, `after a run (${scheme})`);
  await everythingOpen(page);
  await axeFinds(page, `with everything open (${scheme})`);
  return colours(page);
}

// The same in a second engine in the dark scheme, whose colours must be
// other than the light scheme's.
async function axeInBothSchemes(engine, url) {
  let light;
  await inPage(engine, async (page) => { light = await axeThroughARun(page, url, 'light'); });
  const darkEngine = await launch(engine.name, { scheme: 'dark' });
  try {
    let dark;
    await inPage(darkEngine, async (page) => { dark = await axeThroughARun(page, url, 'dark'); });
    if (light.dark || !dark.dark)
      throw new Error('the engine is not in the scheme asked for');
    if (light.colours === dark.colours)
      throw new Error(`the dark scheme has the light one's colours: ${light.colours}`);
  } finally {
    await darkEngine.close();
  }
}

// At 320 CSS pixels, with 120 letters typed and no space among them,
// and then with everything open, neither the page nor any terminal
// scrolls sideways; a file's code may scroll inside its own box.
async function narrow(page, url) {
  await page.setViewport({ width: 320, height: 640 });
  await page.open(`${url}#vowel_ratio`);
  await untilAtTheLine(page, 'vowel_ratio');
  const wideParts = () => page.evaluate(() => {
    const found = [];
    const root = document.documentElement;
    if (root.scrollWidth > root.clientWidth)
      found.push(`the page is ${root.scrollWidth} px wide in ${root.clientWidth}`);
    for (const screen of document.querySelectorAll('.screen'))
      if (screen.scrollWidth > screen.clientWidth)
        found.push(`${screen.closest('section').id}'s terminal is ${screen.scrollWidth} px wide in ${screen.clientWidth}`);
    return found;
  });
  for (const typed of ['', 'a'.repeat(120)]) {
    await page.type(typed);
    const wide = await wideParts();
    if (wide.length > 0)
      throw new Error(`${typed.length} letters typed: ${wide.join('; ')}`);
  }
  await everythingOpen(page);
  const wide = await wideParts();
  if (wide.length > 0)
    throw new Error(`with everything open: ${wide.join('; ')}`);
}

// With the system's colours forced, the focused terminal still shows its
// outline and the caret.
async function forcedColours(page, url) {
  await page.forceColours();
  await page.open(`${url}#wallis_pi`);
  await untilAtTheLine(page, 'wallis_pi');
  const seen = await page.evaluate(() => {
    const line = document.activeElement;
    const box = getComputedStyle(line.closest('.screen'));
    return { width: parseFloat(box.outlineWidth), style: box.outlineStyle, background: box.backgroundColor,
             caret: getComputedStyle(line).caretColor, forced: matchMedia('(forced-colors: active)').matches };
  });
  if (!seen.forced)
    throw new Error('forced colours are not active');
  if (seen.width < 2 || seen.style === 'none')
    throw new Error(`the focused terminal's outline is ${seen.width}px ${seen.style}`);
  if (['transparent', 'rgba(0, 0, 0, 0)', seen.background].includes(seen.caret))
    throw new Error(`the caret is ${seen.caret} on ${seen.background}`);
}

// Each check by its name; `own(check)` runs it in a page of its own.
function checksOf(engine, base) {
  const own = (check) => () => inPage(engine, check);
  const checks = [
    ['modules sent as another type than application/wasm', own((page) => otherWasmType(page, base))],
    ['a run that traps is shown as failed', own((page) => trapShownAsFailed(page, base))],
    ['a paste beyond the scrollback reaches the program whole',
     own((page) => pasteBeyondTheScrollback(page, singleFile))],
    ['the Ctrl-D button from the keyboard gives the keyboard back to the line',
     own((page) => ctrlDButtonFromTheKeyboard(page, `${base}/index.html`))],
    ['an unknown name after # opens the site as it is', own((page) => unknownName(page, `${base}/index.html`))],
    ['an unknown name after # opens the single file as it is', own((page) => unknownName(page, singleFile))],
    ['index.html from a file warns where it cannot run, and links to the single file', own(siteFromAFile)],
    ['axe finds nothing, in the light and the dark scheme (HTTP)',
     () => axeInBothSchemes(engine, `${base}/index.html`)],
    ['axe finds nothing, in the light and the dark scheme (single file)', () => axeInBothSchemes(engine, singleFile)],
  ];
  if (engine.can('viewport'))
    checks.push(['no sideways scroll at 320 px', own((page) => narrow(page, `${base}/index.html`))]);
  if (engine.can('forcedColours'))
    checks.push(['forced colours keep the focus and the caret',
                 own((page) => forcedColours(page, `${base}/index.html`))]);
  if (engine.can('touch') && engine.can('insertText'))
    for (const entry of sessions.filter(phoneCan))
      checks.push([`phone: ${entry.name}`, () => phoneSession(engine, base, entry)]);
  return checks.map(([name, run]) => ({ name, run }));
}

// Every typed session, over HTTP and from the file, then the checks.
function rowsOf({ engine, server }) {
  const sessionRows = [['HTTP', `${server.base}/index.html`], ['file', singleFile]].flatMap(([where, url]) =>
    [...sessions, ...differentAtLinux].map((entry) => ({
      name: `${entry.name} (${where})`,
      run: () => session(engine, `${url}#${entry.program}`, entry),
    })));
  return [...sessionRows, ...checksOf(engine, server.base)];
}

usage(enginesFor('browser').includes(engineName) && siteArgument && trapping,
      `node browser_test.mjs ${enginesFor('browser').join('|')} SITE_DIR TRAPPING_MODULE`);
await runRows({
  test: `the browser test in ${engineName}`,
  unavailable: async () => lacking(`the browser test in ${engineName}`, missingFor(engineName)) ??
                           driversMissing(),
  async start(atEnd) {
    const server = await serve(site, path.resolve(trapping));
    atEnd(() => server.close());
    const engine = await launch(engineName);
    atEnd(() => engine.close());
    console.log(`engine: ${await engine.version()}`);
    return { engine, server };
  },
  rows: rowsOf,
  play: (shared, row) => row.run(),
});
