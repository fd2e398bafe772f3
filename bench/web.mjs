// Benchmark of the WebAssembly build: the page in headless chromium served
// from this machine, and the node runner.
//   node bench/web.mjs BUILD_DIR            (the wasm preset's build folder)
//   node bench/web.mjs --smoke BUILD_DIR    one of each, so that it cannot rot
// The site is BUILD_DIR/web; playwright-core is the one the browser test
// installed in BUILD_DIR/tests/browser. Figures are medians: of 7 fresh
// page loads, of 21 Enters, of 21 runs of each kind, alternating.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const SKIPPED = 77;
const here = path.dirname(fileURLToPath(import.meta.url));
const smoke = process.argv[2] === '--smoke';
const build = path.resolve(process.argv[smoke ? 3 : 2] ?? 'build/wasm');
const site = path.join(build, 'web');
const programs = ['income_search', 'top_average', 'digit_count', 'vowel_ratio', 'wallis_pi', 'euler_sum', 'euler_float'];
const typical = { income_search: '5000000\n', top_average: '40\n', digit_count: '1234\n', vowel_ratio: 'alma\nq',
                  wallis_pi: '10000\n', euler_sum: '', euler_float: '20\n' };
const loads = smoke ? 1 : 7;
const repeats = smoke ? 1 : 21;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const verdict = (value, target) => (value <= target ? 'met' : 'missed');

// Milliseconds from the start of navigation until every terminal shows its
// program's first words, and the bytes of every response.
async function pageLoad(browser, base) {
  const page = await browser.newPage();
  const bodies = [];
  page.on('response', (response) => bodies.push(response.body().then((body) => body, () => Buffer.alloc(0))));
  await page.addInitScript(() => {
    window.benchShown = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        const screens = [...document.querySelectorAll('section.program pre')];
        if (screens.length === 7 && screens.every((screen) => screen.textContent.length > 0)) {
          observer.disconnect();
          resolve(performance.now());
        }
      });
      observer.observe(document, { childList: true, subtree: true, characterData: true });
    });
  });
  await page.goto(`${base}/index.html`);
  const milliseconds = await page.evaluate(() => window.benchShown);
  const sent = await Promise.all(bodies);
  await page.close();
  return { milliseconds, sent };
}

// Milliseconds from Enter's keydown to the result's text in the page.
async function enterToResult(browser, base) {
  const page = await browser.newPage();
  await page.goto(`${base}/index.html#wallis_pi`);
  const times = [];
  for (let i = 0; i < repeats; i++) {
    if (i > 0)
      await page.click('#wallis_pi button.again');
    await page.waitForFunction(() => document.querySelector('#wallis_pi pre').textContent.includes('kozott:'));
    await page.keyboard.type('1000');
    await page.evaluate(() => {
      window.benchTimes = new Promise((resolve) => {
        let pressed = null;
        document.addEventListener('keydown', (event) => { if (event.key === 'Enter') pressed = event.timeStamp; },
                                  { capture: true, once: true });
        const screen = document.querySelector('#wallis_pi pre');
        const observer = new MutationObserver(() => {
          if (screen.textContent.includes('A PI kozelito erteke')) {
            observer.disconnect();
            resolve(performance.now() - pressed);
          }
        });
        observer.observe(screen, { childList: true, subtree: true, characterData: true });
      });
    });
    await page.keyboard.press('Enter');
    times.push(await page.evaluate(() => window.benchTimes));
  }
  await page.close();
  return times;
}

// The linear memory each program holds by the end of a typical run: the
// runtime's own instantiate, watched.
async function memoryPerProgram() {
  const { fileType, run } = await import(pathToFileURL(path.join(site, 'runtime.mjs')));
  const instantiate = WebAssembly.instantiate;
  const sizes = {};
  for (const name of programs) {
    let memory = null;
    WebAssembly.instantiate = async (...args) => {
      const instance = await instantiate(...args);
      memory = instance.exports.memory;
      return instance;
    };
    const module = await WebAssembly.compile(fs.readFileSync(path.join(site, `${name}.wasm`)));
    let input = new TextEncoder().encode(typical[name]);
    await run(module, name, {
      read: async (count) => {
        const part = input.subarray(0, count);
        input = input.subarray(part.length);
        return part;
      },
      write: () => 0,
      fileType: () => fileType.CHARACTER_DEVICE,
    });
    sizes[name] = memory.buffer.byteLength;
  }
  WebAssembly.instantiate = instantiate;
  return sizes;
}

// Wall milliseconds of `node run.mjs euler_sum` and of node running an
// empty module, with the same flags, alternating.
function runnerAgainstEmpty() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-bench-'));
  const empty = path.join(scratch, 'empty.mjs');
  fs.writeFileSync(empty, '');
  const time = (args) => {
    const start = process.hrtime.bigint();
    const done = spawnSync(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    if (done.status !== 0)
      throw new Error(`node ${args.join(' ')} ended with ${done.status}`);
    return Number(process.hrtime.bigint() - start) / 1e6;
  };
  const runner = [];
  const bare = [];
  for (let i = 0; i < repeats; i++) {
    runner.push(time([path.join(site, 'run.mjs'), 'euler_sum']));
    bare.push(time([empty]));
  }
  fs.rmSync(scratch, { recursive: true });
  return { runner: median(runner), bare: median(bare) };
}

function commit() {
  const done = spawnSync('git', ['-C', here, 'describe', '--always', '--dirty'], { encoding: 'utf8' });
  return done.stdout.trim() || 'unknown';
}

async function main() {
  const browserDir = path.join(build, 'tests/browser');
  let chromium;
  try {
    ({ chromium } = await import(pathToFileURL(path.join(browserDir, 'node_modules/playwright-core/index.mjs'))));
  } catch {
    console.log(`skipped: no playwright-core in ${browserDir} (the wasm preset's tests install it)`);
    process.exit(SKIPPED);
  }
  const { findChromium, launch, serve } = await import(pathToFileURL(path.join(browserDir, 'site.mjs')));
  const executable = findChromium();
  if (!executable) {
    console.log('skipped: chromium is not installed (Debian package chromium)');
    process.exit(SKIPPED);
  }
  const { server, base } = await serve(site);
  const browser = await launch(chromium, executable);
  let page;
  let enter;
  try {
    const results = [];
    for (let i = 0; i < loads; i++)
      results.push(await pageLoad(browser, base));
    page = { milliseconds: median(results.map((r) => r.milliseconds)), sent: results[0].sent };
    enter = median(await enterToResult(browser, base));
  } finally {
    await browser.close();
    server.kill();
  }
  const chromiumVersion = spawnSync(executable, ['--version'], { encoding: 'utf8' }).stdout.trim();
  const memory = await memoryPerProgram();
  const node = runnerAgainstEmpty();

  const plain = page.sent.reduce((sum, body) => sum + body.length, 0);
  const gzipped = page.sent.reduce((sum, body) => sum + zlib.gzipSync(body, { level: 9 }).length, 0);
  const kib = (bytes) => (bytes / 1024).toFixed(1);
  console.log(`- Date: ${new Date().toISOString().slice(0, 10)}`);
  console.log(`- Commit measured: ${commit()}`);
  console.log(`- Machine: ${os.cpus()[0].model}, ${os.cpus().length} cores, node ${process.version}, ${chromiumVersion}`);
  console.log(`- Medians: ${loads} fresh page loads, ${repeats} Enters, ${repeats} alternating node runs of each kind`);
  console.log();
  console.log('| program | .wasm (KiB) | gzipped (KiB) | linear memory at the end of a run (KiB) |');
  console.log('|---|---:|---:|---:|');
  const verdicts = [];
  for (const name of programs) {
    const code = fs.readFileSync(path.join(site, `${name}.wasm`));
    console.log(`| ${name} | ${kib(code.length)} | ${kib(zlib.gzipSync(code, { level: 9 }).length)} | ${memory[name] / 1024} |`);
    verdicts.push(`${name}.wasm: ${kib(code.length)} KiB (target ≤ 40): ${verdict(code.length, 40 * 1024)}`);
  }
  console.log();
  console.log('| figure | value | target |');
  console.log('|---|---:|---:|');
  console.log(`| page load to all seven prompts (ms) | ${page.milliseconds.toFixed(1)} | ≤ 250 |`);
  console.log(`| Enter to the result's text (ms) | ${enter.toFixed(2)} | ≤ 16 |`);
  console.log(`| bytes the page sends, plain (KiB) | ${kib(plain)} | |`);
  console.log(`| bytes the page sends, each gzipped (KiB) | ${kib(gzipped)} | |`);
  console.log(`| node run.mjs euler_sum (ms) | ${node.runner.toFixed(1)} | |`);
  console.log(`| node on an empty module (ms) | ${node.bare.toFixed(1)} | |`);
  console.log(`| run.mjs × the empty module | ${(node.runner / node.bare).toFixed(2)} | ≤ 1.3 |`);
  verdicts.push(`page load: ${page.milliseconds.toFixed(1)} ms (target ≤ 250): ${verdict(page.milliseconds, 250)}`);
  verdicts.push(`Enter to the result: ${enter.toFixed(2)} ms (target ≤ 16): ${verdict(enter, 16)}`);
  verdicts.push(`run.mjs: ${(node.runner / node.bare).toFixed(2)} × the empty module (target ≤ 1.3): ${verdict(node.runner / node.bare, 1.3)}`);
  console.log();
  for (const line of verdicts)
    console.log(`- ${line}`);
}

await main();
