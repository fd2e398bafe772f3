// What Orca, the screen reader people use on Linux, says at the page: the
// engine runs headful on an X display of the test's own with a window
// manager (Orca's browser scripts ignore what a window that is not active
// says), in a D-Bus session of its own with AT-SPI's bus, and Orca runs
// there, speaking through a speech-dispatcher of the test's own into its
// dummy output module, and writing each utterance to its debug file, which
// the test reads. Each row opens the site, takes its steps, and after each
// step what Orca said must hold the step's texts of the page in order,
// each once, the draws matched by pattern; Orca's own words around them
// are left aside. No line handed over may be said, nor the words of a
// terminal that does not hold the keyboard. In Firefox the keys come
// through the X server, as a person's do; in Chromium, where keys from
// the X server stay in the toolbar, through the driver.
//   node orca_test.mjs ENGINE SITE_DIR        (chromium or firefox)
// Without what it needs it skips (status 77), naming the packages; with
// CI=true it fails instead. Outside CI, another Orca of the same user is
// a skip too: Orca will not start beside it, and this test ends no Orca
// but its own.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { inOwnBus, missingDesktop, startDesktop } from './desktop.mjs';
import { everyProgramStarted, launch, onPath, pause, requirementsOf, serve, stop, unavailable, waitUntil } from './engines.mjs';

const [engineName, siteArgument] = process.argv.slice(2);
const DUMMY_MODULE = ['/usr/lib/speech-dispatcher-modules/sd_dummy',
                      '/usr/lib/x86_64-linux-gnu/speech-dispatcher-modules/sd_dummy'];

const INCOME_PROMPT = 'Adjon meg egy szamot 1m es 10m kozott:';
const INCOMES = /A tomb elemei:( [0-9]{7,8}){12}/;
const TOP_AVERAGE_PROMPT = 'Adjon be egy szamot 30 es 50 kozott:';
const WALLIS_PROMPT = 'Adjon meg egy szamot 1000 es 10000 kozott:';
const ENDED = 'Véget ért, kilépési kód: 0';
// What an offer to translate the page would say, in English or Hungarian.
const TRANSLATE = /translat|fordít/i;

// How long Orca does nothing before a step counts as said in full; how
// long a person takes from key to key.
const QUIET = 2500;
const TYPING = 150;

function missing() {
  const lacking = [];
  const needs = requirementsOf(engineName);
  if (!needs.ok)
    lacking.push(needs.missing);
  if (!onPath('orca'))
    lacking.push('orca');
  if (!onPath('speech-dispatcher') || !DUMMY_MODULE.some((file) => fs.existsSync(file)))
    lacking.push('speech-dispatcher');
  if (!onPath('openbox'))
    lacking.push('openbox');
  if (!onPath('xdotool'))
    lacking.push('xdotool');
  return [...lacking, ...missingDesktop()];
}

// Waits for `file` to hold `text`, or for `child` to end first.
async function waitForText(file, text, child, milliseconds) {
  const deadline = Date.now() + milliseconds;
  while (Date.now() < deadline) {
    if (fs.existsSync(file) && fs.readFileSync(file, 'utf8').includes(text))
      return true;
    if (child.exitCode !== null || child.signalCode !== null)
      return false;
    await pause(100);
  }
  return false;
}

// The window manager, once it manages the screen: it runs its startup
// command then. Once, beside a busy process per core and other tests, it
// did not within 30 s, saying nothing why; then it is started once more.
async function startWindowManager(folder, environment) {
  for (let attempt = 1; ; attempt++) {
    const ready = path.join(folder, `openbox-${attempt}-ready`);
    const openbox = spawn(onPath('openbox'), ['--startup', `touch '${ready}'`],
                          { env: environment, stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    openbox.stderr.on('data', (data) => { said += data; });
    try {
      await waitUntil('openbox to start', () => {
        if (openbox.exitCode !== null || openbox.signalCode !== null)
          throw new Error(`openbox ended (${openbox.exitCode ?? openbox.signalCode})`);
        return fs.existsSync(ready);
      }, 20000);
      return openbox;
    } catch (error) {
      await stop(openbox);
      const why = `${error.message}; openbox said: ${said.trim()}`;
      if (attempt === 2)
        throw new Error(why);
      console.log(`${why}; started once more`);
    }
  }
}

// speech-dispatcher in the foreground (its id is the test's to end), never
// ending on its own, with a configuration and a socket of its own: the
// dummy module, whose sound goes to ALSA's null device, since there is no
// sound card. Resolves to { process, address }.
async function startSpeech(folder, environment) {
  const configuration = path.join(folder, 'speechd');
  fs.mkdirSync(configuration);
  fs.writeFileSync(path.join(configuration, 'speechd.conf'),
                   ['DefaultModule dummy', 'AddModule "dummy" "sd_dummy" ""', 'AudioOutputMethod "alsa"',
                    'AudioALSADevice "null"', `LogDir "${folder}"`, ''].join('\n'));
  const socket = path.join(folder, 'speechd.sock');
  const speech = spawn(onPath('speech-dispatcher'), ['-s', '-t', '0', '-C', configuration, '-c', 'unix_socket',
                                                     '-S', socket], { env: environment, stdio: 'ignore' });
  await waitUntil('speech-dispatcher to listen', () => {
    if (speech.exitCode !== null)
      throw new Error(`speech-dispatcher ended with ${speech.exitCode}`);
    return fs.existsSync(socket);
  }, 30000);
  return { process: speech, address: `unix_socket:${socket}` };
}

// Orca with fresh settings, speaking through `address`, once it has said
// "Screen reader on.". Orca ends itself when loading its settings takes
// over 10 s, which a busy machine can make it do: then it is started once
// more.
async function startOrca(folder, environment, address) {
  for (let attempt = 1; ; attempt++) {
    const prefs = path.join(folder, `orca-${attempt}`);
    const log = path.join(folder, `orca-${attempt}.log`);
    fs.mkdirSync(prefs);
    // Orca writes its debug file through a buffer of its own; a line at a
    // time, the test reads each utterance as it is said.
    fs.writeFileSync(path.join(prefs, 'orca-customizations.py'),
                     'import orca.debug\nif orca.debug.debugFile:\n    orca.debug.debugFile.reconfigure(line_buffering=True)\n');
    const orca = spawn(onPath('orca'), ['-u', prefs, '--debug-file', log],
                       { env: { ...environment, SPEECHD_ADDRESS: address }, stdio: 'ignore' });
    const started = Date.now();
    if (await waitForText(log, "SPEECH OUTPUT: 'Screen reader on.'", orca, 60000)) {
      console.log(`Orca on after ${((Date.now() - started) / 1000).toFixed(1)} s`);
      return { process: orca, log };
    }
    const said = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
    await stop(orca);
    if (attempt === 2 || !said.includes('TIMEOUT'))
      throw new Error(`Orca did not start (attempt ${attempt}): ${said.split('\n').slice(-5).join(' ')}`);
    console.log('Orca timed out loading its settings; started once more');
  }
}

// Every utterance Orca has written to `log`, in order. One goes
// "TIME - SPEECH OUTPUT: 'TEXT' VOICE", TEXT going on over indented lines
// where it has line breaks.
function utterances(log) {
  const text = fs.readFileSync(log, 'utf8');
  const found = [];
  for (const match of text.matchAll(/ - SPEECH OUTPUT: '([\s\S]*?)'\s*\[?\{'/g))
    found.push(match[1].split('\n').map((line) => line.trim()).join(' '));
  return found;
}

const collapse = (text) => text.replace(/\s+/g, ' ').trim();

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// What is wrong with `said` for a step: each of `wanted` (a text, a
// pattern, or { text, least, most } for a text said from `least` to
// `most` times, once where they are not given)
// must come in order, each once; `never` (texts) must not come, and
// `thenNot` not after the last of `wanted`; and no
// word of what is left, once the page's texts are taken out, may be two or
// more characters of `line`, the line the step handed over: Orca echoes
// each key, and the page never says the line.
function check(said, { wanted, never = [], thenNot = [], line = '' }) {
  const problems = [];
  let rest = said;
  let from = 0;
  for (const want of wanted) {
    const text = want.text ?? want;
    const pattern = typeof text === 'string' ? new RegExp(escaped(text), 'g') : new RegExp(text.source, 'g');
    const all = [...said.matchAll(pattern)];
    const least = want.least ?? 1;
    const most = want.most ?? 1;
    if (all.length < least || all.length > most)
      problems.push(`${JSON.stringify(String(text))} said ${all.length} times`);
    const next = all.find((match) => match.index >= from);
    if (all.length > 0 && !next)
      problems.push(`${JSON.stringify(String(text))} not said in order`);
    if (next)
      from = next.index + next[0].length;
    rest = rest.replace(pattern, ' ');
  }
  for (const text of never)
    if (said.includes(text))
      problems.push(`${JSON.stringify(text)} said`);
  for (const text of thenNot)
    if (said.slice(from).includes(text))
      problems.push(`${JSON.stringify(text)} said after the page's texts`);
  const echoed = rest.split(/[\s.,:!]+/).filter((word) => word.length > 1 && line.includes(word));
  if (line !== '' && echoed.length > 0)
    problems.push(`the line handed over said: ${echoed.join(' ')}`);
  if (TRANSLATE.test(said))
    problems.push('a translation offer said');
  return problems;
}

// Keys through the X server, to the window that is active.
function xdotool(environment, ...words) {
  const done = spawnSync(onPath('xdotool'), words, { env: environment, encoding: 'utf8' });
  if (done.status !== 0)
    throw new Error(`xdotool ${words.join(' ')} failed: ${done.stderr}`);
}

// A person at the keyboard: Firefox's keys come through the X server,
// Chromium's through the driver.
class Person {
  constructor(page, environment, orca) {
    this.page = page;
    this.orca = orca;
    this.environment = environment;
    this.throughX = page.engine.name === 'firefox';
    this.typing = '';  // since the last Enter
    this.line = '';    // handed over by the last Enter
  }

  // At a person's pace: typed faster than Orca keeps up, characters come
  // to it in one insertion, which it takes for an automatic one and says.
  async type(text) {
    this.typing += text;
    for (const character of text) {
      if (this.throughX)
        xdotool(this.environment, 'type', character);
      else
        await this.page.type(character);
      await pause(TYPING);
    }
  }

  async press(key) {
    if (key === 'Enter') {
      this.line = this.typing;
      this.typing = '';
    }
    if (this.throughX)
      xdotool(this.environment, 'key', { Enter: 'Return', Tab: 'Tab', F6: 'F6', Escape: 'Escape', 'Ctrl-L': 'ctrl+l' }[key]);
    else
      await this.page.press(key);
  }

  // A click of the mouse near the top of `selector`, through the X server
  // (Firefox's mozInnerScreenX and Y place the page on the screen), once
  // this page's document has the keyboard.
  async click(selector) {
    await waitUntil('the page to be in front', () => this.page.evaluate(() => document.hasFocus()));
    // Orca reads a page through when it loads, scrolling as it goes, so
    // the target is placed only once it has kept still for a moment.
    const place = () => this.page.evaluate((chosen) => {
      const target = document.querySelector(chosen);
      target.scrollIntoView({ block: 'center', behavior: 'instant' });
      const box = target.getBoundingClientRect();
      return { x: Math.round(window.mozInnerScreenX + box.left + box.width / 2),
               y: Math.round(window.mozInnerScreenY + Math.min(box.top + 20, box.top + box.height / 2)) };
    }, selector);
    let at = await place();
    await waitUntil('the target to keep still', async () => {
      await pause(300);
      const now = await place();
      const still = now.x === at.x && now.y === at.y;
      at = now;
      return still;
    });
    xdotool(this.environment, 'mousemove', String(at.x), String(at.y), 'click', '1');
  }

  // One of the incomes income_search shows.
  async anIncome() {
    const screen = await this.page.evaluate(() => document.querySelector('#income_search pre').textContent);
    return INCOMES.exec(screen)[0].split(' ').pop();
  }
}

const typeAndEnter = (text) => async (person) => {
  await person.type(text);
  await person.press('Enter');
};

// name; engines; program: linked after # (none: the page alone); steps:
// { name, do(person), wanted, never } as `check` takes them, the line
// being what the step typed.
const ROWS = [
  {
    name: 'at #wallis_pi: its prompt; a bad answer; the result and the end of the run',
    engines: ['firefox', 'chromium'],
    program: 'wallis_pi',
    steps: [
      // The prompt from the live region, and as the description where Orca
      // says the line that has the focus; but while it takes the page for
      // loading, Orca says neither, which a busy machine can make last
      // (the AT-SPI rows check what the page announces). (After a click,
      // Orca also reads the line where the caret lands, so this row comes
      // first.) Nothing of the other programs.
      { name: 'the load', do: () => {}, wanted: [{ text: WALLIS_PROMPT, least: 0, most: 2 }],
        never: [INCOME_PROMPT, 'A tomb elemei', TOP_AVERAGE_PROMPT, 'Kerem a szamot', 'Adj meg karaktereket',
                'Az e szam', 'Adjon be egy szamot 10 es 20'] },
      // Keys from the driver pass Orca by, so at the first one it finds the
      // line in browse mode, enters focus mode and says the line again.
      { name: 'the first key', engines: ['chromium'], do: (person) => person.type('1'), wanted: [] },
      { name: '12 Enter', engines: ['firefox'], do: typeAndEnter('12'), wanted: ['Hibas ertek!', WALLIS_PROMPT] },
      { name: '2 Enter', engines: ['chromium'], do: typeAndEnter('2'), wanted: ['Hibas ertek!', WALLIS_PROMPT] },
      { name: '1000 Enter', do: typeAndEnter('1000'), wanted: ['A PI kozelito erteke: 3.140024', ENDED],
        never: [WALLIS_PROMPT] },
    ],
  },
  {
    name: 'Tab into income_search: its name, the incomes, its prompt once; a bad answer; a good one; Tab on',
    engines: ['firefox'],
    program: null,
    steps: [
      { name: 'from the address bar, F6, then Tab',
        // Ctrl+L opens the address bar's list, where F6 would only close
        // it: Escape closes it first. On a busy machine F6 can still leave
        // the keyboard in the toolbar; then it is pressed once more.
        do: async (person) => {
          await person.press('Ctrl-L');
          await quiet(person.orca);
          await person.press('Escape');
          await quiet(person.orca);
          person.mark = utterances(person.orca.log).length;
          await person.press('F6');
          const inThePage = () => person.page.evaluate(() => document.hasFocus());
          try {
            await waitUntil('the page to have the keyboard', inThePage, 5000);
          } catch {
            await person.press('F6');
            await waitUntil('the page to have the keyboard after a second F6', inThePage, 5000);
          }
          await person.press('Tab');
        },
        wanted: ['income_search bemenete', INCOME_PROMPT, INCOMES], never: [TOP_AVERAGE_PROMPT] },
      { name: 'abc Enter', do: typeAndEnter('abc'), wanted: ['Hibas ertek!', INCOME_PROMPT] },
      { name: 'an income shown, Enter', do: async (person) => typeAndEnter(await person.anIncome())(person),
        wanted: [/Az adott bevetel a [0-9]+\. honapban volt\./, ENDED], never: [INCOME_PROMPT] },
      { name: 'Tab on', do: (person) => person.press('Tab'),
        wanted: ['top_average bemenete', TOP_AVERAGE_PROMPT], never: ['A tomb elemei'] },
    ],
  },
  {
    name: 'a click on income_search says what Tab says, once',
    engines: ['firefox'],
    program: null,
    steps: [
      // Orca itself says the line it clicked and the line where the caret
      // lands, once or twice; the page adds the incomes, and not the prompt.
      { name: 'a click', do: (person) => person.click('#income_search .screen'),
        wanted: [{ text: 'income_search bemenete', most: 2 }, INCOMES], thenNot: [INCOME_PROMPT],
        never: [TOP_AVERAGE_PROMPT] },
      { name: 'a second click', do: (person) => person.click('#income_search .screen'),
        wanted: [], never: ['A tomb elemei'] },
    ],
  },
];

async function play(engine, base, orca, environment, row) {
  const page = await engine.newPage();
  const person = new Person(page, environment, orca);
  const problems = [];
  try {
    person.mark = utterances(orca.log).length;
    await page.open(`${base}/index.html${row.program ? `#${row.program}` : ''}`);
    await page.page.bringToFront();
    await everyProgramStarted(page);
    for (const step of row.steps.filter((candidate) => candidate.engines?.includes(engine.name) ?? true)) {
      if (step.name !== 'the load') {
        await quiet(orca);
        person.mark = utterances(orca.log).length;
      }
      person.line = '';
      await step.do(person);
      await quiet(orca);
      const said = collapse(utterances(orca.log).slice(person.mark).join(' '));
      for (const problem of check(said, { ...step, line: person.line }))
        problems.push(`${step.name}: ${problem} in ${JSON.stringify(said)}`);
    }
  } finally {
    await page.close();
  }
  if (problems.length > 0)
    throw new Error(problems.join('\n  '));
}

// Until Orca has done nothing for a while: its debug file, where it logs
// every event it handles, has not grown. (Reading a loaded page through,
// it speaks without an utterance of the kind `utterances` reads.)
async function quiet(orca) {
  let size = fs.statSync(orca.log).size;
  let since = Date.now();
  const deadline = Date.now() + 60000;
  while (Date.now() - since < QUIET && Date.now() < deadline) {
    await pause(200);
    const now = fs.statSync(orca.log).size;
    if (now !== size) {
      size = now;
      since = Date.now();
    }
  }
}

async function main() {
  if (!['chromium', 'firefox'].includes(engineName) || !siteArgument) {
    console.error('usage: node orca_test.mjs chromium|firefox SITE_DIR');
    process.exit(2);
  }
  const lacking = missing();
  if (lacking.length > 0)
    unavailable(`the Orca test in ${engineName} needs ${lacking.join(', ')} (Debian packages)`);
  const others = spawnSync('pgrep', ['-u', String(process.getuid()), '-x', 'orca'], { encoding: 'utf8' });
  if (others.stdout.trim() !== '')
    unavailable(`another Orca of this user runs (${others.stdout.trim().split('\n').join(', ')}), and Orca will not start beside it`);
  inOwnBus();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-orca-'));
  const desktop = await startDesktop();
  const environment = desktop.environment;
  const server = await serve(path.resolve(siteArgument), '/dev/null');
  let windowManager = null;
  let speech = null;
  let orca = null;
  let engine = null;
  const failures = [];
  try {
    windowManager = await startWindowManager(folder, environment);
    speech = await startSpeech(folder, environment);
    orca = await startOrca(folder, environment, speech.address);
    // No offer to translate the Hungarian page, which would take the keyboard.
    engine = await launch(engineName, { headful: true, env: environment,
                                        args: ['--force-renderer-accessibility', '--disable-features=Translate',
                                               '--lang=hu'] });
    console.log(`engine: ${await engine.version()}`);
    for (const row of ROWS.filter((candidate) => candidate.engines.includes(engineName))) {
      try {
        await play(engine, server.base, orca, environment, row);
        console.log(`ok: ${row.name}`);
      } catch (error) {
        failures.push(row.name);
        console.log(`FAILED: ${row.name}:\n  ${error.message}`);
      }
    }
  } finally {
    await engine?.close();
    await stop(orca?.process);
    await stop(speech?.process);
    await stop(windowManager);
    await server.close();
    await desktop.close();
    // What Orca logged stays where a row failed.
    if (failures.length > 0)
      console.log(`Orca's debug file and speech-dispatcher's log are kept in ${folder}`);
    else
      fs.rmSync(folder, { recursive: true, force: true });
  }
  if (failures.length > 0) {
    console.error(`${failures.length} rows failed in ${engineName}`);
    process.exit(1);
  }
}

await main();
