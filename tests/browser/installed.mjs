// What this machine has for a test: programs on PATH, the Debian packages
// it lacks, and the drivers npm installs beside the tests.
import fs from 'node:fs';
import path from 'node:path';

// A program on PATH, or null.
export function onPath(...names) {
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(folder, name);
      if (folder !== '' && fs.existsSync(candidate))
        return candidate;
    }
  }
  return null;
}

// Of `needs`, pairs of a Debian package and how to find it here, the
// packages this machine lacks.
export const notFound = (needs) => needs.filter(([, found]) => !found()).map(([name]) => name);

// The reason a test cannot run for want of `packages` (Debian's names), or null.
export const lacking = (test, packages) =>
  (packages.length > 0 ? `${test} needs ${packages.join(', ')} (Debian packages)` : null);

// Why the drivers npm installs beside the tests cannot be loaded, or null.
export async function driversMissing() {
  try {
    await import('puppeteer-core');
    await import('selenium-webdriver');
    return null;
  } catch {
    return 'puppeteer-core and selenium-webdriver are not installed (npm ci in the folder of package.json)';
  }
}
