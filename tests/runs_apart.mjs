// Runs of the one module are apart: two programs at once, and a restart of
// one while another waits for input, each write and end exactly as the same
// run alone, with its own memory and its own exit status. income_search
// keeps its drawn incomes on its stack while it waits; a run in the same
// instance would overwrite them, and its answer would change.
//   node runs_apart.mjs SITE_DIR
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const site = process.argv[2];
if (!site) {
  console.error('usage: node runs_apart.mjs SITE_DIR');
  process.exit(2);
}
const { fileType, run, Stopped } = await import(pathToFileURL(path.join(site, 'runtime.mjs')));
const module = await WebAssembly.compile(fs.readFileSync(path.join(site, 'konzol.wasm')));
// The clock every run reads, so that a run's draws are those of the same run alone.
const NOW = 1767225600n * 1000000000n;
const INTERRUPTED = 130;

// A run whose reads wait until `give` types a line (or, given nothing, ends
// the input) or `stop` ends the run.
function start(name) {
  let output = '';
  let reader = null;
  let reading = null;
  const decoder = new TextDecoder();
  const nextRead = () => new Promise((resolve) => { reading = resolve; });
  let read = nextRead();
  const host = {
    read: () => new Promise((resolve, reject) => {
      reader = { resolve, reject };
      reading();
    }),
    write: (fd, bytes) => {
      output += decoder.decode(bytes, { stream: true });
      return 0;
    },
    fileType: () => fileType.CHARACTER_DEVICE,
    realTime: () => NOW,
  };
  const ended = run(module, name, host);
  return {
    ended,
    output: () => output,
    // Until the program waits for input.
    waiting: () => Promise.race([read, ended.then(() => { throw new Error(`${name} ended before it read`); })]),
    give(text) {
      read = nextRead();
      reader.resolve(new TextEncoder().encode(text));
    },
    stop() {
      reader.reject(new Stopped(INTERRUPTED));
    },
  };
}

async function endOf(one) {
  const status = await one.ended;
  return { output: one.output(), status };
}

// A run alone: `lines` typed as it asks, each once it reads.
async function alone(name, lines) {
  const one = start(name);
  for (const line of lines) {
    await one.waiting();
    one.give(line);
  }
  return endOf(one);
}

// The seventh income income_search drew, which it then finds in its seventh month.
const seventhIncome = (output) => `${output.match(/\d{7,8}/g)[6]}\n`;

// income_search waiting for its answer, and the answer that finds its seventh month.
async function incomeWaiting() {
  const income = start('income_search');
  await income.waiting();
  return [income, seventhIncome(income.output())];
}

const failures = [];
function expectSame(what, got, wanted) {
  if (got.output !== wanted.output || got.status !== wanted.status)
    failures.push(`${what}: ${JSON.stringify(got)}, alone ${JSON.stringify(wanted)}`);
}

async function twoAtOnce() {
  const [income, value] = await incomeWaiting();
  // top_average ends at the end of its input, with a status of its own,
  // while income_search waits.
  const top = start('top_average');
  await top.waiting();
  top.give('');
  const topEnded = await endOf(top);
  income.give(value);
  const incomeEnded = await endOf(income);
  const incomeAlone = await alone('income_search', [value]);
  const topAlone = await alone('top_average', ['']);
  if (incomeAlone.status === topAlone.status || !incomeAlone.output.includes('7. honapban'))
    failures.push(`two at once: the runs alone do not tell runs apart: ${JSON.stringify([incomeAlone, topAlone])}`);
  expectSame('income_search beside top_average', incomeEnded, incomeAlone);
  expectSame('top_average beside income_search', topEnded, topAlone);
}

async function restartWhileAnotherWaits() {
  const [income, value] = await incomeWaiting();
  const first = start('wallis_pi');
  await first.waiting();
  first.stop();
  const stopped = await first.ended;
  const again = start('wallis_pi');
  await again.waiting();
  again.give('1000\n');
  const againEnded = await endOf(again);
  income.give(value);
  const incomeEnded = await endOf(income);
  if (stopped !== INTERRUPTED)
    failures.push(`the stopped wallis_pi ended with ${stopped}, not ${INTERRUPTED}`);
  expectSame('wallis_pi restarted while income_search waits', againEnded, await alone('wallis_pi', ['1000\n']));
  expectSame('income_search after a restart beside it', incomeEnded, await alone('income_search', [value]));
}

await twoAtOnce();
await restartWhileAnotherWaits();
for (const failure of failures)
  console.error(`runs_apart.mjs: ${failure}`);
process.exit(failures.length > 0 ? 1 : 0);
