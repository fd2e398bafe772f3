// Where the page's load goes in Firefox, from its own profiler (the Gecko
// profiler, started with the browser and written out when it closes): the
// main thread of each load's content process, from the start of navigation
// until every terminal shows its program's first words
// (`data-all-shown-at`), the mean of LOADS fresh loads of the single file
// from file:// and of the site over HTTP. The first rows are the
// profiler's categories of work, from its samples (one each half
// millisecond, so a row is good to about a millisecond); the rest are the
// time within some of its markers, and how many there were. Markers nest,
// so the rows do not add up. Profiling slows the load itself.
//   node bench/firefox_profile.mjs BUILD_DIR [LOADS]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { engineLayer, runLoads, shownAt } from './engine_layer.mjs';

const build = path.resolve(process.argv[2] ?? 'build/wasm');
const loads = Number(process.argv[3] ?? 5);
const INTERVAL = 0.5;

// The profiler's categories that the load's main thread spends time in.
const CATEGORIES = ['JavaScript', 'Layout', 'DOM', 'Graphics', 'GC / CC', 'Network', 'Other', 'Idle'];
// Each kind of marker, by a test of its name.
const MARKERS = [
  ['parsing the HTML', (name) => name === 'HTMLParserTreeOps'],
  ['compiling the page\'s script', (name) => name.startsWith('ScriptCompile')],
  ['evaluating the page\'s modules', (name) => name === 'ModuleEvaluation'],
  ['fetching the programs\' module, to its last byte', (name) => /^Load \d+: .*\.wasm$/.test(name)],
  ['style', (name) => name === 'Styles'],
  ['layout', (name) => name.startsWith('Reflow')],
  ['building what is painted', (name) => name === 'DisplayList'],
  ['garbage collection', (name) => name.startsWith('GC')],
];

// Each load's page, its URL made its own so that its process can be told
// by the URL it loaded: { url, origin, shownAt } in milliseconds.
async function loadEach(engine, base, label) {
  const found = [];
  for (let i = 0; i < loads; i++) {
    const page = await engine.newPage();
    try {
      const url = `${base}?load=${label}${i}`;
      await page.open(url);
      found.push({ url, ...await shownAt(page) });
    } finally {
      await page.close();
    }
  }
  return found;
}

// Firefox writes its profile as it ends: a second or two for a large one.
const PROFILE_WRITTEN = 60000;
// Between two looks for the profile.
const LOOK_AGAIN = 100;

// The profile is written once the browser has closed.
async function written(file) {
  for (let waited = 0; waited < PROFILE_WRITTEN; waited += LOOK_AGAIN) {
    if (fs.existsSync(file)) {
      try {
        return JSON.parse(fs.readFileSync(file, 'utf8'));
      } catch {
        // Still being written.
      }
    }
    await new Promise((resolve) => setTimeout(resolve, LOOK_AGAIN));
  }
  throw new Error(`Firefox wrote no profile to ${file}`);
}

// A load's main thread in the profile, and its window in that thread's
// time: of the content process that holds its URL's page (the pages from
// file:// may share one).
function threadOf(profile, load) {
  const process = profile.processes.find((candidate) => candidate.pages?.some((page) => page.url === load.url));
  const thread = process?.threads.find((candidate) => candidate.name === 'GeckoMain');
  if (!thread)
    throw new Error(`no process in the profile loaded ${load.url}`);
  const start = load.origin - process.meta.startTime;
  return { thread, start, end: start + load.shownAt };
}

// A thread's markers as intervals, { name, from, to }: one of its own, or
// a start and an end given apart (the profiler's phases 1, 2 and 3). A
// network load comes as more than one; it is one, from its first moment
// to its last.
function intervalsOf(markers, stringTable) {
  const { schema } = markers;
  const intervals = [];
  const started = new Map();
  const fetches = new Map();
  for (const marker of markers.data) {
    const name = stringTable[marker[schema.name]];
    const from = marker[schema.startTime];
    const to = marker[schema.endTime];
    const phase = marker[schema.phase];
    if (phase === 1 && name.startsWith('Load ')) {
      const fetch = fetches.get(name) ?? { name, from, to };
      fetch.from = Math.min(fetch.from, from);
      fetch.to = Math.max(fetch.to, to);
      fetches.set(name, fetch);
    } else if (phase === 1) {
      intervals.push({ name, from, to });
    } else if (phase === 2) {
      started.set(name, [...(started.get(name) ?? []), from]);
    } else if (phase === 3 && started.get(name)?.length) {
      intervals.push({ name, from: started.get(name).pop(), to: to ?? from });
    }
  }
  return [...intervals, ...fetches.values()];
}

// { row: [ms, count] } of one load's main thread.
function breakdown(profile, { thread, start, end }) {
  const found = {};
  const add = (row, ms) => {
    found[row] ??= [0, 0];
    found[row][0] += ms;
    found[row][1] += 1;
  };
  const categories = profile.meta.categories.map((category) => category.name);
  const { stackTable, frameTable, samples, markers, stringTable } = thread;
  const categoryOf = (stack) => {
    for (let at = stack; at !== null; at = stackTable.data[at][stackTable.schema.prefix]) {
      const category = frameTable.data[stackTable.data[at][stackTable.schema.frame]][frameTable.schema.category];
      if (category !== null && category !== undefined)
        return categories[category];
    }
    return 'Other';
  };
  for (const sample of samples.data) {
    const time = sample[samples.schema.time];
    if (time >= start && time <= end && sample[samples.schema.stack] !== null)
      add(categoryOf(sample[samples.schema.stack]), INTERVAL);
  }
  for (const { name, from, to } of intervalsOf(markers, stringTable)) {
    if (to < start || from > end)
      continue;
    for (const [row, test] of MARKERS)
      if (test(name))
        add(row, Math.min(to, end) - Math.max(from, start));
  }
  return found;
}

// The figures of the loads measured, from the profile.
function report(profile, version, measured) {
  const mean = (list, row, at) => list.reduce((sum, found) => sum + (found[row]?.[at] ?? 0), 0) / list.length;
  const figures = Object.fromEntries(Object.entries(measured).map(([kind, list]) =>
    [kind, list.map((load) => breakdown(profile, threadOf(profile, load)))]));
  const shown = (kind) => measured[kind].reduce((sum, load) => sum + load.shownAt, 0) / loads;
  console.log(`- ${version}, the mean of ${loads} profiled loads`);
  console.log();
  console.log('| the main thread, until all seven prompts | the single file (ms) | times | the site (ms) | times |');
  console.log('|---|---:|---:|---:|---:|');
  console.log(`| the load, as the page records it | ${shown('single').toFixed(1)} | | ${shown('site').toFixed(1)} | |`);
  for (const category of CATEGORIES)
    console.log(`| samples: ${category} | ${mean(figures.single, category, 0).toFixed(1)} | `
                + `| ${mean(figures.site, category, 0).toFixed(1)} | |`);
  for (const [row] of MARKERS)
    console.log(`| ${row} | ${mean(figures.single, row, 0).toFixed(1)} | ${mean(figures.single, row, 1).toFixed(1)} `
                + `| ${mean(figures.site, row, 0).toFixed(1)} | ${mean(figures.site, row, 1).toFixed(1)} |`);
}

async function main() {
  const layer = await engineLayer(build);
  await runLoads(layer, build, {
    test: "Firefox's profile of the page's loads",
    engine: 'firefox',
    loads,
    async start(atEnd) {
      const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-profile-'));
      atEnd(() => fs.rmSync(scratch, { recursive: true, force: true }));
      const file = path.join(scratch, 'profile.json');
      const engine = await layer.launch('firefox', {
        env: {
          MOZ_PROFILER_STARTUP: '1', MOZ_PROFILER_SHUTDOWN: file, MOZ_PROFILER_STARTUP_INTERVAL: String(INTERVAL),
          MOZ_PROFILER_STARTUP_FEATURES: 'js,cpu', MOZ_PROFILER_STARTUP_FILTERS: 'GeckoMain',
        },
      });
      // The report closes it, for the profile; a row that failed before leaves it open.
      let open = true;
      const closeEngine = async () => {
        if (open) {
          open = false;
          await engine.close();
        }
      };
      atEnd(closeEngine);
      return { engine, closeEngine, file, version: await engine.version() };
    },
    measure: ({ engine }, url, form) => loadEach(engine, url, form),
    async report({ closeEngine, file, version }, measured) {
      await closeEngine();
      report(await written(file), version, measured);
    },
  });
}

await main();
