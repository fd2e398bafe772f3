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
// Every row ends with a later event that must be said, a run's link made
// in euler_sum: what was announced must then be exactly the row's text
// and that, so that a row that expects nothing, or nothing more, is
// proven so by what comes after it, never by a pause.
//   node screen_reader_test.mjs ENGINE SITE_DIR    (an engine engines.json gives this test)
// Without what it needs it skips (status 77), naming the package; with
// CI=true it fails instead.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { PYTHON, inOwnBus, missingDesktop, pyatspiMissing, startDesktop } from './desktop.mjs';
import { enginesFor, launch, missingFor } from './engines.mjs';
import { driversMissing, lacking } from './installed.mjs';
import { PageModel, expectEventually } from './page_model.mjs';
import { ended, stop } from './processes.mjs';
import { runRows, usage } from './row_runner.mjs';
import { serve } from './site_server.mjs';
import { DEADLINES, waitUntil } from './waits.mjs';
import { COPIED, ENDED, INCOMES, INTERRUPTED_AT, LINK_MADE, PROMPTS, inputName, linesLeft } from './words.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [engineName, siteArgument] = process.argv.slice(2);

const WALLIS_PROMPT = PROMPTS.wallis_pi;
const TOP_AVERAGE_PROMPT = PROMPTS.top_average;
// The incomes alone, nothing before or after them.
const ONLY_INCOMES = new RegExp(`^${INCOMES.source}$`);

// program: the one linked after # (none: the page alone), whose prompt
// alone is announced at load; replay: the rest of a link that types for
// it, whose words are announced at load in the prompt's place; steps:
// played after that (page_model.mjs); said: what is announced from then
// on (from the load where there are no steps, or no program), a text or a
// pattern for the draws; focus: the line's name and description.
const ROWS = [
  { name: 'nothing at load without a link', program: null, steps: [], said: '' },
  { name: 'at load with a link, that program\'s prompt only', program: 'wallis_pi', steps: [], said: WALLIS_PROMPT,
    focus: { name: inputName('wallis_pi'), description: WALLIS_PROMPT } },
  { name: 'a bad answer: the complaint and the prompt again', program: 'wallis_pi',
    steps: [{ type: '12' }, { key: 'Enter' }], said: `Hibas ertek! ${WALLIS_PROMPT}` },
  { name: 'a second bad answer while the first is being announced: each once', program: 'wallis_pi',
    steps: [{ type: '12' }, { key: 'Enter' }, { pause: 400 }, { type: '13' }, { key: 'Enter' }],
    said: `Hibas ertek! ${WALLIS_PROMPT} Hibas ertek! ${WALLIS_PROMPT}` },
  { name: 'the result and the end of the run', program: 'wallis_pi', steps: [{ type: '1000' }, { key: 'Enter' }],
    said: `A PI kozelito erteke: 3.140024 ${ENDED}0` },
  { name: 'typed characters and the echo of a line are not announced', program: 'vowel_ratio',
    steps: [{ type: 'alma' }, { key: 'Enter' }], said: '' },
  { name: 'vowel_ratio\'s result and the end', program: 'vowel_ratio', steps: [{ type: 'almaq' }, { key: 'Enter' }],
    said: `A maganhangzók aranya (2/5): 40.00 % ${ENDED}0` },
  { name: 'Ctrl-C: the end of the run only', program: 'top_average', steps: [{ type: '4' }, { key: 'Ctrl-C' }],
    said: `${INTERRUPTED_AT}130` },
  { name: 'Tab into a terminal: what its program wrote, but for the prompt the line is described by', program: null,
    steps: [{ tabPastTheHeader: true }], said: ONLY_INCOMES,
    focus: { name: inputName('income_search'), description: PROMPTS.income_search } },
  { name: 'away and back by a click: nothing new', program: null,
    steps: [{ key: 'Tab' }, { pause: 500 }, { key: 'Tab' }, { key: 'Tab' }, { click: '#income_search .screen' }],
    said: ONLY_INCOMES },
  { name: 'a replayed link: once, all the program wrote, how the run ended and the line left', program: 'wallis_pi',
    replay: '&input=12%0A1000%0A5%0A', steps: [],
    said: `${WALLIS_PROMPT} Hibas ertek! ${WALLIS_PROMPT} A PI kozelito erteke: 3.140024 ${ENDED}0 ${linesLeft(1)}` },
  { name: 'a copy of the screen: once, what the page says of it', program: 'wallis_pi',
    steps: [{ type: '12' }, { key: 'Enter' }, { click: '#wallis_pi .keep button:nth-child(2)' }],
    said: `Hibas ertek! ${WALLIS_PROMPT} ${COPIED}` },
  { name: 'a bad answer: the line described by the prompt it shows again', program: 'top_average',
    steps: [{ type: 'negyven' }, { key: 'Enter' }], said: `Hibas ${TOP_AVERAGE_PROMPT}`,
    focus: { name: inputName('top_average'), description: TOP_AVERAGE_PROMPT } },
];

// The later event every row ends with, and what the page says for it.
const LATER = { click: '#euler_sum .keep button:first-child' };

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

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

const matches = (expected, said) => (expected instanceof RegExp ? expected.test(said) : said === expected);
const shown = (expected) => (expected instanceof RegExp ? String(expected) : JSON.stringify(expected));

// Until what was announced since `mark` is `expected`, however late a busy
// machine makes it; at the deadline, what was announced instead.
const hear = (listener, mark, expected, what) => expectEventually(
  `${what}: ${shown(expected)}`, () => announcedSince(listener.heard, mark), (said) => matches(expected, said),
  DEADLINES.ANNOUNCEMENT);

// `expected`, then what the page says for the later event, and nothing else.
function thenLater(expected) {
  const source = expected instanceof RegExp ? expected.source.replace(/^\^/, '').replace(/\$$/, '') : escaped(expected);
  return new RegExp(`^${source}${source === '' ? '' : ' '}${escaped(LINK_MADE)}$`);
}

async function play({ engine, base, listener }, row) {
  const page = await engine.newPage();
  const model = new PageModel(page, { program: row.program });
  try {
    const opened = listener.heard.length;
    await page.open(`${base}/index.html${row.program ? `#${row.program}${row.replay ?? ''}` : ''}`);
    await model.everyProgramStarted();
    // Where the load says something, it must be heard before the steps.
    let from = opened;
    if (row.program && row.steps.length > 0) {
      await hear(listener, opened, PROMPTS[row.program], 'the load');
      from = listener.heard.length;
    }
    await model.actAll(row.steps);
    if (row.said !== '')
      await hear(listener, from, row.said, 'the row');
    if (row.focus) {
      const focused = await listener.focused();
      if (focused?.name !== row.focus.name || focused?.description !== row.focus.description)
        throw new Error(`the focused line is ${JSON.stringify(focused)}, expected ${JSON.stringify(row.focus)}`);
    }
    // The later event: once it is said, all since the row's mark must be
    // the row's text and it.
    await model.act(LATER);
    const said = await expectEventually('the later event to be said', () => announcedSince(listener.heard, from),
                                        (text) => text.includes(LINK_MADE), DEADLINES.ANNOUNCEMENT);
    if (!matches(thenLater(row.said), said))
      throw new Error(`announced ${JSON.stringify(said)}, expected ${shown(row.said)} and then ${JSON.stringify(LINK_MADE)} alone`);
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
