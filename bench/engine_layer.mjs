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
