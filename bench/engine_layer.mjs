// The browser tests' engine layer (tests/browser/engines.mjs), which the
// wasm preset's tests put in BUILD_DIR/tests/browser with the drivers they
// install. Without it, or without the drivers, a benchmark skips, saying
// why. Also what every benchmark reads of a loaded page.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const SKIPPED = 77;

export async function engineLayer(build) {
  const browserDir = path.join(build, 'tests/browser');
  let layer;
  try {
    layer = await import(pathToFileURL(path.join(browserDir, 'engines.mjs')));
  } catch {
    console.log(`skipped: no engines.mjs in ${browserDir} (the wasm preset's tests put it there)`);
    process.exit(SKIPPED);
  }
  const drivers = await layer.driversMissing();
  if (drivers) {
    console.log(`skipped: ${drivers} in ${browserDir}`);
    process.exit(SKIPPED);
  }
  return layer;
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
