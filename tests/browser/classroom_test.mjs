// The page in a classroom, in a real engine (engines.mjs), over HTTP and
// from the single file: links read strictly, a bad one told in one line
// and the page otherwise as without it; a run typed by a person, its link
// made with "Hivatkozás" and opened, the same screen byte for byte, for
// each program; a link's lines typed one at each read; the screen copied
// (checked by pasting it back) and saved, the same text.
//   node classroom_test.mjs ENGINE SITE_DIR
// Without the engine it skips (status 77), naming the package; with
// CI=true it fails instead (rows.mjs).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { driversMissing, ENGINES, everyProgramStarted, launch, missingFor, serve } from './engines.mjs';
import { lacking, runRows, usage } from './rows.mjs';
import { waitUntil } from './waits.mjs';
import {
  BAD_LINK, COPIED, ENDED, INCOMES, PROMPTS, badLink, linesLeft, linkStopsAt, savedAs,
} from './words.mjs';

const [engineName, siteArgument] = process.argv.slice(2);
const site = path.resolve(siteArgument ?? '');
const singleFile = pathToFileURL(path.join(site, 'konzol-programok.html')).href;
const { LINK_LIMIT } = await import(pathToFileURL(path.join(site, 'link.mjs')));

// A new document, though only the part after # differs.
async function fresh(page, url) {
  await page.open('about:blank');
  await page.open(url);
  await everyProgramStarted(page);
}

// What the page shows: each program's screen, state, status line and
// what is under its buttons; the bad link's line; where the keyboard is.
const shown = (page) => page.evaluate(() => {
  const active = document.activeElement;
  const programs = {};
  for (const section of document.querySelectorAll('section.program'))
    programs[section.id] = {
      screen: section.querySelector('pre').textContent,
      line: section.querySelector('.line')?.textContent ?? null,
      state: section.dataset.state,
      status: section.querySelector('.status').textContent,
      kept: section.querySelector('.kept')?.textContent ?? '',
    };
  return {
    programs,
    bad: document.getElementById('bad-link')?.textContent ?? null,
    badHasMarkup: (document.getElementById('bad-link')?.children.length ?? 0) > 0,
    images: document.images.length,
    title: document.title,
    header: document.querySelector('header') !== null,
    keyboard: active === document.body ? 'body'
      : `${active.closest('section')?.id ?? ''} ${active.className || active.tagName}`.trim(),
  };
});

// Links that must not type, each with the reason its line gives, or null
// where the page keeps silent, as for a name it does not know.
const HOSTILE = [
  ['#', null],
  ['#nincs_ilyen', null],
  ['#%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E', null],
  ['#<img src=x onerror=alert(1)>&input=1', BAD_LINK.NO_PROGRAM],
  ['#&input=1000%0A', BAD_LINK.NO_PROGRAM],
  ['#%', BAD_LINK.PERCENT],
  ['#wallis_pi&input=%ZZ', BAD_LINK.PERCENT],
  ['#wallis_pi&input=12%', BAD_LINK.PERCENT],
  ['#wallis_pi&input=%C3%28', BAD_LINK.NOT_UTF8],
  ['#wallis_pi&input=%FF%0A', BAD_LINK.NOT_UTF8],
  ['#wallis_pi&input=%ED%A0%80', BAD_LINK.NOT_UTF8],
  ['#wallis_pi&input=1000%00%0A', BAD_LINK.NUL],
  ['#wallis_pi&colour=red', BAD_LINK.UNKNOWN],
  ['#wallis_pi&input', BAD_LINK.UNKNOWN],
  ['#wallis_pi&alone=1', BAD_LINK.UNKNOWN],
  ['#wallis_pi&', BAD_LINK.UNKNOWN],
  ['#wallis_pi&INPUT=1000%0A', BAD_LINK.UNKNOWN],
  ['#wallis_pi&input=12%0A&input=1000%0A', BAD_LINK.REPEATED],
  ['#wallis_pi&alone&alone', BAD_LINK.REPEATED],
  ['#income_search&time=-1&input=5%0A', BAD_LINK.TIME],
  ['#income_search&time=1.5', BAD_LINK.TIME],
  ['#income_search&time=', BAD_LINK.TIME],
  ['#income_search&time=99999999999', BAD_LINK.TIME],
  [`#vowel_ratio&input=${'a'.repeat(LINK_LIMIT)}q%0A`, BAD_LINK.TOO_LONG(LINK_LIMIT)],
];

// The draws differ from load to load; the rest of a fresh page does not.
const drawsAside = (text) => text.replace(/[0-9]{7,8}/g, 'N');

function sameAsPlain(plain, seen) {
  const wrong = [];
  for (const [name, program] of Object.entries(plain.programs)) {
    const other = seen.programs[name];
    if (!other)
      wrong.push(`${name} is missing`);
    else if (drawsAside(other.screen) !== drawsAside(program.screen) || other.line !== program.line || other.kept !== '')
      wrong.push(`${name} shows ${JSON.stringify(other.screen)}, its line ${JSON.stringify(other.line)}`);
  }
  for (const key of ['title', 'header', 'images'])
    if (seen[key] !== plain[key])
      wrong.push(`${key} is ${JSON.stringify(seen[key])}, not ${JSON.stringify(plain[key])}`);
  if (seen.keyboard !== 'body')
    wrong.push(`the keyboard is at ${seen.keyboard}`);
  return wrong;
}

async function hostileLinks(page, url) {
  await fresh(page, url);
  const plain = await shown(page);
  const wrong = [];
  for (const [fragment, reason] of HOSTILE) {
    await fresh(page, `${url}${fragment}`);
    const seen = await shown(page);
    const line = reason === null ? null : badLink(reason);
    const problems = sameAsPlain(plain, seen);
    if (seen.bad !== line)
      problems.unshift(`its line is ${JSON.stringify(seen.bad)}, not ${JSON.stringify(line)}`);
    if (seen.badHasMarkup)
      problems.push('its line holds markup');
    if (problems.length > 0)
      wrong.push(`${fragment.slice(0, 60)}: ${problems.join('; ')}`);
  }
  if (wrong.length > 0)
    throw new Error(wrong.join('\n'));
}

// A run per program as a person types it, each line once the program has
// asked for it: [verb, text], `enter` a line and Enter, `paste` text,
// `shown income` one of income_search's draws and Enter, `type` text left
// in the line, `ctrl-d` the key.
const RUNS = [
  ['income_search', [['enter', 'abc'], ['shown income']]],
  ['top_average', [['enter', 'negyven'], ['enter', '40']]],
  ['digit_count', [['enter', '12'], ['type', '98765']]],
  ['vowel_ratio', [['paste', 'alma\r\nkörte\rszilva\n'], ['enter', 'őszq']]],
  ['wallis_pi', [['enter', '12'], ['enter', '1000']]],
  ['euler_sum', []],
  ['euler_float', [['enter', '9'], ['enter', '15']]],
];

async function act(page, program, [verb, text]) {
  if (verb === 'shown income') {
    const screen = (await shown(page)).programs[program].screen;
    await act(page, program, ['enter', INCOMES.exec(screen)[0].split(' ').pop()]);
  } else if (verb === 'enter') {
    await page.type(text);
    await page.press('Enter');
  } else if (verb === 'paste') {
    await page.paste(text);
  } else if (verb === 'type') {
    await page.type(text);
  } else if (verb === 'ctrl-d') {
    await page.press('Ctrl-D');
  }
}

// Where a link's run has its keyboard: at the line, or at the control
// that runs it again where it has ended.
const linkedKeyboard = (program, state) => `${program} ${state === 'running' ? 'line' : 'again'}`;

async function typeAndMakeLink(page, url, program, actions) {
  await fresh(page, `${url}#${program}`);
  for (const action of actions)
    await act(page, program, action);
  const typed = (await shown(page)).programs[program];
  const hashBefore = await page.evaluate(() => location.hash);
  await page.click(`#${program} .keep button:first-child`);
  const made = await page.evaluate((name) => document.querySelector(`#${name} .kept a`)?.href ?? null, program);
  if (made === null)
    throw new Error(`no link made: ${JSON.stringify((await shown(page)).programs[program].kept)}`);
  if (await page.evaluate(() => location.hash) !== hashBefore)
    throw new Error('making the link changed the page\'s own fragment');
  return { typed, made };
}

// The link of a typed run opened in a new document: the same screen, to
// the byte, the same status, the keyboard where the run left it.
async function linkReplays(page, url, program, actions) {
  const { typed, made } = await typeAndMakeLink(page, url, program, actions);
  if (!made.startsWith(`${url}#${program}&input=`))
    throw new Error(`the link is ${made}`);
  // The link's run reads its clock, not the one of the moment it opens.
  const madeAt = Math.floor(Date.now() / 1000);
  await waitUntil('the next second', () => Math.floor(Date.now() / 1000) > madeAt);
  await fresh(page, made);
  await waitUntil('the link\'s keyboard', async () =>
    (await shown(page)).keyboard === linkedKeyboard(program, typed.state));
  const replayed = (await shown(page)).programs[program];
  for (const key of ['screen', 'line', 'state', 'status'])
    if (replayed[key] !== typed[key])
      throw new Error(`the link's ${key} is ${JSON.stringify(replayed[key])}, typed ${JSON.stringify(typed[key])}`);
}

// Ctrl-D hands over what is typed without a line end, which no link can
// type: the link stops before it, and the page says so.
async function linkStopsAtCtrlD(page, url) {
  const { made } = await typeAndMakeLink(page, url, 'digit_count', [['enter', '12'], ['type', '34'], ['ctrl-d']]);
  const kept = (await shown(page)).programs.digit_count.kept;
  if (!made.includes('&input=12%0A&') || !kept.includes(linkStopsAt('Ctrl-D')))
    throw new Error(`the link is ${made}, and the page says ${JSON.stringify(kept)}`);
}

// A link's lines typed one at each read: the complaint between them, and
// the line the program does not read left, and said to be left. The page
// says once what the program wrote, and none of the lines typed.
async function linesTypedAtEachRead(page, url) {
  await fresh(page, `${url}#wallis_pi&input=12%0A1000%0A5%0A`);
  const announced = () => page.evaluate(() => [...document.querySelectorAll('.announcer')].map((region) =>
    region.textContent).join(''));
  const said = await waitUntil('what the page says of the link', announced);
  const seen = await shown(page);
  const want = `${PROMPTS.wallis_pi} 12\nHibas ertek!\n${PROMPTS.wallis_pi} 1000\nA PI kozelito erteke: 3.140024\n`;
  if (seen.programs.wallis_pi.screen !== want)
    throw new Error(`the screen is ${JSON.stringify(seen.programs.wallis_pi.screen)}`);
  const prompt = PROMPTS.wallis_pi;
  if (said !== `${prompt} Hibas ertek!\n${prompt} A PI kozelito erteke: 3.140024\n${ENDED}0\n${linesLeft(1)}`)
    throw new Error(`the page says ${JSON.stringify(said)}`);
}

// A pasted link in the open page: its program starts again and types.
async function linkPastedIntoTheOpenPage(page, url) {
  await fresh(page, `${url}#wallis_pi`);
  await page.type('77');
  await page.evaluate(() => { location.hash = '#wallis_pi&input=1000%0A'; });
  await waitUntil('the run of the link to end', async () => (await shown(page)).programs.wallis_pi.state === 'ended');
  const screen = (await shown(page)).programs.wallis_pi.screen;
  if (screen !== `${PROMPTS.wallis_pi} 1000\nA PI kozelito erteke: 3.140024\n`)
    throw new Error(`the screen is ${JSON.stringify(screen)}`);
}

// The text of a run to keep: the screen as shown, and once the run has
// ended its status line.
const keptText = (program) => (program.state === 'running' ? program.screen
  : `${program.screen}${program.screen.endsWith('\n') ? '' : '\n'}${program.status}\n`);

// "Másolás", then what it put on the clipboard pasted into a text area.
async function copiedAsShown(page, url, program, actions) {
  await fresh(page, `${url}#${program}`);
  for (const action of actions)
    await act(page, program, action);
  await page.click(`#${program} .keep button:nth-child(2)`);
  await waitUntil('the copy', async () => (await shown(page)).programs[program].kept !== '');
  const seen = (await shown(page)).programs[program];
  if (seen.kept !== COPIED)
    throw new Error(`the page says ${JSON.stringify(seen.kept)}`);
  await page.evaluate(() => {
    const area = document.createElement('textarea');
    area.id = 'pasted';
    document.body.append(area);
    area.focus();
  });
  await page.press('Ctrl-V');
  const pasted = await page.evaluate(() => document.getElementById('pasted').value);
  const want = keptText(seen).replace(/\r\n?/g, '\n');
  if (pasted !== want)
    throw new Error(`pasted ${JSON.stringify(pasted)}, shown ${JSON.stringify(want)}`);
}

// "Mentés": in an engine that saves to a folder of the test's, the file
// itself; elsewhere the text and the name the page hands the download.
async function savedAsShown(page, url, program, actions) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-saved-'));
  try {
    await fresh(page, `${url}#${program}`);
    if (page.engine.can('downloads'))
      await page.downloadTo(folder);
    else
      await page.evaluate(() => {
        window.konzolSaved = [];
        const blobs = new Map();
        const make = URL.createObjectURL;
        URL.createObjectURL = (blob) => {
          const address = make(blob);
          blobs.set(address, blob);
          return address;
        };
        HTMLAnchorElement.prototype.click = function click() {
          blobs.get(this.href).text().then((text) => window.konzolSaved.push({ name: this.download, text }));
        };
      });
    for (const action of actions)
      await act(page, program, action);
    const before = new Date();
    await page.click(`#${program} .keep button:nth-child(3)`);
    const seen = (await shown(page)).programs[program];
    const saved = await waitUntil('the saved file', async () => {
      if (!page.engine.can('downloads'))
        return (await page.evaluate(() => window.konzolSaved))[0] ?? false;
      const [name] = fs.readdirSync(folder).filter((file) => file.endsWith('.txt'));
      return name ? { name, text: fs.readFileSync(path.join(folder, name), 'utf8') } : false;
    });
    const two = (number) => String(number).padStart(2, '0');
    const stamp = `${before.getFullYear()}-${two(before.getMonth() + 1)}-${two(before.getDate())}-${two(before.getHours())}`;
    if (!new RegExp(`^${program}-${stamp}[0-9]{2}\\.txt$`).test(saved.name))
      throw new Error(`saved as ${saved.name}`);
    if (saved.text !== keptText(seen))
      throw new Error(`saved ${JSON.stringify(saved.text)}, shown ${JSON.stringify(keptText(seen))}`);
    if (seen.kept !== savedAs(saved.name))
      throw new Error(`the page says ${JSON.stringify(seen.kept)}`);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

function rowsOf({ engine, server }) {
  const own = (check) => async () => {
    const page = await engine.newPage();
    try {
      await check(page);
      if (page.errors.length > 0)
        throw new Error(`the page logged errors: ${page.errors.join('; ')}`);
    } finally {
      await page.close();
    }
  };
  return [['HTTP', `${server.base}/index.html`], ['file', singleFile]].flatMap(([where, url]) => [
    { name: `hostile links, each told in one line or kept silent (${where})`, run: own((page) => hostileLinks(page, url)) },
    ...RUNS.map(([program, actions]) => ({
      name: `${program}: a typed run's link gives its screen (${where})`,
      run: own((page) => linkReplays(page, url, program, actions)),
    })),
    { name: `a link stops before Ctrl-D (${where})`, run: own((page) => linkStopsAtCtrlD(page, url)) },
    { name: `a link types a line at each read, and tells what is left (${where})`,
      run: own((page) => linesTypedAtEachRead(page, url)) },
    { name: `a link pasted into the open page (${where})`, run: own((page) => linkPastedIntoTheOpenPage(page, url)) },
    ...[['vowel_ratio', [['paste', 'alma\nkörte\n']]], ['wallis_pi', [['enter', '12'], ['enter', '1000']]]].flatMap(
      ([program, actions]) => [
        { name: `${program}: copied as shown (${where})`, run: own((page) => copiedAsShown(page, url, program, actions)) },
        { name: `${program}: saved as shown (${where})`, run: own((page) => savedAsShown(page, url, program, actions)) },
      ]),
  ]);
}

usage(ENGINES.includes(engineName) && siteArgument, `node classroom_test.mjs ${ENGINES.join('|')} SITE_DIR`);
await runRows({
  test: `the classroom test in ${engineName}`,
  unavailable: async () => lacking(`the classroom test in ${engineName}`, missingFor(engineName)) ??
                           driversMissing(),
  async start(atEnd) {
    const server = await serve(site, '/dev/null');
    atEnd(() => server.close());
    const engine = await launch(engineName);
    atEnd(() => engine.close());
    console.log(`engine: ${await engine.version()}`);
    return { engine, server };
  },
  rows: rowsOf,
  play: (shared, row) => row.run(),
});
