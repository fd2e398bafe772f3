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
import { enginesFor, inPage, launch, missingFor } from './engines.mjs';
import { driversMissing, lacking } from './installed.mjs';
import { PageModel } from './page_model.mjs';
import { runRows, usage } from './row_runner.mjs';
import { finishedFile, savedNameFits } from './saved_files.mjs';
import { serve } from './site_server.mjs';
import {
  BAD_LINK, BY_HAND, COPIED, ENDED, INCOMES, PROMPTS, badLink, linesLeft, linkStopsAt, linkTooLong, savedAs,
} from './words.mjs';

const [engineName, siteArgument, sourceArgument] = process.argv.slice(2);
const site = path.resolve(siteArgument ?? '');
const singleFile = pathToFileURL(path.join(site, 'konzol-programok.html')).href;
const { LINK_LIMIT } = await import(pathToFileURL(path.join(site, 'link.mjs')));

// A new document, though only the part after # differs, once every
// program has started; resolves to what it shows then.
async function fresh(model, url) {
  await model.page.open('about:blank');
  await model.page.open(url);
  return model.everyProgramStarted();
}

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
    else if (drawsAside(other.text) !== drawsAside(program.text) || other.line !== program.line || other.kept !== '')
      wrong.push(`${name} shows ${JSON.stringify(other.text)}, its line ${JSON.stringify(other.line)}`);
  }
  for (const key of ['title', 'header', 'images'])
    if (seen[key] !== plain[key])
      wrong.push(`${key} is ${JSON.stringify(seen[key])}, not ${JSON.stringify(plain[key])}`);
  if (seen.keyboard !== 'body')
    wrong.push(`the keyboard is at ${seen.keyboard}`);
  return wrong;
}

async function hostileLinks(model, url) {
  const plain = await fresh(model, url);
  const wrong = [];
  for (const [fragment, reason] of HOSTILE) {
    const seen = await fresh(model, `${url}${fragment}`);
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
// asked for it, in the page model's steps.
const RUNS = [
  ['income_search', [{ line: 'abc' }, { shownIncome: true }]],
  ['top_average', [{ line: 'negyven' }, { line: '40' }]],
  ['digit_count', [{ line: '12' }, { type: '98765' }]],
  ['vowel_ratio', [{ paste: 'alma\r\nkörte\rszilva\n' }, { line: 'őszq' }]],
  ['wallis_pi', [{ line: '12' }, { line: '1000' }]],
  ['euler_sum', []],
  ['euler_float', [{ line: '9' }, { line: '15' }]],
];

// Where a link's run has its keyboard: at the line, or at the control
// that runs it again where it has ended.
const linkedKeyboard = (program, state) => `${program} ${state === 'running' ? 'line' : 'again'}`;

async function typeAndMakeLink(model, url, program, steps) {
  await fresh(model, `${url}#${program}`);
  await model.actAll(steps);
  const typed = await model.section(program);
  const hashBefore = (await model.read()).hash;
  await model.act({ click: `#${program} .keep button:first-child` });
  const after = await model.read();
  const made = after.programs[program].link;
  if (made === null)
    throw new Error(`no link made: ${JSON.stringify(after.programs[program].kept)}`);
  if (after.hash !== hashBefore)
    throw new Error('making the link changed the page\'s own fragment');
  return { typed, made, kept: after.programs[program].kept };
}

// The link of a typed run opened in a new document: the same screen, to
// the byte, the same status, the keyboard where the run left it.
async function linkReplays(model, url, program, steps) {
  const { typed, made } = await typeAndMakeLink(model, url, program, steps);
  if (!made.startsWith(`${url}#${program}&input=`))
    throw new Error(`the link is ${made}`);
  // The link's run reads its clock, not the one of the moment it opens.
  await nextSecond(model);
  await fresh(model, made);
  const replayed = (await model.expectEventually('the link\'s keyboard', () => model.read(), (state) =>
    state.keyboard === linkedKeyboard(program, typed.state))).programs[program];
  for (const key of ['text', 'line', 'state', 'statusLine'])
    if (replayed[key] !== typed[key])
      throw new Error(`the link's ${key} is ${JSON.stringify(replayed[key])}, typed ${JSON.stringify(typed[key])}`);
}

// Ctrl-D hands over what is typed without a line end, which no link can
// type: the link stops before it, and the page says so.
async function linkStopsAtCtrlD(model, url) {
  const { made, kept } = await typeAndMakeLink(model, url, 'digit_count', [{ line: '12' }, { type: '34' }, { key: 'Ctrl-D' }]);
  if (!made.includes('&input=12%0A&') || !kept.includes(linkStopsAt('Ctrl-D')))
    throw new Error(`the link is ${made}, and the page says ${JSON.stringify(kept)}`);
}

// time= alone sets the clock: two openings a second apart draw the same.
// Until the clock's next second.
function nextSecond(model) {
  const second = Math.floor(Date.now() / 1000);
  return model.expectEventually('the next second', () => Math.floor(Date.now() / 1000), (now) => now > second);
}

async function sameDrawsAtTheSameTime(model, url) {
  const draws = [];
  for (let opening = 0; opening < 2; opening++) {
    await nextSecond(model);
    const seen = await fresh(model, `${url}#income_search&time=1800000000`);
    draws.push(INCOMES.exec(seen.programs.income_search.text)?.[0]);
  }
  if (!draws[0] || draws[0] !== draws[1])
    throw new Error(`drawn ${JSON.stringify(draws)}`);
}

// A run longer than any link: the page says so and makes none.
async function noLinkPastTheLimit(model, url) {
  await fresh(model, `${url}#vowel_ratio`);
  await model.actAll([{ paste: `${'alma '.repeat(LINK_LIMIT / 5)}\n` }, { click: '#vowel_ratio .keep button:first-child' }]);
  const { kept } = await model.section('vowel_ratio');
  if (kept !== linkTooLong(LINK_LIMIT))
    throw new Error(`the page says ${JSON.stringify(kept)}`);
}

// A link's lines typed one at each read: the complaint between them, and
// the line the program does not read left, and said to be left. The page
// says once what the program wrote, and none of the lines typed.
async function linesTypedAtEachRead(model, url) {
  await fresh(model, `${url}#wallis_pi&input=12%0A1000%0A5%0A`);
  const seen = await model.expectEventually('what the page says of the link', () => model.read(), (state) => state.said !== '');
  const { said } = seen;
  const want = `${PROMPTS.wallis_pi} 12\nHibas ertek!\n${PROMPTS.wallis_pi} 1000\nA PI kozelito erteke: 3.140024\n`;
  if (seen.programs.wallis_pi.text !== want)
    throw new Error(`the screen is ${JSON.stringify(seen.programs.wallis_pi.text)}`);
  const prompt = PROMPTS.wallis_pi;
  if (said !== `${prompt} Hibas ertek!\n${prompt} A PI kozelito erteke: 3.140024\n${ENDED}0\n${linesLeft(1)}`)
    throw new Error(`the page says ${JSON.stringify(said)}`);
}

// A pasted link in the open page: its program starts again and types.
async function linkPastedIntoTheOpenPage(model, url) {
  await fresh(model, `${url}#wallis_pi`);
  await model.act({ type: '77' });
  await model.page.evaluate(() => { location.hash = '#wallis_pi&input=1000%0A'; });
  const { text: screen } = await model.untilSection('the run of the link to end', (state) => state.state === 'ended',
                                                    undefined, 'wallis_pi');
  if (screen !== `${PROMPTS.wallis_pi} 1000\nA PI kozelito erteke: 3.140024\n`)
    throw new Error(`the screen is ${JSON.stringify(screen)}`);
}

// The text of a run to keep: the screen as shown, and once the run has
// ended its status line.
const keptText = (program) => (program.state === 'running' ? program.text
  : `${program.text}${program.text.endsWith('\n') ? '' : '\n'}${program.statusLine}\n`);

// "Másolás", then what it put on the clipboard pasted into a text area.
async function copiedAsShown(model, url, program, steps) {
  await fresh(model, `${url}#${program}`);
  await model.actAll([...steps, { click: `#${program} .keep button:nth-child(2)` }]);
  await model.untilSection('the copy', (state) => state.kept !== '', undefined, program);
  await checkPasted(model, program);
}

// What "Másolás" put on the clipboard, pasted into a text area of the
// test's, is the screen as shown.
async function checkPasted(model, program) {
  const seen = await model.section(program);
  if (seen.kept !== COPIED)
    throw new Error(`the page says ${JSON.stringify(seen.kept)}`);
  const pasted = await model.pastedText();
  const want = keptText(seen).replace(/\r\n?/g, '\n');
  if (pasted !== want)
    throw new Error(`pasted ${JSON.stringify(pasted)}, shown ${JSON.stringify(want)}`);
}

// "Mentés": in an engine that saves to a folder of the test's, the file
// itself; elsewhere the text and the name the page hands the download.
async function savedAsShown(model, url, program, steps) {
  const { page } = model;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-saved-'));
  try {
    await fresh(model, `${url}#${program}`);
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
    await model.actAll(steps);
    const before = new Date();
    await model.act({ click: `#${program} .keep button:nth-child(3)` });
    const seen = await model.section(program);
    const saved = await model.expectEventually('the saved file, whole', async () => {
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

// The text area the page shows for a copy by hand must hold the text to
// keep, all of it selected, with the keyboard.
async function checkByHand(model, program, what) {
  const seen = await model.section(program);
  const area = seen.byHand;
  if (!area || !area.selected || area.text !== keptText(seen) || !seen.kept.startsWith(BY_HAND))
    throw new Error(`${what}: the page shows ${JSON.stringify(area)} and says ${JSON.stringify(seen.kept)}`);
}

// Plain HTTP from a host that is not this machine has no clipboard: the
// screen is shown to be copied by hand.
async function copiedByHandWithoutAClipboard(model, base) {
  await fresh(model, `${base}/index.html#wallis_pi`);
  await model.actAll([{ line: '12' }, { click: '#wallis_pi .keep button:nth-child(2)' }]);
  await model.untilSection('the text to copy by hand', (state) => state.byHand !== null, undefined, 'wallis_pi');
  await checkByHand(model, 'wallis_pi', 'a copy without a clipboard');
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

// One program alone in a course page's frame: its one heading, no other
// program fetched, the keyboard not taken and nothing said at load, the
// frame filled; then a click, typing, Ctrl-C, a new run, and the run kept:
// copied, saved, or, where the frame refuses, shown to copy by hand.
async function aloneInAFrame(model, coursePage, where, server) {
  const { page } = model;
  await page.open('about:blank');
  const log = server.log();
  let atLoad;
  let title;
  let frame;
  let outside;
  try {
    await page.open(coursePage);
    title = await page.evaluate(() => document.querySelector('iframe').title);
    frame = new PageModel(await page.frame('iframe'), { program: 'wallis_pi' });
    atLoad = await frame.expectEventually('wallis_pi to start in the frame', () => frame.read(), (state) => state.started);
    // What comes later must be the first to be said and to take the keyboard.
    await frame.markAnnouncements();
    await frame.markFocus();
    outside = (await model.read()).keyboardTag;
  } finally {
    log.stop();
  }
  const problems = [];
  if (title !== FRAME_TITLE)
    problems.push(`the frame is named ${JSON.stringify(title)}`);
  if (atLoad.sections.join() !== 'wallis_pi' || atLoad.headings.join() !== 'H1 wallis_pi')
    problems.push(`it shows ${atLoad.sections.join(', ')} under ${atLoad.headings.join(', ')}`);
  if (atLoad.keyboard !== 'body' || outside !== 'BODY' || atLoad.said !== '')
    problems.push(`at load the keyboard is at ${atLoad.keyboard} (outside: ${outside}), and it says ${JSON.stringify(atLoad.said)}`);
  if (atLoad.sideways || atLoad.downwards)
    problems.push(`the form scrolls ${atLoad.sideways ? 'sideways' : 'downwards'} in its frame`);
  const modules = log.sent.map(({ name }) => name).filter((name) => name.endsWith('.wasm'));
  if (where === 'site' && modules.join() !== '/konzol.wasm')
    problems.push(`it fetched ${modules.join(', ')}`);
  if (problems.length > 0)
    throw new Error(problems.join('\n'));
  await axeFinds(frame.page, `alone in the ${where}'s frame at load`);

  // The click is the first to give the keyboard, and the complaint at 12 the
  // first thing said: nothing was said at load, however late.
  await frame.act({ click: '.screen' });
  const clicked = await frame.read();
  if (clicked.keyboard !== 'wallis_pi line' || clicked.focusedSince.join() !== 'wallis_pi line')
    throw new Error(`a click gives the keyboard to ${clicked.keyboard}, after ${clicked.focusedSince.join(', ')}`);
  await frame.act({ line: '12' });
  const complaint = `Hibas ertek! ${PROMPTS.wallis_pi}`;
  const collapsed = (state) => state.announcedSince.join(' ').replace(/\s+/g, ' ').trim();
  const said = collapsed(await frame.expectEventually('the complaint said', () => frame.read(), (state) =>
    collapsed(state).includes('Hibas ertek!')));
  if (said !== complaint)
    throw new Error(`said since the load: ${JSON.stringify(said)}, not ${JSON.stringify(complaint)} alone`);
  await frame.act({ click: '.keys button:nth-child(2)' });
  await frame.untilSection('the run to end on Ctrl-C', (state) => state.state === 'ended');
  await frame.act({ click: 'button.again' });
  await frame.untilAtTheLine();
  await frame.act({ line: '1000' });
  await frame.untilSection('the end of the new run', (state) => state.state === 'ended');

  await frame.act({ click: '.keep button:nth-child(1)' });
  const made = (await frame.section()).link ?? '';
  if (!made.includes('#wallis_pi&input=1000%0A&time=') || !made.endsWith('&alone'))
    throw new Error(`the run's link is ${JSON.stringify(made)}`);
  await frame.act({ click: '.keep button:nth-child(2)' });
  const copied = await frame.untilSection('the copy', (state) => state.kept === COPIED || state.kept.startsWith(BY_HAND));
  if (where === 'site' || copied.kept === COPIED)
    await checkPasted(frame, 'wallis_pi');
  else
    await checkByHand(frame, 'wallis_pi', 'a copy in a frame without the clipboard');
  // Where the engine refuses the clipboard, it logs that itself: errors
  // of that kind, the engine's own, are none of the page's.
  page.allowErrors('engine');
  if (where === 'single file') {
    await frame.act({ click: '.keep button:nth-child(3)' });
    await checkByHand(frame, 'wallis_pi', 'a download in a frame of origin null');
  }
  // With everything open, the form still fits its frame, and axe finds nothing.
  await frame.act({ click: 'details.source > summary' });
  await frame.expectEventually('the source view in the frame', () => frame.page.evaluate(() => {
    document.querySelectorAll('details.source details').forEach((inner) => { inner.open = true; });
    return document.querySelector('.source figure') !== null;
  }));
  if ((await frame.read()).sideways)
    throw new Error('with everything open, the form scrolls sideways in its frame');
  await axeFinds(frame.page, `alone in the ${where}'s frame with everything open`);
}

// Each program's source view, opened with its disclosures: its own file
// first, then those of common/, each the file in the source tree to the
// byte, a line to a numbered line, its tokens set apart. The site fetches
// them only once the view is opened. wallis_pi's file, selected and
// copied, is the file, without its line numbers.
async function sourcesAsInTheTree(model, url, log) {
  const { page } = model;
  await fresh(model, url);
  const fetchedSources = () => (log?.sent ?? []).map(({ name }) => name).filter((name) => name.startsWith('/source/'));
  if (fetchedSources().length > 0)
    throw new Error(`sources fetched before any view opened: ${fetchedSources().join(', ')}`);
  const wrong = [];
  for (const program of Object.keys(PROMPTS).concat('euler_sum')) {
    await model.act({ click: `#${program} details.source > summary` });
    await model.expectEventually(`${program}'s source`, () => page.evaluate((name) =>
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
  await model.act({ key: 'Ctrl-C' });
  const pasted = await model.pastedText();
  if (pasted.trimEnd() !== fs.readFileSync(path.join(path.resolve(sourceArgument), 'wallis_pi', 'wallis_pi.cpp'), 'utf8').trimEnd())
    throw new Error(`wallis_pi.cpp copied as ${JSON.stringify(pasted.slice(0, 80))}…`);
}

// Each check by the name its rows give, in a page of its own, given the
// page's model, what the rows share and the row.
const CHECKS = {
  hostileLinks: (model, shared, { url }) => hostileLinks(model, url),
  linkReplays: (model, shared, { url, program, steps }) => linkReplays(model, url, program, steps),
  linkStopsAtCtrlD: (model, shared, { url }) => linkStopsAtCtrlD(model, url),
  noLinkPastTheLimit: (model, shared, { url }) => noLinkPastTheLimit(model, url),
  sameDrawsAtTheSameTime: (model, shared, { url }) => sameDrawsAtTheSameTime(model, url),
  linesTypedAtEachRead: (model, shared, { url }) => linesTypedAtEachRead(model, url),
  linkPastedIntoTheOpenPage: (model, shared, { url }) => linkPastedIntoTheOpenPage(model, url),
  copiedAsShown: (model, shared, { url, program, steps }) => copiedAsShown(model, url, program, steps),
  savedAsShown: (model, shared, { url, program, steps }) => savedAsShown(model, url, program, steps),
  // Over HTTP, what the server sent while the row played, in a log of the row's own.
  async sourcesAsInTheTree(model, { server }, { url, where }) {
    const log = where === 'HTTP' ? server.log() : null;
    try {
      await sourcesAsInTheTree(model, url, log);
    } finally {
      log?.stop();
    }
  },
  copiedByHandWithoutAClipboard: (model, { insecure }) => copiedByHandWithoutAClipboard(model, insecure.base),
  aloneInAFrame: (model, { server, course }, { where }) =>
    aloneInAFrame(model, `${course.base}/${where.replace(' ', '-')}.html`, where, server),
};

// The rows, each its name, its check, and what the check takes. A url is
// given as the row is played: the site's depends on the server's port.
function rowsOf() {
  return ['HTTP', 'file'].flatMap((where) => [
    { name: `hostile links, each told in one line or kept silent (${where})`, check: 'hostileLinks', where },
    ...RUNS.map(([program, steps]) => ({
      name: `${program}: a typed run's link gives its screen (${where})`, check: 'linkReplays', where, program, steps,
    })),
    { name: `a link stops before Ctrl-D (${where})`, check: 'linkStopsAtCtrlD', where },
    { name: `no link past the limit (${where})`, check: 'noLinkPastTheLimit', where },
    { name: `time= alone sets the clock (${where})`, check: 'sameDrawsAtTheSameTime', where },
    { name: `a link types a line at each read, and tells what is left (${where})`, check: 'linesTypedAtEachRead', where },
    { name: `a link pasted into the open page (${where})`, check: 'linkPastedIntoTheOpenPage', where },
    ...[['vowel_ratio', [{ paste: 'alma\nkörte\n' }]], ['wallis_pi', [{ line: '12' }, { line: '1000' }]]].flatMap(
      ([program, steps]) => [
        { name: `${program}: copied as shown (${where})`, check: 'copiedAsShown', where, program, steps },
        { name: `${program}: saved as shown (${where})`, check: 'savedAsShown', where, program, steps },
      ]),
  ]).concat([
    ...['HTTP', 'file'].map((where) => ({ name: `each program's source, as in the tree (${where})`,
                                          check: 'sourcesAsInTheTree', where })),
    { name: 'plain HTTP from another host: the copy by hand', check: 'copiedByHandWithoutAClipboard' },
    ...Object.keys(FRAMES).map((where) => ({
      name: `alone in a course page's frame of another origin (${where})`, check: 'aloneInAFrame', where,
    })),
  ]);
}

function play(shared, row) {
  const check = CHECKS[row.check];
  if (!check)
    throw new Error(`no check ${row.check}`);
  const url = row.where === 'HTTP' ? `${shared.server.base}/index.html` : singleFile;
  return inPage(shared.engine, (page) => check(new PageModel(page), shared, { ...row, url }));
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
    const server = await serve(site, '/dev/null');
    atEnd(() => server.close());
    const insecure = await serve(site, '/dev/null', outwardAddress());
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
    return { engine, server, course, insecure };
  },
  rows: rowsOf,
  play,
});
