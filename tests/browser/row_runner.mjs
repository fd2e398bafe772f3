// The one runner of the browser tests and the benchmark's smoke tests: it
// checks that the machine has what the test needs, starts what its rows
// share, plays each row, says "ok" or "FAILED" with the reason for each,
// ends what it started, and ends the process with the test's verdict.
// Without what it needs a test skips (status 77), saying why; with
// CI=true, as .ci/run sets it, it fails instead.
//
// A test never outlives its deadlines: a row past its own fails, naming
// what it waited for; at the test's deadline, or at SIGTERM or SIGINT, the
// row under way fails and no further row is played. In every case what
// the test started is ended, and then a check finds every process it
// started, by a mark in their environment, ended.
import { endLeftBehind, onStopSignal } from './processes.mjs';
import { DEADLINES, RowContext, withinRow } from './waits.mjs';

const PASSED = 0;
const FAILED = 1;
const USAGE = 2;
const SKIPPED = 77;

// The mark each process a test starts inherits: the id of the run that set
// it, the one that checks for what was left (a test that runs itself again
// in a D-Bus session of its own shares its mark with that run, whose check
// would count the session's own services).
const MARK = 'KONZOL_TEST_RUN';

// What ends a test before its rows are done: its deadline or a signal.
class Stopped extends Error {}

// A way the test was used that cannot work: its line says how.
class Misused extends Error {}

// Runs a test of rows and ends the process with its verdict. Options:
//   test: what the messages call it;
//   unavailable(): why it cannot run here, or null; may resolve to it;
//   again(): where given, runs this script once more inside what it needs
//     (a D-Bus session), resolving to how that run ended (a ChildProcess,
//     its `error` set where it did not start), or to null inside it, where
//     the rows are then played;
//   start(atEnd): resolves to what the rows share, handing each thing it
//     starts to atEnd(close), which ends it once the rows are done, the
//     last started first, even where starting failed; close is given the
//     names of the rows that failed;
//   rows(shared): the rows, each with a name and, where it needs longer
//     than DEADLINES.ROW, a deadline in milliseconds;
//   play(shared, row, context): throws where the row fails; `context` is
//     the row's RowContext: its name, its deadline and what it waits for;
//   deadline: the test's, in milliseconds, DEADLINES.TEST where not given.
// With KONZOL_SHOW_DEADLINES set it only prints how long the test may take
// at most, for tests/deadlines_test.py to hold against ctest's TIMEOUT.
export async function runRows(options) {
  const { test, unavailable, again = async () => null, deadline = DEADLINES.TEST } = options;
  if (process.env.KONZOL_SHOW_DEADLINES) {
    const most = { test: deadline, closing: DEADLINES.CLOSING, leftBehind: DEADLINES.PROCESS_END };
    console.log(`deadlines: ${JSON.stringify(most)}`);
    process.exit(PASSED);
  }
  const ownsMark = process.env[MARK] === undefined;
  process.env[MARK] ??= String(process.pid);
  const stopping = stopAtDeadlineOrSignal(deadline);
  const verdict = new Verdict(test);
  const why = await unavailable();
  const inner = why ? null : await again();
  if (why)
    verdict.unavailable(why);
  else if (inner)
    verdict.ranInside(inner);
  else
    await playRows(options, stopping, verdict);
  if (ownsMark)
    verdict.leftBehind(await endLeftBehind(MARK, process.env[MARK]));
  stopping.clear();
  process.exit(verdict.say());
}

// Starts what the rows share, plays each chosen row in turn, and ends
// what was started, telling `verdict` each outcome.
async function playRows({ start, rows, play, cannot = () => null }, stopping, verdict) {
  const closers = [];
  const results = new Map();
  try {
    const shared = await stopping.within(start((close) => closers.unshift(close)));
    const all = chosen(rows(shared));
    verdict.rowsChosen(all.length);
    for (const [index, row] of all.entries()) {
      let why;
      try {
        why = cannot(shared, row);
      } catch (error) {
        // A row that cannot even be asked about, as one with an unknown verb, fails.
        verdict.rowFailed(row.name);
        console.log(`FAILED: ${row.name}:\n  ${error.message}`);
        continue;
      }
      if (why) {
        verdict.cannotPlay(row.name, why);
        console.log(`not played: ${row.name}: ${why}`);
        continue;
      }
      const started = Date.now();
      const context = new RowContext(row.name, row.deadline ?? DEADLINES.ROW);
      context.results = results;
      try {
        results.set(row.name, await stopping.within(withinRow(context, () => play(shared, row, context)), context));
        console.log(`ok: ${row.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (error) {
        verdict.rowFailed(row.name);
        console.log(`FAILED: ${row.name}:\n  ${error.message.split('\n').join('\n  ')}`);
        if (error instanceof Stopped) {
          const rest = all.slice(index + 1).map((left) => left.name);
          verdict.notPlayed(rest.length);
          if (rest.length > 0)
            console.log(`not played: ${rest.join('; ')}`);
          break;
        }
      }
    }
  } catch (error) {
    if (error instanceof Misused) {
      verdict.misused(error.message);
    } else {
      verdict.startFailed();
      console.log(`FAILED: the start: ${error instanceof Stopped ? error.message : error.stack ?? error}`);
    }
  } finally {
    await closeAll(closers, verdict.failedRows);
  }
}

// What the test came to, and the line that says it.
class Verdict {
  constructor(test) {
    this.test = test;
    this.failedRows = [];
    this.rows = 0;
    this.unplayed = 0;
    this.unplayable = [];
    this.startBroke = false;
    this.left = [];
    this.why = null;
    this.misuse = null;
    this.inner = null;
  }

  unavailable(why) { this.why = why; }
  ranInside(inner) { this.inner = inner; }
  misused(how) { this.misuse = how; }
  startFailed() { this.startBroke = true; }
  rowsChosen(count) { this.rows = count; }
  rowFailed(name) { this.failedRows.push(name); }
  notPlayed(count) { this.unplayed = count; }
  cannotPlay(name, why) { this.unplayable.push(`${name} (${why})`); }
  leftBehind(left) { this.left = left; }

  // Says the verdict, where there is more to say than each row's line,
  // and gives the status the process ends with.
  say() {
    if (this.unplayable.length > 0)
      console.log(`not played here, ${this.unplayable.length} of ${this.rows} rows: ${this.unplayable.join('; ')}`);
    if (this.left.length > 0)
      console.log(`FAILED: processes left behind, now killed: ${
        this.left.map(({ pid, command }) => `${pid} ${command}`).join('; ')}`);
    const failures = [
      ...(this.startBroke ? ['its start failed'] : []),
      ...(this.failedRows.length > 0 ? [`${this.failedRows.length} of ${this.rows} ${this.rows === 1 ? 'row' : 'rows'} failed${
        this.unplayed > 0 ? `, ${this.unplayed} not played` : ''}`] : []),
      ...(this.left.length > 0 ? [`${this.left.length} ${this.left.length === 1 ? 'process was' : 'processes were'} left behind`]
        : []),
      ...(this.inner?.error ? [`its run in a D-Bus session of its own did not start: ${this.inner.error.message}`] : []),
    ];
    if (this.why && process.env.CI === 'true')
      failures.push(this.why);
    if (this.misuse) {
      console.error(`usage: ${this.misuse}`);
      return failures.length > 0 ? FAILED : USAGE;
    }
    if (failures.length > 0) {
      console.error(`FAILED: ${this.test}: ${failures.join('; ')}`);
      return FAILED;
    }
    if (this.why) {
      console.log(`skipped: ${this.why}`);
      return SKIPPED;
    }
    return this.inner ? this.inner.exitCode ?? FAILED : PASSED;
  }
}

// The rows whose names match KONZOL_ROWS, a regular expression, where it
// is set: `KONZOL_ROWS='^wallis_pi' ctest -R '^wasm\.browser\.chromium$'`
// plays wallis_pi's rows only. None matching is a misuse, naming them all.
function chosen(all) {
  const pattern = process.env.KONZOL_ROWS;
  if (!pattern)
    return all;
  const matching = new RegExp(pattern);
  const some = all.filter((row) => matching.test(row.name));
  if (some.length === 0)
    throw new Misused(`KONZOL_ROWS=${pattern} matches no row's name; the rows are: ${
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
  const unheard = onStopSignal((signal) => stopWith(new Stopped(`stopped by ${signal}`)));
  return {
    // `step` settled, or a Stopped error at the test's end; where `row`,
    // a RowContext, is given, also at the row's deadline, naming the row
    // and what it waits for.
    within(value, row) {
      const step = Promise.resolve(value);
      step.catch(() => {}); // a step left running must not end the process when it fails at last
      const racers = [step, stopped];
      let rowTimer;
      if (row instanceof RowContext)
        racers.push(new Promise((resolve, reject) => {
          rowTimer = setTimeout(() => reject(new Stopped(
            `${row.name} passed its deadline of ${row.deadline / 1000} s, ${row.doing()}`)), row.deadline);
        }));
      return Promise.race(racers).finally(() => clearTimeout(rowTimer));
    },
    clear() {
      clearTimeout(timer);
      unheard();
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

// Exits with the usage line where `ok` is false.
export function usage(ok, line) {
  if (!ok) {
    console.error(`usage: ${line}`);
    process.exit(USAGE);
  }
}
