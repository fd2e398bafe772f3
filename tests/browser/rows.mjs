// The one runner of the browser tests: it checks that the machine has what
// the test needs, starts what its rows share, plays each row, says "ok" or
// "FAILED" with the reason for each, ends what it started, and exits 1
// where a row failed. Without what it needs a test skips (status 77),
// saying why; with CI=true, as .ci/run sets it, it fails instead.
//
// A test never outlives its deadlines: a row past its own fails, naming
// what it waited for; at the test's deadline, or at SIGTERM or
// SIGINT, the row under way fails and no further row is played. In every
// case what the test started is ended, and then a check finds every
// process it started, by a mark in their environment, ended.
import fs from 'node:fs';

import { DEADLINES, pause, waitingFor } from './waits.mjs';

const SKIPPED = 77;

// The mark each process a test starts inherits: the id of the outermost
// run of the test (a test that runs itself again in a D-Bus session of its
// own shares its mark with that run).
const MARK = 'KONZOL_TEST_RUN';

export function unavailable(why) {
  if (process.env.CI === 'true') {
    console.error(`FAILED: ${why}`);
    process.exit(1);
  }
  console.log(`skipped: ${why}`);
  process.exit(SKIPPED);
}

// The reason a test cannot run for want of `packages` (Debian's names), or null.
export const lacking = (test, packages) =>
  (packages.length > 0 ? `${test} needs ${packages.join(', ')} (Debian packages)` : null);

// What ends a test before its rows are done: its deadline or a signal.
class Stopped extends Error {}

// test: what the messages call it; unavailable(): why it cannot run here,
// or null; again(): where given, runs this script once more inside what
// it needs (a D-Bus session), resolving to how that run ended, or to null
// inside it; start(atEnd): resolves to what the rows share, handing each
// thing it starts to atEnd(close), which ends it once the rows are done,
// the last started first, even where starting failed; close is given the
// names of the rows that failed. rows(shared): the rows, each with a name
// and, where it needs longer than DEADLINES.ROW, a deadline in ms;
// play(shared, row): throws where the row fails. deadline: the test's.
export async function runRows({ test, unavailable: why, again, start, rows, play, deadline = DEADLINES.TEST }) {
  const reason = await why();
  if (reason)
    unavailable(reason);
  // The outermost run checks for what was left, once all has ended: a
  // run inside a D-Bus session would count the session's own services.
  const outermost = process.env[MARK] === undefined;
  process.env[MARK] ??= String(process.pid);
  const stop = stopAtDeadlineOrSignal(deadline);
  const failures = [];
  const inner = again ? await again() : null;
  if (inner) {
    failures.push(...await leftBehind());
    stop.clear();
    endAs(test, failures, inner);
  }
  const closers = [];
  try {
    const shared = await stop.within(start((close) => closers.unshift(close)), 'the start');
    const all = chosen(rows(shared));
    for (const [index, row] of all.entries()) {
      const started = Date.now();
      try {
        await stop.within(play(shared, row), row.name, row.deadline ?? DEADLINES.ROW);
        console.log(`ok: ${row.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (error) {
        failures.push(row.name);
        console.log(`FAILED: ${row.name}:\n  ${error.message.split('\n').join('\n  ')}`);
        if (error instanceof Stopped) {
          const rest = all.slice(index + 1).map((left) => left.name);
          if (rest.length > 0)
            console.log(`not played: ${rest.join('; ')}`);
          break;
        }
      }
    }
  } catch (error) {
    failures.push('the start');
    console.log(`FAILED: the start: ${error instanceof Stopped ? error.message : error.stack ?? error}`);
  } finally {
    await closeAll(closers, failures);
  }
  if (outermost)
    failures.push(...await leftBehind());
  stop.clear();
  endAs(test, failures);
}

// The rows whose names match KONZOL_ROWS, a regular expression, where it
// is set: `KONZOL_ROWS='^wallis_pi' ctest -R '^wasm\.browser\.chromium$'`
// plays wallis_pi's rows only. None matching is a failure, naming them all.
function chosen(all) {
  const pattern = process.env.KONZOL_ROWS;
  if (!pattern)
    return all;
  const matching = new RegExp(pattern);
  const some = all.filter((row) => matching.test(row.name));
  if (some.length === 0)
    throw new Stopped(`no row's name matches KONZOL_ROWS=${pattern}; the rows are: ${
      all.map((row) => row.name).join('; ')}`);
  console.log(`KONZOL_ROWS=${pattern}: ${some.length} of the ${all.length} rows`);
  return some;
}

// The test's deadline and its signals, and how a step is held to them.
function stopAtDeadlineOrSignal(milliseconds) {
  let stopWith;
  const stopped = new Promise((resolve, reject) => { stopWith = reject; });
  stopped.catch(() => {});
  const timer = setTimeout(() => stopWith(new Stopped(`the test's deadline of ${milliseconds / 1000} s passed`)),
                           milliseconds);
  const onSignal = (signal) => stopWith(new Stopped(`stopped by ${signal}`));
  for (const signal of ['SIGTERM', 'SIGINT'])
    process.on(signal, onSignal);
  return {
    // `step` settled, or a Stopped error at the test's end or after
    // `ms`, naming `what` and the wait it was in.
    within(value, what, ms) {
      const step = Promise.resolve(value);
      step.catch(() => {}); // a step left running must not end the process when it fails at last
      const racers = [step, stopped];
      let rowTimer;
      if (ms !== undefined)
        racers.push(new Promise((resolve, reject) => {
          rowTimer = setTimeout(() => reject(new Stopped(
            `${what} passed its deadline of ${ms / 1000} s, ${waitingFor()}`)), ms);
        }));
      return Promise.race(racers).finally(() => clearTimeout(rowTimer));
    },
    clear() {
      clearTimeout(timer);
      for (const signal of ['SIGTERM', 'SIGINT'])
        process.off(signal, onSignal);
    },
  };
}

// Each closer in turn, the whole within DEADLINES.CLOSING: a closer that
// hangs must not keep the others, or the check after them, from running.
async function closeAll(closers, failures) {
  const until = Date.now() + DEADLINES.CLOSING;
  for (const close of closers) {
    let timer;
    try {
      await Promise.race([close(failures), new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error('it did not end in time')), Math.max(0, until - Date.now()));
      })]);
    } catch (error) {
      console.log(`could not end what a row needed: ${error.message}`);
    } finally {
      clearTimeout(timer);
    }
  }
}

// The processes that carry this run's mark and started after this one:
// what it started, directly or not. Each is ended; where any was left,
// its failure, naming them.
async function leftBehind() {
  const markedProcesses = () => processesWith(MARK, process.env[MARK]);
  let left = markedProcesses();
  const until = Date.now() + DEADLINES.PROCESS_END;
  while (left.length > 0 && Date.now() < until) {
    await pause(100);
    left = markedProcesses();
  }
  if (left.length === 0)
    return [];
  for (const { pid } of left) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
  const named = left.map(({ pid, command }) => `${pid} ${command}`).join('; ');
  console.log(`FAILED: processes left behind, now killed: ${named}`);
  return ['processes left behind'];
}

// Read from /proc: a process's start, in clock ticks since boot, and its
// command line; null where it is gone, a zombie, or not ours to read.
function processInfo(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (fields[0] === 'Z')
      return null;
    const environment = fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
    const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0').join(' ').trim();
    return { pid, startedAt: Number(fields[19]), environment, command };
  } catch {
    return null;
  }
}

// The live processes, but this one, started after it, whose environment
// sets `variable` to `value`.
export function processesWith(variable, value) {
  const self = processInfo(process.pid);
  const wanted = `${variable}=${value}`;
  return fs.readdirSync('/proc').filter((entry) => /^[0-9]+$/.test(entry)).map(Number)
    .filter((pid) => pid !== process.pid).map(processInfo)
    .filter((info) => info && info.startedAt > self.startedAt && info.environment.includes(wanted));
}

// Ends this process: as `inner` ended where it is given and nothing else
// failed, else with 1 where anything failed.
function endAs(test, failures, inner = null) {
  if (failures.length > 0) {
    console.error(`${failures.length} rows failed: ${test}`);
    process.exit(1);
  }
  if (inner?.error) {
    console.error(`${test}: its run in a D-Bus session of its own did not start: ${inner.error.message}`);
    process.exit(1);
  }
  if (inner)
    process.exit(inner.exitCode ?? 1);
}

// Exits with the usage line where `ok` is false.
export function usage(ok, line) {
  if (!ok) {
    console.error(`usage: ${line}`);
    process.exit(2);
  }
}
