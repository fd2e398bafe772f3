// Where the page's load goes, from Chromium's own trace: the main thread
// of the page's renderer, from the start of navigation until every
// terminal shows its program's first words (`data-all-shown-at`), by kind
// of work, the mean of LOADS fresh loads of the single file from file://
// and of the site over HTTP: each kind's time, and how many times it ran.
// Kinds nest (a layout inside a task is counted as layout and as the
// task), so the rows do not add up. Tracing slows the load itself.
//   node bench/trace.mjs BUILD_DIR [LOADS]
import path from 'node:path';

import { engineLayer, runLoads, shownAt } from './engine_layer.mjs';

const build = path.resolve(process.argv[2] ?? 'build/wasm');
const loads = Number(process.argv[3] ?? 5);

// Each kind of work, by the names of the trace's events for it.
const KINDS = [
  ['the main thread\'s tasks, all of them', ['RunTask']],
  ['parsing the HTML', ['ParseHTML']],
  ['compiling the page\'s script', ['v8.compileModule', 'V8.CompileCode']],
  ['running the page\'s script', ['v8.evaluateModule', 'EvaluateScript']],
  ['compiling the programs\' module, on the main thread', ['wasm.AsyncCompile', 'wasm.SyncCompile']],
  ['wasm functions compiled at their first call', ['wasm.CompileLazy']],
  ['instantiating', ['wasm.AsyncInstantiate', 'wasm.SyncInstantiate']],
  ['style', ['UpdateLayoutTree']],
  ['layout', ['Layout']],
  ['paint', ['PrePaint', 'Paint']],
];

// The events of the page's main thread within the load, as { name: [ms, count] }.
function withinTheLoad(events, shownAt) {
  const start = events.find((event) => event.name === 'navigationStart' && event.args?.data?.isLoadingMainFrame);
  const main = events.find((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain'
                                    && event.pid === start.pid);
  const end = start.ts + shownAt * 1000;
  const found = {};
  for (const event of events) {
    if (event.pid !== main.pid || event.tid !== main.tid || event.ph !== 'X' || event.ts < start.ts || event.ts > end)
      continue;
    const [ms, count] = found[event.name] ?? [0, 0];
    found[event.name] = [ms + (event.dur ?? 0) / 1000, count + 1];
  }
  return found;
}

async function traceLoads(page, url) {
  const totals = Object.fromEntries(KINDS.map(([kind]) => [kind, [0, 0]]));
  let shown = 0;
  for (let i = 0; i < loads; i++) {
    await page.open('about:blank');
    let mark = 0;
    const events = await page.traced(async () => {
      await page.open(url);
      mark = (await shownAt(page)).shownAt;
    });
    shown += mark / loads;
    const found = withinTheLoad(events, mark);
    for (const [kind, names] of KINDS)
      for (const name of names) {
        const [ms, count] = found[name] ?? [0, 0];
        totals[kind] = [totals[kind][0] + ms / loads, totals[kind][1] + count / loads];
      }
  }
  return { shown, totals };
}

async function main() {
  const layer = await engineLayer(build);
  await runLoads(layer, build, {
    test: "chromium's trace of the page's loads",
    engine: 'chromium',
    loads,
    async start(atEnd) {
      const engine = await layer.launch('chromium');
      atEnd(() => engine.close());
      return { engine, page: await engine.newPage() };
    },
    measure: ({ page }, url) => traceLoads(page, url),
    async report({ engine }, { single: singleFile, site: overHttp }) {
      console.log(`- ${await engine.version()}, the mean of ${loads} traced loads`);
      console.log();
      console.log('| the main thread, until all seven prompts | the single file (ms) | times | the site (ms) | times |');
      console.log('|---|---:|---:|---:|---:|');
      console.log(`| the load, as the page records it | ${singleFile.shown.toFixed(1)} | | ${overHttp.shown.toFixed(1)} | |`);
      for (const [kind] of KINDS) {
        const [fileMs, fileCount] = singleFile.totals[kind];
        const [httpMs, httpCount] = overHttp.totals[kind];
        console.log(`| ${kind} | ${fileMs.toFixed(1)} | ${fileCount.toFixed(1)} | ${httpMs.toFixed(1)} | ${httpCount.toFixed(1)} |`);
      }
    },
  });
}

await main();
