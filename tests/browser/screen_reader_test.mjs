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
//   node screen_reader_test.mjs ENGINE SITE_DIR        (chromium or firefox)
// Without what it needs it skips (status 77), naming the package; with
// CI=true it fails instead.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { PYTHON, inOwnBus, missingDesktop, pyatspiMissing, startDesktop } from './desktop.mjs';
import { everyProgramStarted, launch, pause, requirementsOf, serve, unavailable, waitUntil } from './engines.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [engineName, siteArgument] = process.argv.slice(2);

const WALLIS_PROMPT = 'Adjon meg egy szamot 1000 es 10000 kozott:';
const TOP_AVERAGE_PROMPT = 'Adjon be egy szamot 30 es 50 kozott:';
const INCOME_PROMPT = 'Adjon meg egy szamot 1m es 10m kozott:';
const INCOMES = /^A tomb elemei:( [0-9]{7,8}){12}$/;

// program: the one linked after # (none: the page alone), whose prompt
// alone is announced at load; keys: typed after that, with pauses in
// milliseconds, or clicks; said: what is announced from then on (at load
// where there are no keys), a text or a pattern for the draws; focus: the
// line's name and description.
const ROWS = [
  { name: 'nothing at load without a link', program: null, keys: [], said: '' },
  { name: 'at load with a link, that program\'s prompt only', program: 'wallis_pi', keys: [], said: WALLIS_PROMPT,
    focus: { name: 'wallis_pi bemenete', description: WALLIS_PROMPT } },
  { name: 'a bad answer: the complaint and the prompt again', program: 'wallis_pi',
    keys: [['type', '12'], ['press', 'Enter']], said: `Hibas ertek! ${WALLIS_PROMPT}` },
  { name: 'a second bad answer while the first is being announced: each once', program: 'wallis_pi',
    keys: [['type', '12'], ['press', 'Enter'], ['pause', 400], ['type', '13'], ['press', 'Enter']],
    said: `Hibas ertek! ${WALLIS_PROMPT} Hibas ertek! ${WALLIS_PROMPT}` },
  { name: 'the result and the end of the run', program: 'wallis_pi', keys: [['type', '1000'], ['press', 'Enter']],
    said: 'A PI kozelito erteke: 3.140024 Véget ért, kilépési kód: 0' },
  { name: 'typed characters and the echo of a line are not announced', program: 'vowel_ratio',
    keys: [['type', 'alma'], ['press', 'Enter']], said: '' },
  { name: 'vowel_ratio\'s result and the end', program: 'vowel_ratio', keys: [['type', 'almaq'], ['press', 'Enter']],
    said: 'A maganhangzók aranya (2/5): 40.00 % Véget ért, kilépési kód: 0' },
  { name: 'Ctrl-C: the end of the run only', program: 'top_average', keys: [['type', '4'], ['press', 'Ctrl-C']],
    said: 'Megszakítva (Ctrl-C), kilépési kód: 130' },
  { name: 'Tab into a terminal: what its program wrote, but for the prompt the line is described by', program: null,
    keys: [['press', 'Tab']], said: INCOMES,
    focus: { name: 'income_search bemenete', description: INCOME_PROMPT } },
  { name: 'away and back by a click: nothing new', program: null,
    keys: [['press', 'Tab'], ['pause', 500], ['press', 'Tab'], ['press', 'Tab'], ['click', '#income_search .screen']],
    said: INCOMES },
  { name: 'a bad answer: the line described by the prompt it shows again', program: 'top_average',
    keys: [['type', 'negyven'], ['press', 'Enter']], said: `Hibas ${TOP_AVERAGE_PROMPT}`,
    focus: { name: 'top_average bemenete', description: TOP_AVERAGE_PROMPT } },
];

// How long the output stays announced, and how long is quiet enough that
// nothing more is coming: the page empties its live region after 1.5 s.
const QUIET = 2000;

function missing() {
  const needs = requirementsOf(engineName);
  const lacking = needs.ok ? [] : [needs.missing];
  if (pyatspiMissing())
    lacking.push('python3-pyatspi');
  return [...lacking, ...missingDesktop()];
}

// Reports of the listener, as they come, and a way to ask it.
async function listen(environment) {
  const listener = spawn(PYTHON, [path.join(here, 'atspi_listen.py')], { env: environment, stdio: ['pipe', 'pipe', 'inherit'] });
  const heard = [];
  const waiting = [];
  readline.createInterface({ input: listener.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    heard.push(message);
    for (const wait of waiting.splice(0))
      wait();
  });
  const next = (test, what) => new Promise((resolve, reject) => {
    const deadline = setTimeout(() => reject(new Error(`the listener did not report ${what}`)), 30000);
    const look = () => {
      const found = heard.find(test);
      if (found) {
        clearTimeout(deadline);
        resolve(found);
      } else {
        waiting.push(look);
      }
    };
    look();
  });
  await next((message) => message.ready, 'that it is ready');
  return {
    heard,
    async focused() {
      const before = heard.length;
      listener.stdin.write('focused\n');
      return (await next((message, index) => index >= before && 'focused' in message, 'the focus')).focused;
    },
    close: () => new Promise((resolve) => {
      listener.once('exit', resolve);
      listener.stdin.end();
      setTimeout(() => listener.kill(), 2000);
    }),
  };
}

const announcedSince = (heard, mark) => heard.slice(mark).filter((message) => 'announced' in message)
  .map((message) => message.announced).join(' ').replace(/\s+/g, ' ').trim();

// What a linked program's terminal says at load: its prompt.
const PROMPTS = {
  wallis_pi: WALLIS_PROMPT,
  top_average: TOP_AVERAGE_PROMPT,
  vowel_ratio: 'Adj meg karaktereket:',
};

// Waits until what was announced since `mark` is `expected`, however late
// a busy machine makes it, then for a quiet moment in which nothing more
// may come.
async function hear(listener, mark, expected) {
  const heard = (said) => (expected instanceof RegExp ? expected.test(said) : said === expected);
  try {
    await waitUntil('the announcement', () => heard(announcedSince(listener.heard, mark)), 30000);
  } catch {
    // What was said instead is reported below.
  }
  await pause(QUIET);
  const said = announcedSince(listener.heard, mark);
  if (!heard(said))
    throw new Error(`announced ${JSON.stringify(said)}, expected ${expected instanceof RegExp ? expected : JSON.stringify(expected)}`);
}

async function play(engine, base, listener, row) {
  const page = await engine.newPage();
  try {
    const opened = listener.heard.length;
    await page.open(`${base}/index.html${row.program ? `#${row.program}` : ''}`);
    await everyProgramStarted(page);
    const atLoad = row.program ? PROMPTS[row.program] : '';
    await hear(listener, opened, row.keys.length > 0 ? atLoad : row.said);
    if (row.keys.length > 0) {
      const typed = listener.heard.length;
      for (const [action, value] of row.keys)
        await (action === 'pause' ? pause(value) : action === 'click' ? page.page.click(value) : page[action](value));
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

async function main() {
  if (!['chromium', 'firefox'].includes(engineName) || !siteArgument) {
    console.error('usage: node screen_reader_test.mjs chromium|firefox SITE_DIR');
    process.exit(2);
  }
  const lacking = missing();
  if (lacking.length > 0)
    unavailable(`the screen-reader test in ${engineName} needs ${lacking.join(', ')} (Debian packages)`);
  inOwnBus();
  const desktop = await startDesktop();
  const environment = desktop.environment;
  const server = await serve(path.resolve(siteArgument), '/dev/null');
  let listener = null;
  let engine = null;
  const failures = [];
  try {
    listener = await listen(environment);
    engine = await launch(engineName, { headful: true, env: environment, args: ['--force-renderer-accessibility'] });
    console.log(`engine: ${await engine.version()}`);
    for (const row of ROWS) {
      try {
        await play(engine, server.base, listener, row);
        console.log(`ok: ${row.name}`);
      } catch (error) {
        failures.push(row.name);
        console.log(`FAILED: ${row.name}: ${error.message}`);
      }
    }
  } finally {
    await engine?.close();
    await listener?.close();
    await server.close();
    await desktop.close();
  }
  if (failures.length > 0) {
    console.error(`${failures.length} rows failed in ${engineName}`);
    process.exit(1);
  }
}

await main();
