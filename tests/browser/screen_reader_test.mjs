// What a screen reader hears from the page, read off AT-SPI, the interface
// Linux screen readers read: the engine runs headful on an X display of
// the test's own, in a D-Bus session of its own with at-spi-bus-launcher,
// and atspi_listen.py reports each announcement. Announced means an
// object:announcement, or text inserted into an object that has
// container-live. Each row of the table below opens the site served over
// HTTP, types its keys, and what was announced, joined and with its white
// space collapsed, must be the row's text exactly: the program's new
// output once, and the end of the run, but never a typed character, the
// echo of a line, or another terminal's words. Where a row names a focus,
// the line that holds the keyboard must have that name and description.
//   node screen_reader_test.mjs ENGINE SITE_DIR    (an engine engines.json gives this test)
// Without what it needs it skips (status 77), naming the package; with
// CI=true it fails instead.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { PYTHON, inOwnBus, missingDesktop, pyatspiMissing, startDesktop } from './desktop.mjs';
import { enginesFor, everyProgramStarted, launch, missingFor } from './engines.mjs';
import { driversMissing, lacking } from './installed.mjs';
import { ended, stop } from './processes.mjs';
import { runRows, usage } from './row_runner.mjs';
import { serve } from './site_server.mjs';
import { ANNOUNCEMENT_QUIET, DEADLINES, pause, waitUntil } from './waits.mjs';
import { COPIED, ENDED, INCOMES, INTERRUPTED_AT, PROMPTS, inputName, linesLeft } from './words.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [engineName, siteArgument] = process.argv.slice(2);

const WALLIS_PROMPT = PROMPTS.wallis_pi;
const TOP_AVERAGE_PROMPT = PROMPTS.top_average;
// The incomes alone, nothing before or after them.
const ONLY_INCOMES = new RegExp(`^${INCOMES.source}$`);

// program: the one linked after # (none: the page alone), whose prompt
// alone is announced at load; replay: the rest of a link that types for
// it, whose words are announced at load in the prompt's place; keys: typed after that, with pauses in
// milliseconds, or clicks (page verbs); said: what is announced from then on (at load
// where there are no keys), a text or a pattern for the draws; focus: the
// line's name and description.
const ROWS = [
  { name: 'nothing at load without a link', program: null, keys: [], said: '' },
  { name: 'at load with a link, that program\'s prompt only', program: 'wallis_pi', keys: [], said: WALLIS_PROMPT,
    focus: { name: inputName('wallis_pi'), description: WALLIS_PROMPT } },
  { name: 'a bad answer: the complaint and the prompt again', program: 'wallis_pi',
    keys: [['type', '12'], ['press', 'Enter']], said: `Hibas ertek! ${WALLIS_PROMPT}` },
  { name: 'a second bad answer while the first is being announced: each once', program: 'wallis_pi',
    keys: [['type', '12'], ['press', 'Enter'], ['pause', 400], ['type', '13'], ['press', 'Enter']],
    said: `Hibas ertek! ${WALLIS_PROMPT} Hibas ertek! ${WALLIS_PROMPT}` },
  { name: 'the result and the end of the run', program: 'wallis_pi', keys: [['type', '1000'], ['press', 'Enter']],
    said: `A PI kozelito erteke: 3.140024 ${ENDED}0` },
  { name: 'typed characters and the echo of a line are not announced', program: 'vowel_ratio',
    keys: [['type', 'alma'], ['press', 'Enter']], said: '' },
  { name: 'vowel_ratio\'s result and the end', program: 'vowel_ratio', keys: [['type', 'almaq'], ['press', 'Enter']],
    said: `A maganhangzók aranya (2/5): 40.00 % ${ENDED}0` },
  { name: 'Ctrl-C: the end of the run only', program: 'top_average', keys: [['type', '4'], ['press', 'Ctrl-C']],
    said: `${INTERRUPTED_AT}130` },
  { name: 'Tab into a terminal: what its program wrote, but for the prompt the line is described by', program: null,
    keys: [['tab past the header']], said: ONLY_INCOMES,
    focus: { name: inputName('income_search'), description: PROMPTS.income_search } },
  { name: 'away and back by a click: nothing new', program: null,
    keys: [['press', 'Tab'], ['pause', 500], ['press', 'Tab'], ['press', 'Tab'], ['click', '#income_search .screen']],
    said: ONLY_INCOMES },
  { name: 'a replayed link: once, all the program wrote, how the run ended and the line left', program: 'wallis_pi',
    replay: '&input=12%0A1000%0A5%0A', keys: [],
    said: `${WALLIS_PROMPT} Hibas ertek! ${WALLIS_PROMPT} A PI kozelito erteke: 3.140024 ${ENDED}0 ${linesLeft(1)}` },
  { name: 'a copy of the screen: once, what the page says of it', program: 'wallis_pi',
    keys: [['type', '12'], ['press', 'Enter'], ['click', '#wallis_pi .keep button:nth-child(2)']],
    said: `Hibas ertek! ${WALLIS_PROMPT} ${COPIED}` },
  { name: 'a bad answer: the line described by the prompt it shows again', program: 'top_average',
    keys: [['type', 'negyven'], ['press', 'Enter']], said: `Hibas ${TOP_AVERAGE_PROMPT}`,
    focus: { name: inputName('top_average'), description: TOP_AVERAGE_PROMPT } },
];

// What a row's keys do beside the page's own verbs (type, press, click).
const ACTIONS = {
  pause: (page, milliseconds) => pause(milliseconds),
  // Tab from the top of the page, past the header's links to the programs.
  async 'tab past the header'(page) {
    const links = await page.evaluate(() => document.querySelectorAll('header nav a').length);
    for (let tab = 0; tab <= links; tab++)
      await page.press('Tab');
  },
};

// Reports of the listener, as they come, and a way to ask it.
async function listen(environment) {
  const listener = spawn(PYTHON, [path.join(here, 'atspi_listen.py')], { env: environment, stdio: ['pipe', 'pipe', 'inherit'] });
  const heard = [];
  readline.createInterface({ input: listener.stdout }).on('line', (line) => heard.push(JSON.parse(line)));
  const next = async (test, what) => {
    let found;
    await waitUntil(`the listener to report ${what}`, () => {
      found = heard.find(test);
      return found !== undefined;
    }, DEADLINES.ANNOUNCEMENT);
    return found;
  };
  await next((message) => message.ready, 'that it is ready');
  return {
    heard,
    async focused() {
      const before = heard.length;
      listener.stdin.write('focused\n');
      return (await next((message, index) => index >= before && 'focused' in message, 'the focus')).focused;
    },
    // It ends at the end of its input; else it is ended.
    close: async () => {
      listener.stdin.end();
      await waitUntil('the listener to end', () => ended(listener), DEADLINES.PROCESS_END).catch(() => {});
      await stop(listener);
    },
  };
}

const announcedSince = (heard, mark) => heard.slice(mark).filter((message) => 'announced' in message)
  .map((message) => message.announced).join(' ').replace(/\s+/g, ' ').trim();

// Waits until what was announced since `mark` is `expected`, however late
// a busy machine makes it, then for a quiet moment in which nothing more
// may come.
async function hear(listener, mark, expected) {
  const heard = (said) => (expected instanceof RegExp ? expected.test(said) : said === expected);
  try {
    await waitUntil('the announcement', () => heard(announcedSince(listener.heard, mark)), DEADLINES.ANNOUNCEMENT);
  } catch {
    // What was said instead is reported below.
  }
  await pause(ANNOUNCEMENT_QUIET);
  const said = announcedSince(listener.heard, mark);
  if (!heard(said))
    throw new Error(`announced ${JSON.stringify(said)}, expected ${expected instanceof RegExp ? expected : JSON.stringify(expected)}`);
}

async function play({ engine, base, listener }, row) {
  const page = await engine.newPage();
  try {
    const opened = listener.heard.length;
    await page.open(`${base}/index.html${row.program ? `#${row.program}${row.replay ?? ''}` : ''}`);
    await everyProgramStarted(page);
    const atLoad = row.program ? PROMPTS[row.program] : '';
    await hear(listener, opened, row.keys.length > 0 ? atLoad : row.said);
    if (row.keys.length > 0) {
      const typed = listener.heard.length;
      for (const [action, value] of row.keys)
        await (ACTIONS[action] ?? ((at, argument) => at[action](argument)))(page, value);
      await hear(listener, typed, row.said);
    }
    if (row.focus) {
      const focused = await listener.focused();
      if (focused?.name !== row.focus.name || focused?.description !== row.focus.description)
        throw new Error(`the focused line is ${JSON.stringify(focused)}, expected ${JSON.stringify(row.focus)}`);
    }
  } finally {
    await page.close();
  }
}

usage(enginesFor('screen_reader').includes(engineName) && siteArgument,
      `node screen_reader_test.mjs ${enginesFor('screen_reader').join('|')} SITE_DIR`);
await runRows({
  again: inOwnBus,
  test: `the screen reader's interface in ${engineName}`,
  unavailable: () => lacking(`the screen-reader test in ${engineName}`,
                             [...missingFor(engineName), ...(pyatspiMissing() ? ['python3-pyatspi'] : []),
                              ...missingDesktop()]) ?? driversMissing(),
  async start(atEnd) {
    const desktop = await startDesktop();
    atEnd(() => desktop.close());
    const server = await serve(path.resolve(siteArgument), '/dev/null');
    atEnd(() => server.close());
    const listener = await listen(desktop.environment);
    atEnd(() => listener.close());
    const engine = await launch(engineName, { desktop: desktop.environment, screenReader: true });
    atEnd(() => engine.close());
    console.log(`engine: ${await engine.version()}`);
    return { engine, base: server.base, listener };
  },
  rows: () => ROWS,
  play,
});
