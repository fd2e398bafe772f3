// The browser tests' layer: their engines (tests/browser/engines.mjs), the
// site's server, their runner of rows with its deadlines and its check for
// processes left, which the wasm preset's tests put in BUILD_DIR/tests/browser
// with the drivers they install. Without it, or without the drivers, a
// benchmark skips, saying why. Also what every benchmark reads of a loaded
// page.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const SKIPPED = 77;

// The modules of the layer, and from each what a benchmark uses.
const LAYER = {
  'engines.mjs': ['ENGINES', 'launch', 'missingFor'],
  'installed.mjs': ['driversMissing', 'lacking'],
  'row_runner.mjs': ['runRows'],
  'site_server.mjs': ['serve'],
  'waits.mjs': ['DEADLINES'],
};

export async function engineLayer(build) {
  const browserDir = path.join(build, 'tests/browser');
  const layer = {};
  for (const [file, names] of Object.entries(LAYER)) {
    let module;
    try {
      module = await import(pathToFileURL(path.join(browserDir, file)));
    } catch {
      console.log(`skipped: no ${file} in ${browserDir} (the wasm preset's tests put it there)`);
      process.exit(SKIPPED);
    }
    for (const name of names)
      layer[name] = module[name];
  }
  const drivers = await layer.driversMissing();
  if (drivers) {
    console.log(`skipped: ${drivers} in ${browserDir}`);
    process.exit(SKIPPED);
  }
  return layer;
}

// A benchmark's deadlines, where each of its `rows` rows makes `count`
// measurements of up to `each` milliseconds: a row's, no shorter than a
// browser test's, and the whole run's, longer than a browser test's by as
// much as its rows are. One of each, as the smoke tests make, keeps within
// the browser tests' own.
export function deadlinesFor({ DEADLINES }, rows, count, each) {
  const row = Math.max(DEADLINES.ROW, count * each);
  return { row, test: DEADLINES.TEST + rows * (row - DEADLINES.ROW) };
}

// A benchmark of one engine's loads, through the browser tests' runner:
// `loads` loads of the single file from file://, then as many of the site
// over HTTP, each form a row, then a row for the report. Options: test,
// what the messages call it; engine, the one it needs; start(atEnd), as
// runRows's, resolving to what the rows share beside `server`, the site's;
// measure(shared, url, form), resolving to the figures of one form,
// 'single' or 'site'; report(shared, measured), given each form's.
export function runLoads(layer, build, { test, engine, loads, start, measure, report }) {
  const site = path.join(build, 'web');
  const deadlines = deadlinesFor(layer, 2, loads, layer.DEADLINES.LOAD);
  return layer.runRows({
    test,
    unavailable: () => layer.lacking(test, layer.missingFor(engine)),
    deadline: deadlines.test,
    async start(atEnd) {
      const server = await layer.serve(site, '/dev/null');
      atEnd(() => server.close());
      return { server, ...await start(atEnd) };
    },
    rows: ({ server }) => [
      { name: 'the single file, loaded', deadline: deadlines.row, form: 'single', url: loadUrls(build, server).single },
      { name: 'the site, loaded', deadline: deadlines.row, form: 'site', url: loadUrls(build, server).site },
      { name: 'the report', form: null },
    ],
    // Each form's figures are what its row resolves to; the report is given them.
    play(shared, row, { results }) {
      if (row.form)
        return measure(shared, row.url, row.form);
      return report(shared, { single: results.get('the single file, loaded'), site: results.get('the site, loaded') });
    },
  });
}

// Where each form of the page is loaded from: the single file from
// file://, the site from `server`.
export function loadUrls(build, server) {
  return {
    single: pathToFileURL(path.join(build, 'web', 'konzol-programok.html')).href,
    site: `${server.base}/index.html`,
  };
}

// Once every terminal of the open page shows its program's first words:
// the page's `performance.timeOrigin`, and the milliseconds from the start
// of navigation that the page records (`data-all-shown-at`).
export function shownAt(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const look = () => (document.body?.dataset.allShownAt
      ? resolve({ origin: performance.timeOrigin, shownAt: Number(document.body.dataset.allShownAt) })
      : setTimeout(look, 5));
    look();
  }));
}
