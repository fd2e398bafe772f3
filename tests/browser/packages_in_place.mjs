// Whether node_modules beside this script holds what package-lock.json
// pins, each package at its version. The build installs them (npm ci);
// this check fetches nothing, and says what to run where they are not.
//   node packages_in_place.mjs
import fs from 'node:fs';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
const lock = JSON.parse(fs.readFileSync(path.join(here, 'package-lock.json'), 'utf8'));

const wrong = [];
for (const [where, { version, optional }] of Object.entries(lock.packages)) {
  if (where === '')
    continue;
  let found = 'none';
  try {
    found = JSON.parse(fs.readFileSync(path.join(here, where, 'package.json'), 'utf8')).version;
  } catch {
    // not installed
  }
  // An optional package is left out where it does not fit the machine.
  if (found !== version && !(optional && found === 'none'))
    wrong.push(`${where.replace(/^node_modules\//, '')} ${version} (here: ${found})`);
}
if (wrong.length > 0) {
  console.error(`node_modules lacks what package-lock.json pins: ${wrong.slice(0, 5).join(', ')}`
                + `${wrong.length > 5 ? `, and ${wrong.length - 5} more` : ''}. The build installs them: `
                + `cmake --build on this build folder (target browser_packages), or npm ci in ${here}.`);
  process.exit(1);
}
console.log(`the ${Object.keys(lock.packages).length - 1} packages of package-lock.json are in place`);
