// Benchmark of the WebAssembly build: the page in each browser engine, the
// single file, and the node runner.
//   node bench/web.mjs BUILD_DIR            (the wasm preset's build folder)
//   node bench/web.mjs --smoke BUILD_DIR    one of each, small, so that it cannot rot
// The site is BUILD_DIR/web; the engines are driven as the browser tests
// drive them (BUILD_DIR/tests/browser, where those tests installed
// puppeteer-core and selenium-webdriver). An engine that is not installed
// is left out, saying so. Figures are medians: of 7 fresh page loads and
// 7 of their floors, of 21 Enters, of 3 pastes and 3 of their floors, of
// 21 runs of each kind, alternating. A load or a paste is measured against
// a floor taken in the same engine and run, and its target is on what the
// page adds to that floor, which does not move with the machine.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { deadlinesFor, engineLayer, shownAt } from './engine_layer.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const smoke = process.argv[2] === '--smoke';
const build = path.resolve(process.argv[smoke ? 3 : 2] ?? 'build/wasm');
const site = path.join(build, 'web');
const singleFile = path.join(site, 'konzol-programok.html');
const programs = ['income_search', 'top_average', 'digit_count', 'vowel_ratio', 'wallis_pi', 'euler_sum', 'euler_float'];
const typical = { income_search: '5000000\n', top_average: '40\n', digit_count: '1234\n', vowel_ratio: 'alma\nq',
                  wallis_pi: '10000\n', euler_sum: '', euler_float: '20\n' };
const loads = smoke ? 1 : 7;
const repeats = smoke ? 1 : 21;
const pasteCount = smoke ? 1 : 3;
const restarts = smoke ? [2, 4] : [100, 2000];
const pastedBytes = smoke ? 100_000 : 10_000_000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const verdict = (value, target) => (value <= target ? 'met' : 'missed');
// What the page may add to the paste's floor, and to a load's, in milliseconds.
const PASTE_SHARE = 1500;
const LOAD_SHARE = 30;

// Milliseconds from the start of navigation until every terminal shows its
// program's first words, as the page itself records it.
async function pageLoad(engine, url) {
  const page = await engine.newPage();
  try {
    await page.open(url);
    return (await shownAt(page)).shownAt;
  } finally {
    await page.close();
  }
}

// What the loads are measured against, in the same engine and run: each
// page with its scripts replaced by one, in the page's script's place, that
// records the moment after the frame that follows it, as the page records
// its seven prompts. A plain script asks for that frame while the page is
// read, so it is the page's first. What is left is the engine's own share:
// starting a page, reading its styles, laying it out and painting it.
const FLOOR_SCRIPT = `<script>requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { document.body.dataset.allShownAt = String(performance.now()); };
  channel.port2.postMessage(null);
});</script>`;

// How much of a load is the engine's own for the memories alone: the
// single file's floor, also making and keeping seven memories the size a
// run's instance starts with, one for each run, as the page does.
const memoriesScript = (pages) => `<script>
window.floorMemories = Array.from({ length: ${programs.length} }, () => new WebAssembly.Memory({ initial: ${pages} }));
</script>`;

// The pages of the memory an instance of the programs' module starts with.
function pagesAtStart() {
  const module = new WebAssembly.Module(fs.readFileSync(path.join(site, 'konzol.wasm')));
  const imports = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module))
    (imports[from] ??= {})[name] = () => 0;
  return new WebAssembly.Instance(module, imports).exports.memory.buffer.byteLength / 65536;
}

// And the paste's: a page of its own that takes the same paste and does the
// least any page must to hand it to a program, line by line, as UTF-8.
const PASTE_FLOOR = `<!doctype html><html lang="hu"><meta charset="utf-8"><title>floor</title>
<div class="line" contenteditable="true">x</div>
<script>
const line = document.querySelector('.line');
line.focus();
line.addEventListener('paste', (event) => {
  event.preventDefault();
  const encoder = new TextEncoder();
  let bytes = 0;
  for (const part of event.clipboardData.getData('text/plain').split('\\n'))
    bytes += encoder.encode(part + '\\n').length;
  document.body.dataset.pastedBytes = String(bytes);
  document.body.dataset.state = 'ended';
});
</script>`;

// The floors as files in `scratch`: the single file, the site beside it,
// and the paste's page. Resolves to their file: URLs and the site's folder.
function makeFloors(scratch) {
  // The single file's one script, the page's, ends its body.
  const single = fs.readFileSync(singleFile, 'utf8');
  const start = single.indexOf('<script>');
  const end = single.indexOf('</script>', start) + '</script>'.length;
  if (start < 0 || single.indexOf('<script', start + 1) >= 0)
    throw new Error('the single file has not one script');
  const inPlaceOfItsScript = (script) => single.slice(0, start) + script + single.slice(end);
  fs.writeFileSync(path.join(scratch, 'single-floor.html'), inPlaceOfItsScript(FLOOR_SCRIPT));
  fs.writeFileSync(path.join(scratch, 'single-memories.html'),
                   inPlaceOfItsScript(memoriesScript(pagesAtStart()) + FLOOR_SCRIPT));
  const floorSite = path.join(scratch, 'site');
  fs.cpSync(site, floorSite, { recursive: true });
  // The site's page has two scripts: the one that starts the programs'
  // module early, and the page's.
  let index = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  for (const [tag, floor] of [['<script type="module" async src="modules.mjs"></script>', ''],
                              ['<script type="module" src="page.mjs"></script>', FLOOR_SCRIPT]]) {
    if (!index.includes(tag))
      throw new Error(`index.html has no ${tag}`);
    index = index.replace(tag, floor);
  }
  fs.writeFileSync(path.join(floorSite, 'index.html'), index);
  fs.writeFileSync(path.join(scratch, 'paste-floor.html'), PASTE_FLOOR);
  return {
    singleFile: pathToFileURL(path.join(scratch, 'single-floor.html')).href,
    memories: pathToFileURL(path.join(scratch, 'single-memories.html')).href,
    site: floorSite,
    paste: pathToFileURL(path.join(scratch, 'paste-floor.html')).href,
  };
}

// Milliseconds from Enter's keydown to the result's text in the page.
async function enterToResult(engine, url) {
  const page = await engine.newPage();
  const times = [];
  try {
    await page.open(`${url}#wallis_pi`);
    for (let i = 0; i < repeats; i++) {
      await page.evaluate((first) => new Promise((resolve) => {
        const section = document.getElementById('wallis_pi');
        if (!first) {
          section.querySelector('button.again').click();
        }
        const look = () => (section.querySelector('pre').textContent.includes('kozott:') ? resolve() : setTimeout(look, 5));
        look();
      }), i === 0);
      await page.type('1000');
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
      await page.press('Enter');
      times.push(await page.evaluate(() => window.benchTimes));
    }
  } finally {
    await page.close();
  }
  return median(times);
}

// Milliseconds from a paste of `pastedBytes` into vowel_ratio (lines of
// words, then a q) until its result shows, or, on the floor's page, until
// it has taken the paste. The paste is a real one.
async function bigPaste(engine, url) {
  const page = await engine.newPage();
  try {
    await page.open(url);
    await page.evaluate(() => new Promise((resolve) => {
      const look = () => (document.activeElement?.classList.contains('line') ? resolve() : setTimeout(look, 5));
      look();
    }));
    const line = 'alma korte szilva barack\n';
    const text = `${line.repeat(Math.ceil(pastedBytes / line.length))}q\n`;
    await page.evaluate(() => {
      window.benchPasted = new Promise((resolve) => {
        let pasted = null;
        document.addEventListener('paste', () => { pasted = performance.now(); }, { capture: true, once: true });
        const ended = () => document.getElementById('vowel_ratio')?.dataset.state === 'ended' ||
                            document.body.dataset.state === 'ended';
        const look = () => (ended() ? resolve(performance.now() - pasted) : setTimeout(look, 5));
        look();
      });
    });
    await page.paste(text);
    return await page.evaluate(() => window.benchPasted);
  } finally {
    await page.close();
  }
}

// Chromium's JavaScript heap after a first and a second count of restarts
// of wallis_pi, each read after a full collection.
async function heapOverRestarts(engine, url) {
  const page = await engine.newPage();
  try {
    await page.open(`${url}#wallis_pi`);
    const heaps = [];
    let done = 0;
    for (const count of restarts) {
      await page.evaluate((times) => new Promise((resolve) => {
        const section = document.getElementById('wallis_pi');
        let left = times;
        const again = () => {
          if (left-- === 0) {
            resolve();
            return;
          }
          section.querySelector('button.again').click();
          const look = () => (section.querySelector('pre').textContent.includes('kozott:') ? again() : setTimeout(look, 0));
          look();
        };
        again();
      }), count - done);
      done = count;
      await page.collectGarbage();
      heaps.push(await page.evaluate(() => performance.memory.usedJSHeapSize));
    }
    return heaps;
  } finally {
    await page.close();
  }
}

// The linear memory each program holds by the end of a typical run: the
// runtime's own instances, watched.
async function memoryPerProgram() {
  const { fileType, run } = await import(pathToFileURL(path.join(site, 'runtime.mjs')));
  const { Instance } = WebAssembly;
  const module = await WebAssembly.compile(fs.readFileSync(path.join(site, 'konzol.wasm')));
  const sizes = {};
  let memory = null;
  WebAssembly.Instance = class extends Instance {
    constructor(...args) {
      super(...args);
      memory = this.exports.memory;
    }
  };
  try {
    for (const name of programs) {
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
  } finally {
    WebAssembly.Instance = Instance;
  }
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

// The commit measured; a source package or a copy of the tree has no
// history, and its machine may have no git.
function commit() {
  const done = spawnSync('git', ['-C', here, 'describe', '--always', '--dirty'], { encoding: 'utf8' });
  if (done.error)
    return 'unknown (no git)';
  return done.stdout.trim() || 'unknown (no git history)';
}

// Every figure of one engine, each load beside its floor, taken in turn.
async function measureEngine(layer, name, server, floors) {
  // Chromium reports its heap to the page only roughly unless asked.
  const engine = await layer.launch(name, { args: ['--enable-precise-memory-info'] });
  try {
    const figures = { version: await engine.version() };
    const times = { fromFile: [], fromFileFloor: [], memoriesFloor: [], overHttp: [], overHttpFloor: [],
                    aloneFromFile: [], aloneOverHttp: [] };
    for (let i = 0; i < loads; i++) {
      times.fromFile.push(await pageLoad(engine, pathToFileURL(singleFile).href));
      times.fromFileFloor.push(await pageLoad(engine, floors.singleFile));
      times.memoriesFloor.push(await pageLoad(engine, floors.memories));
      // One program alone, as in a course page's frame: to its one prompt.
      times.aloneFromFile.push(await pageLoad(engine, `${pathToFileURL(singleFile).href}#wallis_pi&alone`));
      times.aloneOverHttp.push(await pageLoad(engine, `${server.base}/index.html#wallis_pi&alone`));
      // What the site sent for this load, in a log of its own.
      const log = server.log();
      try {
        times.overHttp.push(await pageLoad(engine, `${server.base}/index.html`));
      } finally {
        log.stop();
      }
      figures.sent = log.sent.map(({ body }) => body);
      times.overHttpFloor.push(await pageLoad(engine, `${floors.server.base}/index.html`));
    }
    for (const [figure, values] of Object.entries(times))
      figures[figure] = median(values);
    figures.enter = await enterToResult(engine, pathToFileURL(singleFile).href);
    const pastes = [];
    const pasteFloors = [];
    for (let i = 0; i < pasteCount; i++) {
      pastes.push(await bigPaste(engine, `${pathToFileURL(singleFile).href}#vowel_ratio`));
      pasteFloors.push(await bigPaste(engine, floors.paste));
    }
    figures.paste = median(pastes);
    figures.pasteFloor = median(pasteFloors);
    if (engine.can('heap'))
      figures.heaps = await heapOverRestarts(engine, pathToFileURL(singleFile).href);
    return figures;
  } finally {
    await engine.close();
  }
}

// The page loads one engine's figures take, in each of `loads` rounds.
const LOADS_PER_ROUND = 7;

async function main() {
  const layer = await engineLayer(build);
  const engines = layer.ENGINES.filter((name) => layer.missingFor(name).length === 0);
  // Each of an engine's page loads, Enters, pastes and its heap's restarts, at most a step each.
  const deadlines = deadlinesFor(layer, engines.length, loads * LOADS_PER_ROUND + repeats + 2 * pasteCount + 1,
                                 layer.DEADLINES.STEP);
  await layer.runRows({
    test: 'the benchmark of the WebAssembly build',
    unavailable: () => (engines.length > 0 ? null : 'no browser engine is installed'),
    deadline: deadlines.test,
    async start(atEnd) {
      for (const name of layer.ENGINES.filter((left) => !engines.includes(left)))
        console.log(`left out: ${name}, which needs ${layer.missingFor(name).join(', ')}`);
      const server = await layer.serve(site, '/dev/null');
      atEnd(() => server.close());
      const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-floors-'));
      atEnd(() => fs.rmSync(scratch, { recursive: true, force: true }));
      const floors = makeFloors(scratch);
      floors.server = await layer.serve(floors.site, '/dev/null');
      atEnd(() => floors.server.close());
      return { server, floors };
    },
    // Each row's figures are what it resolves to; the report is given them.
    rows: () => [
      ...engines.map((name) => ({ name: `${name}'s figures`, deadline: deadlines.row, measure: 'engine', engine: name })),
      { name: "each program's linear memory", measure: 'memory' },
      { name: 'the node runner against an empty module', measure: 'node' },
      { name: 'the report', measure: null },
    ],
    play({ server, floors }, row, { results }) {
      if (row.measure === 'engine')
        return measureEngine(layer, row.engine, server, floors);
      if (row.measure === 'memory')
        return memoryPerProgram();
      if (row.measure === 'node')
        return runnerAgainstEmpty();
      const measured = Object.fromEntries(engines.map((name) => [name, results.get(`${name}'s figures`)]));
      return report(engines, measured, results.get("each program's linear memory"),
                    results.get('the node runner against an empty module'));
    },
  });
}

// Every figure, in tables, and each against its target.
function report(engines, measured, memory, node) {
  const kib = (bytes) => (bytes / 1024).toFixed(1);
  const single = fs.readFileSync(singleFile);
  const singleGzipped = zlib.gzipSync(single, { level: 9 }).length;
  console.log(`- Date: ${new Date().toISOString().slice(0, 10)}`);
  console.log(`- Commit measured: ${commit()}`);
  console.log(`- Machine: ${os.cpus()[0].model}, ${os.cpus().length} cores, node ${process.version}`);
  console.log(`- Engines: ${engines.map((name) => measured[name].version).join(', ')}`);
  console.log(`- Medians: ${loads} fresh page loads and ${loads} floors, ${repeats} Enters, ${pasteCount} pastes and as many floors, ${repeats} alternating node runs of each kind`);
  console.log();
  // Every module the site holds: the seven programs' one.
  const modules = fs.readdirSync(site).filter((file) => file.endsWith('.wasm'));
  const codes = modules.map((file) => fs.readFileSync(path.join(site, file)));
  const wasmBytes = codes.reduce((sum, code) => sum + code.length, 0);
  const WASM_TARGET = 80000;
  console.log('| the site\'s modules | bytes | gzipped | target |');
  console.log('|---|---:|---:|---:|');
  modules.forEach((file, i) => console.log(`| ${file} | ${codes[i].length} | ${zlib.gzipSync(codes[i], { level: 9 }).length} | |`));
  console.log(`| all of them | ${wasmBytes} | | ≤ ${WASM_TARGET} |`);
  const verdicts = [`the site's modules: ${wasmBytes} bytes (target ≤ ${WASM_TARGET}): ${verdict(wasmBytes, WASM_TARGET)}`];
  console.log();
  console.log('| program | linear memory at the end of a run (KiB) |');
  console.log('|---|---:|');
  for (const name of programs)
    console.log(`| ${name} | ${memory[name] / 1024} |`);
  console.log();
  console.log('| the single file | bytes | target |');
  console.log('|---|---:|---:|');
  // The single file holds the programs' sources too, for the source view.
  const SINGLE_TARGET = 420000;
  const SINGLE_GZIPPED_TARGET = 160000;
  console.log(`| konzol-programok.html | ${single.length} | ≤ ${SINGLE_TARGET} |`);
  console.log(`| gzipped at level 9 | ${singleGzipped} | ≤ ${SINGLE_GZIPPED_TARGET} |`);
  verdicts.push(`the single file: ${single.length} bytes (target ≤ ${SINGLE_TARGET}): ${verdict(single.length, SINGLE_TARGET)}`);
  verdicts.push(`the single file gzipped: ${singleGzipped} bytes (target ≤ ${SINGLE_GZIPPED_TARGET}): `
                + `${verdict(singleGzipped, SINGLE_GZIPPED_TARGET)}`);
  console.log();
  const row = (label, value, target) => console.log(`| ${label} | ${engines.map((name) => value(measured[name])).join(' | ')} | ${target} |`);
  console.log(`| figure | ${engines.join(' | ')} | target |`);
  console.log(`|---|${engines.map(() => '---:').join('|')}|---:|`);
  row('the single file from file:// to all seven prompts (ms)', (m) => m.fromFile.toFixed(1), '');
  row('… its floor: the same file, its script the floor\'s (ms)', (m) => m.fromFileFloor.toFixed(1), '');
  row('… the page\'s share: the load less its floor (ms)', (m) => (m.fromFile - m.fromFileFloor).toFixed(1), `≤ ${LOAD_SHARE}`);
  row('… of it, seven memories alone: the floor that also makes seven, less the floor (ms)',
      (m) => (m.memoriesFloor - m.fromFileFloor).toFixed(1), '');
  row('the site over HTTP to all seven prompts (ms)', (m) => m.overHttp.toFixed(1), '');
  row('… its floor: the same site, its scripts the floor\'s (ms)', (m) => m.overHttpFloor.toFixed(1), '');
  row('… the page\'s share (ms)', (m) => (m.overHttp - m.overHttpFloor).toFixed(1), `≤ ${LOAD_SHARE}`);
  row('wallis_pi alone, the single file from file://, to its prompt (ms)', (m) => m.aloneFromFile.toFixed(1), '');
  row('… its share over the same floor (ms)', (m) => (m.aloneFromFile - m.fromFileFloor).toFixed(1), '');
  row('wallis_pi alone, the site over HTTP, to its prompt (ms)', (m) => m.aloneOverHttp.toFixed(1), '');
  row('… its share over the same floor (ms)', (m) => (m.aloneOverHttp - m.overHttpFloor).toFixed(1), '');
  row('Enter to the result\'s text (ms)', (m) => m.enter.toFixed(2), '≤ 16');
  row(`a paste of ${pastedBytes / 1e6} MB into vowel_ratio to its result (ms)`, (m) => m.paste.toFixed(0), '');
  row('… its floor: a page that takes the paste as UTF-8 lines (ms)', (m) => m.pasteFloor.toFixed(0), '');
  row('… the page\'s share (ms)', (m) => (m.paste - m.pasteFloor).toFixed(0), `≤ ${PASTE_SHARE}`);
  row('bytes the site sends, plain (KiB)', (m) => kib(m.sent.reduce((sum, body) => sum + body.length, 0)), '');
  row('bytes the site sends, each gzipped (KiB)',
      (m) => kib(m.sent.reduce((sum, body) => sum + zlib.gzipSync(body, { level: 9 }).length, 0)), '');
  for (const name of engines) {
    const m = measured[name];
    const share = (what, load, floor, target) => verdicts.push(
      `${name}, ${what}: ${load.toFixed(1)} ms less its floor of ${floor.toFixed(1)} ms = ${(load - floor).toFixed(1)} ms (target ≤ ${target}): ${verdict(load - floor, target)}`);
    share('the single file to seven prompts', m.fromFile, m.fromFileFloor, LOAD_SHARE);
    share('the site to seven prompts', m.overHttp, m.overHttpFloor, LOAD_SHARE);
    verdicts.push(`${name}, Enter to the result: ${m.enter.toFixed(2)} ms (target ≤ 16): ${verdict(m.enter, 16)}`);
    share('the paste', m.paste, m.pasteFloor, PASTE_SHARE);
  }
  if (measured.chromium) {
    const [first, second] = measured.chromium.heaps;
    console.log();
    console.log('| chromium\'s heap after restarts of wallis_pi | KiB |');
    console.log('|---|---:|');
    console.log(`| after ${restarts[0]} | ${kib(first)} |`);
    console.log(`| after ${restarts[1]} | ${kib(second)} |`);
    console.log(`| ratio | ${(second / first).toFixed(3)} |`);
    verdicts.push(`chromium's heap after ${restarts[1]} restarts: ${(second / first).toFixed(3)} × after ${restarts[0]} (target ≤ 1.1): ${verdict(second / first, 1.1)}`);
  }
  console.log();
  console.log('| the node runner | ms | target |');
  console.log('|---|---:|---:|');
  console.log(`| node run.mjs euler_sum | ${node.runner.toFixed(1)} | |`);
  console.log(`| node on an empty module | ${node.bare.toFixed(1)} | |`);
  console.log(`| run.mjs × the empty module | ${(node.runner / node.bare).toFixed(2)} | ≤ 1.3 |`);
  verdicts.push(`run.mjs: ${(node.runner / node.bare).toFixed(2)} × the empty module (target ≤ 1.3): ${verdict(node.runner / node.bare, 1.3)}`);
  console.log();
  for (const line of verdicts)
    console.log(`- ${line}`);
}

await main();
