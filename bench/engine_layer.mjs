// The browser tests' engine layer (tests/browser/engines.mjs), which the
// wasm preset's tests put in BUILD_DIR/tests/browser with the drivers they
// install. Without it a benchmark skips, saying why.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const SKIPPED = 77;

export async function engineLayer(build) {
  const browserDir = path.join(build, 'tests/browser');
  try {
    return await import(pathToFileURL(path.join(browserDir, 'engines.mjs')));
  } catch {
    console.log(`skipped: no engines.mjs in ${browserDir} (the wasm preset's tests put it there)`);
    process.exit(SKIPPED);
  }
}
