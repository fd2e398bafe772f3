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
import { enginesFor, inPage, launch, missingFor } from './engines.mjs';
import { driversMissing, lacking } from './installed.mjs';
import { PageModel, cannotPlay, linesOf, statusLineFor } from './page_model.mjs';
import { runRows, usage } from './row_runner.mjs';
import { serve } from './site_server.mjs';
import { DEADLINES } from './waits.mjs';
import { PROMPTS } from './words.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [engineName, siteArgument, trapping] = process.argv.slice(2);
const site = path.resolve(siteArgument ?? '');
const { sessions, differences: differentAtLinux } = JSON.parse(fs.readFileSync(path.join(here, 'sessions.json'), 'utf8'));
const references = JSON.parse(fs.readFileSync(path.join(here, 'references.json'), 'utf8'));
const singleFile = pathToFileURL(path.join(site, 'konzol-programok.html')).href;
// How many characters the terminal's screen keeps.
const { SCROLLBACK } = await import(pathToFileURL(path.join(site, 'terminal.mjs')));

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

// A screen line of sessions.json: a text, or a text repeated, then another.
const expanded = (line) => (typeof line === 'object' ? line.repeat.repeat(line.times) + (line.then ?? '') : line);

// What the page must show for a session: what the terminal showed, or,
// for a session that differs there by design, the page's own screen.
const expectedFor = (session) => (session.page ? { ...session.page, screen: session.page.screen.map(expanded) }
                                                : references[session.name]);

// A session typed at `model`'s program, then its screen, its status and
// its status line as the page's words for that status, its keys disabled.
async function playSession(model, session) {
  await model.untilShown(session.ready, 'the ready text');
  for (const step of session.steps)
    await model.act(step.again ? { ...step, ready: session.ready } : step);
  await model.provePending();
  await model.untilTheEnd();
  const expected = expectedFor(session);
  let last;
  try {
    last = await model.untilSection('the screen of the terminal', (state) =>
      differences(linesOf(state.screen), expected.screen).length === 0, undefined);
  } catch (error) {
    const shown = await model.section();
    throw new Error(`the screen differs from the terminal's:\n${
      differences(linesOf(shown.screen), expected.screen).join('\n')}\n(${error.message.split('; last seen')[0]})`);
  }
  if (Number(last.status) !== expected.status)
    throw new Error(`exit status ${last.status}, expected ${expected.status}`);
  if (last.statusLine !== statusLineFor(expected.status))
    throw new Error(`the page says ${JSON.stringify(last.statusLine)} for status ${expected.status}, not ${
      JSON.stringify(statusLineFor(expected.status))}`);
  if (!last.keysDisabled.every(Boolean))
    throw new Error('the Ctrl-D and Ctrl-C keys are not disabled after the run');
}

// Each check by the name its rows give, played in a page of its own:
// `shared` is what the rows share, `row` the row.
const CHECKS = {
  async session(page, { base }, { entry, where }) {
    const url = where === 'HTTP' ? `${base}/index.html` : singleFile;
    await page.open(`${url}#${entry.program}`);
    await playSession(new PageModel(page, { program: entry.program }), entry);
  },

  // As a phone at 360×740 with touch: a tap gives the line the keyboard,
  // text and Enter come as inserted text, the missing keys are tapped.
  async phone(page, { base }, { entry }) {
    const model = new PageModel(page, { program: entry.program, input: 'phone' });
    await page.setViewport({ width: 360, height: 740, touch: true });
    await page.open(`${base}/index.html`);
    await model.untilSection('the program to start', (state) => state.screen.length > 0);
    await model.act({ tap: `#${entry.program} .screen` });
    // (euler_sum reads nothing and may have ended, its line gone.)
    const tapped = await model.section();
    if (!tapped.atLine && !['ended', 'failed'].includes(tapped.state))
      throw new Error('a tap on the terminal does not give its line the keyboard');
    await playSession(model, entry);
  },

  async otherWasmType(page, { base }) {
    await page.open(`${base}/octet-stream/index.html`);
    await new PageModel(page).everyProgramStarted();
  },

  // The programs' module replaced by one of the tests' own, in which each
  // program overflows its stack after its first read: vowel_ratio's run ends
  // with the runtime's line, status 134, and the page marks it failed.
  async trapShownAsFailed(page, { base }) {
    const model = new PageModel(page, { program: 'vowel_ratio' });
    await page.open(`${base}/trapping/index.html#vowel_ratio`);
    await model.untilAtTheLine();
    await model.actAll([{ type: 'x' }, { key: 'Enter' }]);
    const shown = await model.untilSection('the failed run', (state) => state.state === 'failed');
    // Each engine has its own words for a load or store outside linear memory.
    const wanted = ['x', 'deeper', `vowel_ratio: ${model.trapWords}`];
    if (differences(linesOf(shown.screen), wanted).length > 0)
      throw new Error(`the screen shows ${JSON.stringify(shown.screen)}, expected ${JSON.stringify(wanted)}`);
    if (shown.status !== '134')
      throw new Error(`status ${shown.status}, expected 134`);
    if (shown.statusLine !== statusLineFor(134))
      throw new Error(`the page says ${JSON.stringify(shown.statusLine)}, not ${JSON.stringify(statusLineFor(134))}`);
  },

  // 40,000 lines pasted at once into vowel_ratio, more than the screen
  // keeps: the program counts every character, up to and with the q, and
  // the screen holds at most its scrollback, the result at its end.
  async pasteBeyondTheScrollback(page) {
    const model = new PageModel(page, { program: 'vowel_ratio' });
    await page.open(`${singleFile}#vowel_ratio`);
    await model.untilAtTheLine();
    await model.act({ paste: `${'alma\n'.repeat(40000)}q\n` });
    const shown = await model.untilTheEnd(DEADLINES.PASTE);
    const lines = linesOf(shown.screen);
    if (lines[lines.length - 1] !== 'A maganhangzók aranya (80000/200001): 40.00 %')
      throw new Error(`the screen ends with ${JSON.stringify(lines.slice(-2))}`);
    if (shown.screen.length > SCROLLBACK + 100 || lines[0] === PROMPTS.vowel_ratio)
      throw new Error(`the screen holds ${shown.screen.length} characters, from ${JSON.stringify(lines[0])} on`);
  },

  // From the keyboard alone: Tab from the line reaches the Ctrl-D button,
  // Enter on it hands over "12" and brings the keyboard back to the line;
  // again at the empty line it ends the input. The screen is the one of
  // Ctrl-D typed twice.
  async ctrlDButtonFromTheKeyboard(page, { base }) {
    const model = new PageModel(page, { program: 'digit_count' });
    await page.open(`${base}/index.html#digit_count`);
    await model.untilAtTheLine('szamot:');
    await model.act({ type: '12' });
    for (let time = 0; time < 2; time++) {
      await model.act({ key: 'Tab' });
      const at = (await model.read()).keyboardLabel;
      if (!at.startsWith('Ctrl-D'))
        throw new Error(`Tab from the line reaches ${JSON.stringify(at)}`);
      await model.act({ key: 'Enter' });
      if (time === 0 && !(await model.section()).atLine)
        throw new Error('after the Ctrl-D button the keyboard is not back at the line');
    }
    const shown = await model.untilTheEnd();
    const wrong = differences(linesOf(shown.screen), references.digit_count_ctrl_d_inside_a_line.screen);
    if (wrong.length > 0)
      throw new Error(`the screen differs from the terminal's:\n${wrong.join('\n')}`);
  },

  // An unknown name moves the keyboard nowhere: proven by a known name set
  // after it, which must be the first and only move of the keyboard.
  async unknownName(page, { base }, { where }) {
    const model = new PageModel(page);
    await page.open(`${where === 'HTTP' ? `${base}/index.html` : singleFile}#nincs_ilyen`);
    await model.markFocus();
    const started = await model.everyProgramStarted();
    if (started.keyboardTag !== 'BODY')
      throw new Error(`the keyboard is at ${started.keyboard}`);
    await page.evaluate(() => { location.hash = '#wallis_pi'; });
    const moved = await model.expectEventually('the keyboard at wallis_pi\'s line, once its name is set', () => model.read(),
                                               (state) => state.keyboard === 'wallis_pi line');
    if (moved.focusedSince.join() !== 'wallis_pi line')
      throw new Error(`the keyboard went to ${moved.focusedSince.join(', then ')}`);
  },

  // index.html opened from a file warns where it cannot run, and only there,
  // with a link to the single file beside it. The module runs before the
  // load, or never: once loaded, whether it ran says which must show.
  async siteFromAFile(page) {
    const model = new PageModel(page);
    await page.open(pathToFileURL(path.join(site, 'index.html')).href);
    const loaded = await model.expectEventually('the load', () => model.read(), (state) => state.loaded);
    if (loaded.moduleRan) {
      if (loaded.warned)
        throw new Error('it warns, yet its programs run');
      await model.everyProgramStarted();
    } else if (!loaded.warned) {
      throw new Error('its programs do not run, yet it does not warn');
    }
    if (loaded.warningLink !== 'konzol-programok.html')
      throw new Error(`the warning links to ${loaded.warningLink}`);
    // Where the engine blocks the module, it logs that itself; nothing else may be logged.
    if (loaded.warned)
      page.allowErrors('engine');
  },

  // axe at load, while a run waits for its input, and once it has ended,
  // then with everything open, in the light scheme and in a second engine
  // in the dark one, whose colours must be other than the light scheme's.
  async axeInBothSchemes(engine, { base }, { where }) {
    const url = where === 'HTTP' ? `${base}/index.html` : singleFile;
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
  },

  // At 320 CSS pixels, with 120 letters typed and no space among them,
  // and then with everything open, neither the page nor any terminal
  // scrolls sideways; a file's code may scroll inside its own box.
  async narrow(page, { base }) {
    const model = new PageModel(page, { program: 'vowel_ratio' });
    await page.setViewport({ width: 320, height: 640 });
    await page.open(`${base}/index.html#vowel_ratio`);
    await model.untilAtTheLine();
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
      await model.act({ type: typed });
      const wide = await wideParts();
      if (wide.length > 0)
        throw new Error(`${typed.length} letters typed: ${wide.join('; ')}`);
    }
    await everythingOpen(model);
    const wide = await wideParts();
    if (wide.length > 0)
      throw new Error(`with everything open: ${wide.join('; ')}`);
  },

  // With the system's colours forced, the focused terminal still shows its
  // outline and the caret.
  async forcedColours(page, { base }) {
    const model = new PageModel(page, { program: 'wallis_pi' });
    await page.forceColours();
    await page.open(`${base}/index.html#wallis_pi`);
    await model.untilAtTheLine();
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
  },
};

// The checks that take an engine, not a page of their own.
const WHOLE_ENGINE = new Set(['axeInBothSchemes']);

const colours = (page) => page.evaluate(() => {
  const style = getComputedStyle(document.body);
  return { dark: matchMedia('(prefers-color-scheme: dark)').matches,
           colours: `${style.color} on ${style.backgroundColor}` };
});

// Every source view open, its files' disclosures too, and a run's link made.
async function everythingOpen(model) {
  await model.page.evaluate(() => {
    for (const summary of document.querySelectorAll('details.source > summary'))
      summary.click();
    document.querySelector('#wallis_pi .keep button').click();
  });
  await model.expectEventually('every source view', () => model.page.evaluate(() => {
    const views = [...document.querySelectorAll('details.source')];
    views.forEach((view) => view.querySelectorAll('details').forEach((inner) => { inner.open = true; }));
    return views.map((view) => view.querySelector('figure') !== null);
  }), (opened) => opened.every(Boolean));
}

// axe at load, while a run waits for its input, and once it has ended,
// then with everything open; resolves to the page's colours and whether
// its scheme is dark.
async function axeThroughARun(page, url, scheme) {
  const model = new PageModel(page, { program: 'wallis_pi' });
  await page.open(`${url}#wallis_pi`);
  await model.everyProgramStarted();
  await axeFinds(page, `at load (${scheme})`);
  await model.act({ type: '12' });
  await axeFinds(page, `during a run (${scheme})`);
  await model.actAll([{ key: 'Enter' }, { line: '1000' }]);
  await model.untilTheEnd();
  await axeFinds(page, `after a run (${scheme})`);
  await everythingOpen(model);
  await axeFinds(page, `with everything open (${scheme})`);
  return colours(page);
}

// Every typed session, over HTTP and from the file; the checks; each
// session on a phone. A row: its name, its check, and what the check
// takes: the session (entry), where the page comes from, and what of the
// engine it needs.
function rowsOf() {
  const where = ['HTTP', 'file'];
  return [
    ...where.flatMap((from) => [...sessions, ...differentAtLinux].map((entry) => ({
      name: `${entry.name} (${from})`, check: 'session', entry, where: from, input: 'keyboard' }))),
    { name: 'modules sent as another type than application/wasm', check: 'otherWasmType' },
    { name: 'a run that traps is shown as failed', check: 'trapShownAsFailed' },
    { name: 'a paste beyond the scrollback reaches the program whole', check: 'pasteBeyondTheScrollback' },
    { name: 'the Ctrl-D button from the keyboard gives the keyboard back to the line', check: 'ctrlDButtonFromTheKeyboard' },
    { name: 'an unknown name after # opens the site as it is', check: 'unknownName', where: 'HTTP' },
    { name: 'an unknown name after # opens the single file as it is', check: 'unknownName', where: 'file' },
    { name: 'index.html from a file warns where it cannot run, and links to the single file', check: 'siteFromAFile' },
    { name: 'axe finds nothing, in the light and the dark scheme (HTTP)', check: 'axeInBothSchemes', where: 'HTTP' },
    { name: 'axe finds nothing, in the light and the dark scheme (single file)', check: 'axeInBothSchemes', where: 'file' },
    { name: 'no sideways scroll at 320 px', check: 'narrow', needs: ['viewport'] },
    { name: 'forced colours keep the focus and the caret', check: 'forcedColours', needs: ['forcedColours'] },
    ...sessions.map((entry) => ({ name: `phone: ${entry.name}`, check: 'phone', entry, input: 'phone',
                                  needs: ['viewport', 'touch', 'insertText'] })),
  ];
}

// Why `engine` cannot play `row`: a feature it lacks, or a step of its session.
function cannot({ engine }, row) {
  const lacking = (row.needs ?? []).filter((feature) => !engine.can(feature));
  if (lacking.length > 0)
    return `${engine.name} cannot do ${lacking.join(', ')}`;
  return row.entry ? cannotPlay(engine, row.input, row.entry.steps) : null;
}

function play(shared, row) {
  const check = CHECKS[row.check];
  if (!check)
    throw new Error(`no check ${row.check}`);
  if (WHOLE_ENGINE.has(row.check))
    return check(shared.engine, shared, row);
  return inPage(shared.engine, (page) => check(page, shared, row));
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
    return { engine, base: server.base };
  },
  rows: rowsOf,
  cannot,
  play,
});
