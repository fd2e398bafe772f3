// The processes the tests start and their end: how a child ended, ending
// one by its id, the processes a run left behind, and SIGTERM and SIGINT,
// which are caught here alone.
import fs from 'node:fs';

import { DEADLINES, pause, waitUntil } from './waits.mjs';

// How a child ended, `child` being a spawned ChildProcess or what
// spawnSync gave back: { status, signal }, both null while it runs.
const endingOf = (child) => ('exitCode' in child ? { status: child.exitCode, signal: child.signalCode }
                                                  : { status: child.status, signal: child.signal });

// Whether a child process has ended, by its status or by a signal.
export function ended(child) {
  const { status, signal } = endingOf(child);
  return status !== null || signal !== null;
}

// Whether it ended by itself with status 0.
export function succeeded(child) {
  const { status, signal } = endingOf(child);
  return status === 0 && signal === null;
}

// How a child ended, for a message; a signal is named as a signal.
export function endOf(child) {
  if (child.error)
    return `no start: ${child.error.message}`;
  const { status, signal } = endingOf(child);
  return signal !== null ? `signal ${signal}` : `status ${status}`;
}

// Throws where `child` has ended; for a check of waitUntil that must stop
// waiting for a process that is gone.
export function stillRunning(child, name) {
  if (ended(child))
    throw new Error(`${name} ended (${endOf(child)})`);
}

// Ends a process of our own by its id: politely, then for sure.
export async function stop(child) {
  if (!child || ended(child))
    return;
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    child.kill(signal);
    try {
      await waitUntil(`a process to end on ${signal}`, () => ended(child), DEADLINES.PROCESS_END);
      return;
    } catch {
      // then for sure
    }
  }
}

// The signals that ask a test to stop. Each goes to every handler given
// to onStopSignal, in the order given; while one is given, a signal does
// not end the process by itself, so that its closers can run.
const STOP_SIGNALS = ['SIGTERM', 'SIGINT'];
const stopHandlers = new Set();
const relay = (signal) => {
  for (const handler of stopHandlers)
    handler(signal);
};

// Hands each SIGTERM and SIGINT to `handler(signal)`, until the function
// it returns is called.
export function onStopSignal(handler) {
  if (stopHandlers.size === 0)
    for (const signal of STOP_SIGNALS)
      process.on(signal, relay);
  stopHandlers.add(handler);
  return () => {
    stopHandlers.delete(handler);
    if (stopHandlers.size === 0)
      for (const signal of STOP_SIGNALS)
        process.off(signal, relay);
  };
}

// The fields of /proc/PID/stat that are read, numbered as proc(5) numbers
// them; those after the command's name, which may hold spaces, are read
// from the last ')' on, the first of them being FIRST_AFTER_NAME.
const STAT = { FIRST_AFTER_NAME: 3, STATE: 3, START_TIME: 22 };
const ZOMBIE = 'Z';

// Read from /proc: a process's start, in clock ticks since boot, and its
// command line; null where it is gone, a zombie, or not ours to read.
function processInfo(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const field = (number) => fields[number - STAT.FIRST_AFTER_NAME];
    if (field(STAT.STATE) === ZOMBIE)
      return null;
    const environment = fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
    const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0').join(' ').trim();
    return { pid, startedAt: Number(field(STAT.START_TIME)), environment, command };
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

// Between two looks at /proc for processes still ending.
const LOOK_AGAIN = 100;

// The processes with `variable` set to `value` in their environment that
// have not ended within DEADLINES.PROCESS_END, each then killed: a list
// of { pid, command }, empty where none was left.
export async function endLeftBehind(variable, value) {
  let left = processesWith(variable, value);
  const until = Date.now() + DEADLINES.PROCESS_END;
  while (left.length > 0 && Date.now() < until) {
    await pause(LOOK_AGAIN);
    left = processesWith(variable, value);
  }
  for (const { pid } of left) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
  return left;
}
