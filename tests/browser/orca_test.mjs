// What Orca says at the page (orca.mjs): the engine runs headful on an X
// display of the test's own, in a D-Bus session of its own with AT-SPI's
// bus, beside Orca. Each row is steps of named actions. Before each step
// Orca falls quiet and the harness marks where it is; after it, what Orca
// said from there must hold the step's texts of the page in order, each
// once, the draws matched by pattern; Orca's own words around them are
// left aside. No line handed over may be said, nor the words of a
// terminal that does not hold the keyboard, nor an offer to translate.
// Keys and clicks come as a person's do (engines.mjs, `person`).
//   node orca_test.mjs ENGINE SITE_DIR    (an engine engines.json gives this test)
// Without what it needs it skips (status 77), naming the packages; with
// CI=true it fails instead. Outside CI, another Orca of the same user is
// a skip too: Orca will not start beside it, and this test ends no Orca
// but its own.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { inOwnBus, missingDesktop, startDesktop } from './desktop.mjs';
import { enginesFor, launch, missingFor } from './engines.mjs';
import { driversMissing, lacking } from './installed.mjs';
import { missingForOrca, startOrca } from './orca.mjs';
import { PageModel } from './page_model.mjs';
import { runRows, usage } from './row_runner.mjs';
import { serve } from './site_server.mjs';
import { ENDED, EULER_SUM_RESULT, INCOMES, LINK_MADE, PROMPTS, inputName, linesLeft } from './words.mjs';

const [engineName, siteArgument] = process.argv.slice(2);

// What an offer to translate the page would say, in English or Hungarian.
const TRANSLATE = /translat|fordít/i;

// What every program but `program` writes first, which must not be heard
// while `program`'s terminal holds the keyboard.
const othersThan = (program) => [
  ...Object.entries(PROMPTS).filter(([name]) => name !== program).map(([, prompt]) => prompt),
  ...(program === 'income_search' ? [] : ['A tomb elemei']), EULER_SUM_RESULT,
].map((words) => words.replace(/:$/, ''));

// What Orca says of a terminal's line before its description.
const describing = (program) => `${inputName(program)} entry`;

// A row: name, keys, steps. keys, of a row or a step: where given, it is
// played only in an engine whose desktop keys come that way, 'x' or
// 'driver' (its profile's desktopKeys); a row of 'x' also clicks through
// the X server. A step: name; keys; actions, steps of page_model.mjs
// played as a person at the desktop; heard: the page's texts that must come, in order, each a text,
// a pattern, or { text, least, most } for one said from `least` to `most`
// times (once where not given), and with `described: { by, most }`, where
// Orca says it as the description of the line it names `by`, or as that
// line's new one, up to `most` times more; never: texts that must not
// come; thenNot: texts that must not come after the last of `heard`.
// A step whose heard allows nothing said is proven by the step after it,
// which must say something: its `never` holds over both, and every row
// ends with a step that must be said, a run's link made in euler_sum.
// The later event every row ends with: a run's link made in euler_sum, by
// script, which Orca says from the page's live region.
const LATER = { name: 'a link made in euler_sum', actions: [{ scriptClick: '#euler_sum .keep button:first-child' }],
                heard: [LINK_MADE] };

const ROWS = [
  {
    name: 'at #wallis_pi: its prompt; a bad answer; the result and the end of the run',
    steps: [
      // The prompt from the live region, once, and as the description
      // where Orca says the line that has the focus: once, or twice where
      // a busy machine makes Orca say the focus both before and after it
      // has taken the page for loading, and once more where the line's
      // description, set before the focus came, reaches Orca after it, as
      // a new one (seen once in 10 runs beside busy processes). While it
      // takes the page for loading, Orca says neither,
      // which a busy machine can make last (the AT-SPI rows check what the
      // page announces). (After a click, Orca also reads the line where
      // the caret lands, so this row comes first.) Nothing of the other
      // programs.
      { name: 'the load', actions: [{ open: 'wallis_pi' }],
        heard: [{ text: PROMPTS.wallis_pi, least: 0, most: 1, described: { by: describing('wallis_pi'), most: 3 } }],
        never: othersThan('wallis_pi') },
      // Keys from the driver pass Orca by, so at the first one it finds the
      // line in browse mode, enters focus mode and says the line again.
      { name: 'the first key', keys: 'driver', actions: [{ type: '1' }], heard: [] },
      { name: '12 Enter', keys: 'x', actions: [{ line: '12' }], heard: ['Hibas ertek!', PROMPTS.wallis_pi] },
      { name: '2 Enter', keys: 'driver', actions: [{ line: '2' }], heard: ['Hibas ertek!', PROMPTS.wallis_pi] },
      { name: '1000 Enter', actions: [{ line: '1000' }], heard: ['A PI kozelito erteke: 3.140024', `${ENDED}0`],
        never: [PROMPTS.wallis_pi] },
    ],
  },
  {
    name: 'Tab into income_search: its name, the incomes, its prompt once; a bad answer; a good one; Tab on',
    keys: 'x',
    steps: [
      { name: 'the load', actions: [{ open: null }], heard: [] },
      // Ctrl+L opens the address bar's list, where F6 would only close it:
      // Escape closes it first. Tab comes once Orca has taken in the
      // document's focus, as a person's Tab would; it passes the header's
      // links to the programs first.
      { name: 'from the address bar, F6, then Tab to income_search',
        actions: [{ key: 'Ctrl-L' }, { settle: true }, { key: 'Escape' }, { settle: true }, { mark: true },
                  { f6IntoThePage: true }, { settle: true }, { tabTo: 'income_search' }],
        heard: [inputName('income_search'), PROMPTS.income_search, INCOMES], never: [PROMPTS.top_average] },
      { name: 'abc Enter', actions: [{ line: 'abc' }], heard: ['Hibas ertek!', PROMPTS.income_search] },
      { name: 'an income shown, Enter', actions: [{ shownIncome: true }],
        heard: [/Az adott bevetel a [0-9]+\. honapban volt\./, `${ENDED}0`], never: [PROMPTS.income_search] },
      { name: 'Tab on', actions: [{ tabTo: 'top_average' }],
        heard: [inputName('top_average'), PROMPTS.top_average], never: ['A tomb elemei'] },
    ],
  },
  {
    name: 'a replayed link: what the program wrote, at most once, and no line it typed',
    steps: [
      // The page says it all at once; Orca may drop it while it takes the
      // page for loading, as above, but never says it twice.
      { name: 'the load', actions: [{ open: 'wallis_pi', lines: ['12', '1000', '5'] }],
        heard: [{ text: `${PROMPTS.wallis_pi} Hibas ertek! ${PROMPTS.wallis_pi} A PI kozelito erteke: 3.140024 ${ENDED}0 ${linesLeft(1)}`,
                  least: 0, most: 1 }],
        never: othersThan('wallis_pi') },
    ],
  },
  {
    name: 'a click on income_search says what Tab says, once',
    keys: 'x',
    steps: [
      { name: 'the load', actions: [{ open: null }], heard: [] },
      // Orca itself says the line it clicked and the line where the caret
      // lands, once or twice; the page adds the incomes, and not the prompt.
      { name: 'a click', actions: [{ click: '#income_search .screen' }],
        heard: [{ text: inputName('income_search'), most: 2 }, INCOMES], thenNot: [PROMPTS.income_search],
        never: [PROMPTS.top_average] },
      { name: 'a second click', actions: [{ click: '#income_search .screen' }], heard: [], never: ['A tomb elemei'] },
    ],
  },
];

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// What is wrong with `said` for a step, `described` being what of it Orca
// said as the focused line's new description, `line` what it handed over:
// no word of what is left, once the page's texts are taken out, may be two
// or more characters of it, since Orca echoes each key and the page never
// says the line.
function check(said, described, { heard, never = [], thenNot = [], asideOnly = false }, line) {
  const problems = [];
  let rest = said;
  let from = 0;
  for (const want of heard) {
    const text = want.text ?? want;
    const pattern = typeof text === 'string' ? new RegExp(escaped(text), 'g') : new RegExp(text.source, 'g');
    const all = [...said.matchAll(pattern)];
    const describedBy = want.described && new RegExp(`${escaped(want.described.by)}\\W*$`);
    const isDescription = (match) => describedBy?.test(said.slice(0, match.index)) ?? false;
    const newDescriptions = describedBy ? described.filter((utterance) => utterance === text).length : 0;
    const own = all.filter((match) => !isDescription(match)).length - newDescriptions;
    const least = want.least ?? 1;
    const most = want.most ?? 1;
    if (asideOnly) {
      // Only taken out, as the page's, before the rest is checked.
      rest = rest.replace(pattern, ' ');
      continue;
    }
    if (own < least || own > most)
      problems.push(`${JSON.stringify(String(text))} said ${own} times${describedBy ? ' but as the description' : ''}`);
    if (describedBy && all.length - own > want.described.most)
      problems.push(`${JSON.stringify(String(text))} said ${all.length - own} times as the description`);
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

// Whether a row or a step is played in `engine`.
const playedIn = (engine, { keys }) => keys === undefined || keys === PageModel.desktopKeys(engine);

// Whether a step's `heard` allows that nothing be said.
const allowsNothing = ({ heard }) => heard.every((want) => (want.least ?? 1) === 0);

async function play({ engine, environment, base, orca }, row) {
  const page = await engine.newPage();
  const model = new PageModel(page, { input: 'person', person: page.person(environment), base, orca, inputName });
  const problems = [];
  // A step that allows silence, its mark and its line, until a later step is said.
  let quiet = null;
  try {
    for (const step of [...row.steps.filter((candidate) => playedIn(engine, candidate)), LATER]) {
      await orca.settle();
      model.mark = orca.mark();
      model.handedOver = '';
      await model.actAll(step.actions);
      await orca.settle();
      const said = orca.saidSince(model.mark);
      for (const problem of check(said, orca.describedSince(model.mark), step, model.handedOver))
        problems.push(`${step.name}: ${problem} in ${JSON.stringify(said)}`);
      if (quiet) {
        // What came since the quiet step's mark: its own, then this step's.
        const since = orca.saidSince(quiet.mark);
        const theirs = { heard: [...quiet.step.heard, ...step.heard], never: quiet.step.never ?? [], asideOnly: true };
        for (const problem of check(since, [], theirs, `${quiet.line} ${model.handedOver}`.trim()))
          problems.push(`${quiet.step.name}, up to ${step.name}: ${problem} in ${JSON.stringify(since)}`);
      }
      quiet = allowsNothing(step) ? { step, mark: model.mark, line: model.handedOver } : null;
    }
  } finally {
    await page.close();
  }
  if (problems.length > 0)
    throw new Error(problems.join('\n'));
}

usage(enginesFor('orca').includes(engineName) && siteArgument,
      `node orca_test.mjs ${enginesFor('orca').join('|')} SITE_DIR`);
await runRows({
  again: inOwnBus,
  test: `Orca in ${engineName}`,
  unavailable: async () => {
    const packages = lacking(`the Orca test in ${engineName}`,
                             [...missingFor(engineName), ...missingForOrca(), ...missingDesktop()]);
    if (packages)
      return packages;
    const drivers = await driversMissing();
    if (drivers)
      return drivers;
    const others = spawnSync('pgrep', ['-u', String(process.getuid()), '-x', 'orca'], { encoding: 'utf8' });
    return others.stdout.trim() === '' ? null
      : `another Orca of this user runs (${others.stdout.trim().split('\n').join(', ')}), and Orca will not start beside it`;
  },
  async start(atEnd) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-orca-'));
    // What Orca logged stays where a row failed.
    atEnd((failures) => {
      if (failures.length > 0)
        console.log(`Orca's debug file and speech-dispatcher's log are kept in ${folder}`);
      else
        fs.rmSync(folder, { recursive: true, force: true });
    });
    const desktop = await startDesktop();
    atEnd(() => desktop.close());
    const server = await serve(path.resolve(siteArgument), '/dev/null');
    atEnd(() => server.close());
    const orca = await startOrca(desktop.environment, folder, atEnd);
    const engine = await launch(engineName, { desktop: desktop.environment, screenReader: true });
    atEnd(() => engine.close());
    console.log(`engine: ${await engine.version()}`);
    return { engine, environment: desktop.environment, base: server.base, orca };
  },
  rows: () => ROWS,
  cannot: ({ engine }, row) => (playedIn(engine, row) ? null
    : `its keys come through ${row.keys}, and ${engine.name}'s through ${PageModel.desktopKeys(engine)}`),
  play,
});
