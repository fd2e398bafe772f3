// How the browser tests wait: one poll, `waitUntil`, what a row waits for
// now, and every deadline by name, each as long as it is for the reason beside it. A deadline is
// seconds where the thing waited for takes milliseconds: on a shared, busy
// machine a test must not fail because it is slow, only because it is wrong.
import { AsyncLocalStorage } from 'node:async_hooks';

export const DEADLINES = {
  // What a page does for a key or a click: milliseconds, seconds when busy.
  STEP: 10000,
  // A page's load to seven running programs, or a driver's page load.
  LOAD: 30000,
  // 40,000 lines pasted, counted by the program and laid out by the page.
  PASTE: 30000,
  // An announcement to reach AT-SPI's listener from the engine.
  ANNOUNCEMENT: 30000,
  // A service of the desktop (WebKitWebDriver, openbox, speech-dispatcher)
  // to listen or to manage the screen: under a second when quiet.
  SERVICE: 20000,
  // Orca to say it is on. It ends itself where loading its settings takes
  // over 10 s, and is then started once more.
  ORCA_ON: 60000,
  // Orca to fall quiet after a step: it reads a loaded page through.
  ORCA_SETTLES: 60000,
  // A process asked to end: politely, then for sure.
  PROCESS_END: 5000,
  // A row, from its start to its verdict: each row says how long it took
  // (docs/testing.md has the longest).
  ROW: 300000,
  // A whole test, its start and rows (docs/testing.md has the longest);
  // then CLOSING for what ends what it started.
  // Together below ctest's TIMEOUT of 900 s for the browser tests
  // (tests/cross_cases.cmake), so that the closers always run.
  TEST: 780000,
  CLOSING: 60000,
};

// Pauses that wait for nothing to not happen: a person's pace, and how
// often a file or a place is looked at again.
export const MOMENTS = {
  // Between two looks at where a target lies, before a click through X.
  KEEPS_STILL: 300,
  // Between two looks at Orca's debug file, which it writes a line at a time.
  ORCA_LOG: 200,
};

// How long Orca does nothing before what it says for a step counts as said
// in full: it takes up to a second or so between events of one step.
export const ORCA_QUIET = 2500;

// Between two looks of waitUntil's check.
const POLL = 20;

export const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// A row as the runner plays it: its name, its deadline in milliseconds,
// and the waits it is in now. The runner gives it to the row and plays the
// row within it (`withinRow`), so that every waitUntil of the row, however
// deep in the engines' layer, counts in that row's waits and no other's;
// a step left running past its row's deadline counts in its own.
export class RowContext {
  constructor(name, deadline) {
    this.name = name;
    this.deadline = deadline;
    this.waits = new Set();
  }

  // For the message of a row that passed its deadline.
  doing() {
    return this.waits.size > 0 ? `waiting for ${[...this.waits].map((wait) => wait.what).join(', and for ')}`
      : 'in no wait of its own (in a call to an engine, its driver or a process)';
  }
}

const rowPlayed = new AsyncLocalStorage();

// Runs `action()` as a step of the row `context`: what it waits for, and
// what it starts waits for, counts in that row's waits.
export const withinRow = (context, action) => rowPlayed.run(context, action);

// Resolves, to what it resolved to, once `check()` resolves to a true
// value. A check that throws means "not yet": on a busy machine the page
// may not have made what it reads. At the deadline it throws, naming the
// last error.
export async function waitUntil(what, check, milliseconds = DEADLINES.STEP) {
  const deadline = Date.now() + milliseconds;
  let lastError = null;
  // One wait of a row may run beside another of the same row; each is its own entry.
  const entry = { what };
  const row = rowPlayed.getStore();
  row?.waits.add(entry);
  try {
    while (Date.now() < deadline) {
      try {
        const value = await check();
        if (value)
          return value;
        lastError = null;
      } catch (error) {
        lastError = error;
      }
      await pause(POLL);
    }
  } finally {
    row?.waits.delete(entry);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}
