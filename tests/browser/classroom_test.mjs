// The page in a classroom, in a real engine (engines.mjs), over HTTP and
// from the single file: links read strictly, a bad one told in one line
// and the page otherwise as without it; a run typed by a person, its link
// made with "Hivatkozás" and opened, the same screen byte for byte, for
// each program; a link's lines typed one at each read; the screen copied
// (checked by pasting it back) and saved, the same text; one program alone
// in a course page's frame; each program's source, as in SOURCE_DIR.
//   node classroom_test.mjs ENGINE SITE_DIR SOURCE_DIR
// Without the engine it skips (status 77), naming the package; with
// CI=true it fails instead (row_runner.mjs).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { axeFinds } from './axe.mjs';
import {
  enginesFor, everyProgramStarted, inPage, launch, missingFor, pastedText,
} from './engines.mjs';
import { finishedFile, savedNameFits } from './files.mjs';
import { driversMissing, lacking } from './installed.mjs';
import { runRows, usage } from './row_runner.mjs';
import { serve } from './site_server.mjs';
import { MOMENTS, pause, waitUntil } from './waits.mjs';
import {
  BAD_LINK, BY_HAND, COPIED, ENDED, INCOMES, PROMPTS, badLink, linesLeft, linkStopsAt, linkTooLong, savedAs,
} from './words.mjs';

const [engineName, siteArgument, sourceArgument] = process.argv.slice(2);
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

// time= alone sets the clock: two openings a second apart draw the same.
async function sameDrawsAtTheSameTime(page, url) {
  const draws = [];
  for (let opening = 0; opening < 2; opening++) {
    const second = Math.floor(Date.now() / 1000);
    await waitUntil('the next second', () => Math.floor(Date.now() / 1000) > second);
    await fresh(page, `${url}#income_search&time=1800000000`);
    draws.push(INCOMES.exec((await shown(page)).programs.income_search.screen)?.[0]);
  }
  if (!draws[0] || draws[0] !== draws[1])
    throw new Error(`drawn ${JSON.stringify(draws)}`);
}

// A run longer than any link: the page says so and makes none.
async function noLinkPastTheLimit(page, url) {
  await fresh(page, `${url}#vowel_ratio`);
  await page.paste(`${'alma '.repeat(LINK_LIMIT / 5)}\n`);
  await page.click('#vowel_ratio .keep button:first-child');
  const kept = (await shown(page)).programs.vowel_ratio.kept;
  if (kept !== linkTooLong(LINK_LIMIT))
    throw new Error(`the page says ${JSON.stringify(kept)}`);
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
  await checkPasted(page, program);
}

// What "Másolás" put on the clipboard, pasted into a text area of the
// test's, is the screen as shown.
async function checkPasted(page, program) {
  const seen = (await shown(page)).programs[program];
  if (seen.kept !== COPIED)
    throw new Error(`the page says ${JSON.stringify(seen.kept)}`);
  const pasted = await pastedText(page);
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
    const saved = await waitUntil('the saved file, whole', async () => {
      if (!page.engine.can('downloads'))
        return (await page.evaluate(() => window.konzolSaved))[0] ?? false;
      return finishedFile(folder, page.finishedDownloads);
    });
    const after = new Date();
    if (!savedNameFits(saved.name, program, before, after))
      throw new Error(`saved as ${saved.name}, not as made between ${before} and ${after}`);
    if (saved.text !== keptText(seen))
      throw new Error(`saved ${JSON.stringify(saved.text)}, shown ${JSON.stringify(keptText(seen))}`);
    if (seen.kept !== savedAs(saved.name))
      throw new Error(`the page says ${JSON.stringify(seen.kept)}`);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// What a text area the page shows for a copy by hand holds, and whether
// it has the keyboard with all of its text selected; null where none.
const byHandShown = (page) => page.evaluate(() => {
  const area = document.querySelector('.kept textarea');
  return area && { text: area.value, selected: document.activeElement === area && area.selectionStart === 0
                   && area.selectionEnd === area.value.length };
});

async function checkByHand(page, program, what) {
  const seen = (await shown(page)).programs[program];
  const area = await byHandShown(page);
  if (!area || !area.selected || area.text !== keptText(seen) || !seen.kept.startsWith(BY_HAND))
    throw new Error(`${what}: the page shows ${JSON.stringify(area)} and says ${JSON.stringify(seen.kept)}`);
}

// Plain HTTP from a host that is not this machine has no clipboard: the
// screen is shown to be copied by hand.
async function copiedByHandWithoutAClipboard(page, base) {
  await fresh(page, `${base}/index.html#wallis_pi`);
  await act(page, 'wallis_pi', ['enter', '12']);
  await page.click('#wallis_pi .keep button:nth-child(2)');
  await waitUntil('the text to copy by hand', () => byHandShown(page));
  await checkByHand(page, 'wallis_pi', 'a copy without a clipboard');
}

// The frames of a course page of another origin, each holding wallis_pi
// alone, 320 px wide: the site, which may copy and download, and the
// single file with scripts alone, whose origin is null.
const FRAMES = {
  site: (base) => ({ src: `${base}/index.html#wallis_pi&alone`,
                     sandbox: 'allow-scripts allow-same-origin allow-downloads', allow: 'clipboard-write' }),
  'single file': (base) => ({ src: `${base}/konzol-programok.html#wallis_pi&alone`, sandbox: 'allow-scripts' }),
};
const FRAME_TITLE = 'wallis_pi, konzolprogram';

function writeCoursePages(folder, base) {
  for (const [name, frame] of Object.entries(FRAMES)) {
    const { src, sandbox, allow } = frame(base);
    fs.writeFileSync(path.join(folder, `${name.replace(' ', '-')}.html`), [
      '<!doctype html><html lang="hu"><head><meta charset="utf-8"><title>Egy kurzus oldala</title>',
      '<link rel="icon" href="data:,"></head>',
      '<body><h1>Egy kurzus oldala</h1><p>A feladat:</p>',
      `<iframe title="${FRAME_TITLE}" src="${src}" sandbox="${sandbox}"${allow ? ` allow="${allow}"` : ''}`,
      ' style="width: 320px; height: 480px; border: 1px solid"></iframe></body></html>', ''].join('\n'));
  }
}

// What the alone form shows in its frame.
const aloneForm = (page) => page.evaluate(() => {
  const root = document.documentElement;
  return {
    sections: [...document.querySelectorAll('section.program')].map((section) => section.id),
    headings: [...document.querySelectorAll('h1, h2, h3')].map((heading) => `${heading.tagName} ${heading.textContent}`),
    started: document.querySelector('pre')?.textContent.length > 0,
    keyboard: document.activeElement === document.body ? 'body' : document.activeElement.className,
    said: [...document.querySelectorAll('.announcer')].map((region) => region.textContent).join(''),
    sideways: root.scrollWidth > root.clientWidth,
    downwards: root.scrollHeight > root.clientHeight,
  };
});

// One program alone in a course page's frame: its one heading, no other
// program fetched, the keyboard not taken and nothing said at load, the
// frame filled; then a click, typing, Ctrl-C, a new run, and the run kept:
// copied, saved, or, where the frame refuses, shown to copy by hand.
async function aloneInAFrame(page, coursePage, where, sent) {
  await page.open('about:blank');
  sent.length = 0;
  await page.open(coursePage);
  const title = await page.evaluate(() => document.querySelector('iframe').title);
  const frame = await page.frame('iframe');
  await waitUntil('wallis_pi to start in the frame', async () => (await aloneForm(frame)).started);
  await pause(MOMENTS.OTHER_MAY_COME);
  const atLoad = await aloneForm(frame);
  const outside = await page.evaluate(() => document.activeElement.tagName);
  const problems = [];
  if (title !== FRAME_TITLE)
    problems.push(`the frame is named ${JSON.stringify(title)}`);
  if (atLoad.sections.join() !== 'wallis_pi' || atLoad.headings.join() !== 'H1 wallis_pi')
    problems.push(`it shows ${atLoad.sections.join(', ')} under ${atLoad.headings.join(', ')}`);
  if (atLoad.keyboard !== 'body' || outside !== 'BODY' || atLoad.said !== '')
    problems.push(`at load the keyboard is at ${atLoad.keyboard} (outside: ${outside}), and it says ${JSON.stringify(atLoad.said)}`);
  if (atLoad.sideways || atLoad.downwards)
    problems.push(`the form scrolls ${atLoad.sideways ? 'sideways' : 'downwards'} in its frame`);
  const modules = sent.filter((name) => name.endsWith('.wasm'));
  if (where === 'site' && modules.join() !== '/konzol.wasm')
    problems.push(`it fetched ${modules.join(', ')}`);
  if (problems.length > 0)
    throw new Error(problems.join('\n'));
  await axeFinds(frame, `alone in the ${where}'s frame at load`);

  await frame.click('.screen');
  if ((await aloneForm(frame)).keyboard !== 'line')
    throw new Error('a click does not give the line the keyboard');
  await act(frame, 'wallis_pi', ['enter', '12']);
  await frame.click('.keys button:nth-child(2)');
  await waitUntil('the run to end on Ctrl-C', async () => (await shown(frame)).programs.wallis_pi.state === 'ended');
  await frame.click('button.again');
  await waitUntil('the new run at its line', async () => (await aloneForm(frame)).keyboard === 'line');
  await act(frame, 'wallis_pi', ['enter', '1000']);
  await waitUntil('the end of the new run', async () => (await shown(frame)).programs.wallis_pi.state === 'ended');

  await frame.click('.keep button:nth-child(1)');
  const made = await frame.evaluate(() => document.querySelector('.kept a')?.href ?? '');
  if (!made.includes('#wallis_pi&input=1000%0A&time=') || !made.endsWith('&alone'))
    throw new Error(`the run's link is ${JSON.stringify(made)}`);
  await frame.click('.keep button:nth-child(2)');
  await waitUntil('the copy', async () => {
    const kept = (await shown(frame)).programs.wallis_pi.kept;
    return kept === COPIED || kept.startsWith(BY_HAND);
  });
  if (where === 'site' || (await shown(frame)).programs.wallis_pi.kept === COPIED)
    await checkPasted(frame, 'wallis_pi');
  else
    await checkByHand(frame, 'wallis_pi', 'a copy in a frame without the clipboard');
  // Where the engine refuses the clipboard, it logs that itself.
  page.errors = page.errors.filter((error) => !/Permissions policy violation: The Clipboard API/.test(error));
  if (where === 'single file') {
    await frame.click('.keep button:nth-child(3)');
    await checkByHand(frame, 'wallis_pi', 'a download in a frame of origin null');
  }
  // With everything open, the form still fits its frame, and axe finds nothing.
  await frame.click('details.source > summary');
  await waitUntil('the source view in the frame', () => frame.evaluate(() => {
    document.querySelectorAll('details.source details').forEach((inner) => { inner.open = true; });
    return document.querySelector('.source figure') !== null;
  }));
  if ((await aloneForm(frame)).sideways)
    throw new Error('with everything open, the form scrolls sideways in its frame');
  await axeFinds(frame, `alone in the ${where}'s frame with everything open`);
}

// Each program's source view, opened with its disclosures: its own file
// first, then those of common/, each the file in the source tree to the
// byte, a line to a numbered line, its tokens set apart. The site fetches
// them only once the view is opened. wallis_pi's file, selected and
// copied, is the file, without its line numbers.
async function sourcesAsInTheTree(page, url, sent) {
  await fresh(page, url);
  const fetchedSources = () => sent.filter((name) => name.startsWith('/source/'));
  if (fetchedSources().length > 0)
    throw new Error(`sources fetched before any view opened: ${fetchedSources().join(', ')}`);
  const wrong = [];
  for (const program of Object.keys(PROMPTS).concat('euler_sum')) {
    await page.click(`#${program} details.source > summary`);
    await waitUntil(`${program}'s source`, () => page.evaluate((name) =>
      document.querySelector(`#${name} .source figure`) !== null, program));
    const views = await page.evaluate((name) => {
      const view = document.querySelector(`#${name} .source`);
      for (const inner of view.querySelectorAll('details'))
        inner.open = true;
      return [...view.querySelectorAll('pre.code')].map((code) => ({
        file: code.previousElementSibling.textContent,
        text: code.textContent,
        lines: code.querySelectorAll('.code-line').length,
        kinds: [...new Set([...code.querySelectorAll('[class^="token-"]')].map((token) => token.className))],
        numbered: getComputedStyle(code.querySelector('.code-line'), '::before').content !== 'none',
      }));
    }, program);
    if (views[0]?.file !== `${program}.cpp`)
      wrong.push(`${program}: its view begins with ${views[0]?.file}`);
    for (const view of views) {
      const inTree = path.join(path.resolve(sourceArgument), view.file === `${program}.cpp` ? program : 'common', view.file);
      const text = fs.readFileSync(inTree, 'utf8');
      if (view.text !== text)
        wrong.push(`${program}: ${view.file} differs from ${inTree}`);
      if (view.lines !== text.replace(/\n$/, '').split('\n').length || !view.numbered)
        wrong.push(`${program}: ${view.file} has ${view.lines} numbered lines`);
      if (!['token-keyword', 'token-preprocessor', 'token-comment'].every((kind) => view.kinds.includes(kind)))
        wrong.push(`${program}: ${view.file} sets apart only ${view.kinds.join(', ')}`);
    }
  }
  if (wrong.length > 0)
    throw new Error(wrong.join('\n'));
  await page.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('#wallis_pi .source pre.code'));
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
  });
  await page.press('Ctrl-C');
  const pasted = await pastedText(page);
  if (pasted.trimEnd() !== fs.readFileSync(path.join(path.resolve(sourceArgument), 'wallis_pi', 'wallis_pi.cpp'), 'utf8').trimEnd())
    throw new Error(`wallis_pi.cpp copied as ${JSON.stringify(pasted.slice(0, 80))}…`);
}

function rowsOf({ engine, server, sent, course, insecure }) {
  const own = (check) => () => inPage(engine, check);
  return [['HTTP', `${server.base}/index.html`], ['file', singleFile]].flatMap(([where, url]) => [
    { name: `hostile links, each told in one line or kept silent (${where})`, run: own((page) => hostileLinks(page, url)) },
    ...RUNS.map(([program, actions]) => ({
      name: `${program}: a typed run's link gives its screen (${where})`,
      run: own((page) => linkReplays(page, url, program, actions)),
    })),
    { name: `a link stops before Ctrl-D (${where})`, run: own((page) => linkStopsAtCtrlD(page, url)) },
    { name: `no link past the limit (${where})`, run: own((page) => noLinkPastTheLimit(page, url)) },
    { name: `time= alone sets the clock (${where})`, run: own((page) => sameDrawsAtTheSameTime(page, url)) },
    { name: `a link types a line at each read, and tells what is left (${where})`,
      run: own((page) => linesTypedAtEachRead(page, url)) },
    { name: `a link pasted into the open page (${where})`, run: own((page) => linkPastedIntoTheOpenPage(page, url)) },
    ...[['vowel_ratio', [['paste', 'alma\nkörte\n']]], ['wallis_pi', [['enter', '12'], ['enter', '1000']]]].flatMap(
      ([program, actions]) => [
        { name: `${program}: copied as shown (${where})`, run: own((page) => copiedAsShown(page, url, program, actions)) },
        { name: `${program}: saved as shown (${where})`, run: own((page) => savedAsShown(page, url, program, actions)) },
      ]),
  ]).concat([
    ...[['HTTP', `${server.base}/index.html`], ['file', singleFile]].map(([where, url]) => ({
      name: `each program's source, as in the tree (${where})`,
      run: own((page) => {
        sent.length = 0;
        return sourcesAsInTheTree(page, url, where === 'HTTP' ? sent : []);
      }),
    })),
    { name: 'plain HTTP from another host: the copy by hand',
      run: own((page) => copiedByHandWithoutAClipboard(page, insecure.base)) },
    ...Object.keys(FRAMES).map((where) => ({
      name: `alone in a course page's frame of another origin (${where})`,
      run: own((page) => aloneInAFrame(page, `${course.base}/${where.replace(' ', '-')}.html`, where, sent)),
    })),
  ]);
}

// An address of this machine's other than its loopback.
function outwardAddress() {
  const found = Object.values(os.networkInterfaces()).flat().find((one) => one.family === 'IPv4' && !one.internal);
  if (!found)
    throw new Error('this machine has no address but its loopback, which every engine takes for a secure one');
  return found.address;
}

usage(enginesFor('classroom').includes(engineName) && siteArgument && sourceArgument,
      `node classroom_test.mjs ${enginesFor('classroom').join('|')} SITE_DIR SOURCE_DIR`);
await runRows({
  test: `the classroom test in ${engineName}`,
  unavailable: async () => lacking(`the classroom test in ${engineName}`, missingFor(engineName)) ??
                           driversMissing(),
  async start(atEnd) {
    const sent = [];
    const server = await serve(site, '/dev/null', (body, name) => sent.push(name));
    atEnd(() => server.close());
    const insecure = await serve(site, '/dev/null', undefined, outwardAddress());
    atEnd(() => insecure.close());
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-course-'));
    atEnd(() => fs.rmSync(folder, { recursive: true, force: true }));
    writeCoursePages(folder, server.base);
    // Another port: another origin.
    const course = await serve(folder, '/dev/null');
    atEnd(() => course.close());
    const engine = await launch(engineName);
    atEnd(() => engine.close());
    console.log(`engine: ${await engine.version()}`);
    return { engine, server, sent, course, insecure };
  },
  rows: rowsOf,
  play: (shared, row) => row.run(),
});
