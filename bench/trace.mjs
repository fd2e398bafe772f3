// Where the page's load goes, from Chromium's own trace: the main thread
// of the page's renderer, from the start of navigation until every
// terminal shows its program's first words (`data-all-shown-at`), by kind
// of work, the mean of LOADS fresh loads of the single file from file://
// and of the site over HTTP: each kind's time, and how many times it ran.
// Kinds nest (a layout inside a task is counted as layout and as the
// task), so the rows do not add up. Tracing slows the load itself.
//   node bench/trace.mjs BUILD_DIR [LOADS] [--after-another-site]
// --after-another-site, for its test only: before each load the page
// shows the other kind's site, so that each load would need a renderer
// of its own.
import path from 'node:path';

import { engineLayer, loadUrls, runLoads, shownAt } from './engine_layer.mjs';

const build = path.resolve(process.argv[2] ?? 'build/wasm');
const [loadsArgument, ...options] = process.argv.slice(3);
const loads = Number(loadsArgument ?? 5);
const afterAnotherSite = options.includes('--after-another-site');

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

// The trace of a page traces only the processes of its frames: a renderer
// that a navigation moves to joins it at the commit, in a race with the
// commit's own events, navigationStart among them. So the load's renderer,
// which the browser names at the commit, must be one of those the trace
// began with.
function loadsRenderer(events, url) {
  const began = events.find((event) => event.name === 'TracingStartedInBrowser')?.args?.data?.frames ?? [];
  const commit = events.find((event) => event.name === 'FrameCommittedInBrowser'
                                      && event.args?.data?.isOutermostMainFrame && event.args.data.url === url);
  if (!commit)
    throw new Error(`the trace holds no commit of ${url}`);
  const pid = commit.args.data.processId;
  if (!began.some((frame) => frame.processId === pid))
    throw new Error(`${url} was committed to renderer ${pid}, which the trace took in only then, `
                    + `not to the renderer it began with (${began.map((frame) => frame.processId).join(', ')})`);
  return pid;
}

// The events of the page's main thread within the load, as { name: [ms, count] }.
// The renderer also marks a navigationStart with no URL, before or after
// the load's own, which is the one of its URL.
function withinTheLoad(events, url, shownAt) {
  const pid = loadsRenderer(events, url);
  const start = events.find((event) => event.name === 'navigationStart' && event.pid === pid
                                     && event.args?.data?.isOutermostMainFrame && event.args.data.documentLoaderURL === url);
  const main = events.find((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain'
                                    && event.pid === pid);
  if (!start || !main)
    throw new Error(`the trace of renderer ${pid} lacks ${start ? 'its main thread' : `the navigationStart of ${url}`}`);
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

// Each load begins from about:blank in the renderer of its own site,
// opened untraced where the page was elsewhere: about:blank stays in the
// renderer it was opened from, and so does a navigation within its site.
async function traceLoads(page, url, elsewhere) {
  const totals = Object.fromEntries(KINDS.map(([kind]) => [kind, [0, 0]]));
  let shown = 0;
  for (let i = 0; i < loads; i++) {
    if (afterAnotherSite)
      await page.open(elsewhere);
    if (afterAnotherSite || i === 0)
      await page.open(url);
    await page.open('about:blank');
    let mark = 0;
    const events = await page.traced(async () => {
      await page.open(url);
      mark = (await shownAt(page)).shownAt;
    });
    shown += mark / loads;
    const found = withinTheLoad(events, url, mark);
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
    measure: ({ page, server }, url, form) =>
      traceLoads(page, url, loadUrls(build, server)[form === 'single' ? 'site' : 'single']),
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
