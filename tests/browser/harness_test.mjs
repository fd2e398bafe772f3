// The browser tests' own harness: KONZOL_ROWS, a row's waits and the
// verdict's count of rows, and each chance by which
// it could fail a run that is right forced: a row that hangs, a SIGTERM in the middle of
// a row, the test's deadline, a process left with no closer (each played
// by harness_fixture.mjs, after which no process of it may be left); a
// download whose name comes before its bytes; a save at the turn of an
// hour; a port taken between its choice and the driver's bind.
//   node harness_test.mjs
// Needs node and Linux's /proc only.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { finishedFile, savedNameFits } from './saved_files.mjs';
import { freePort, startDriver } from './ports.mjs';
import { endOf, ended, processesWith, stop } from './processes.mjs';
import { runRows } from './row_runner.mjs';
import { DEADLINES, waitUntil } from './waits.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);

// harness_fixture.mjs in `mode`, with a mark of its own for what it
// starts; `whileRunning(child, output)` acts on it as it runs. Resolves to
// { child, output, left }, left being its processes still alive after it.
async function playFixture(mode, whileRunning = async () => {}, rows = undefined) {
  const mark = `${process.pid}-${mode}`;
  const env = { ...process.env, KONZOL_FIXTURE: mark };
  delete env.KONZOL_TEST_RUN;
  delete env.KONZOL_ROWS;
  if (rows)
    env.KONZOL_ROWS = rows;
  const child = spawn(process.execPath, [path.join(here, 'harness_fixture.mjs'), mode],
                      { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (data) => { output += data; });
  child.stderr.on('data', (data) => { output += data; });
  const exited = new Promise((resolve) => child.on('close', resolve));
  try {
    await whileRunning(child, () => output);
    await waitUntil(`the ${mode} fixture to end`, () => ended(child), DEADLINES.CLOSING);
    await exited;
  } finally {
    await stop(child);
  }
  return { child, output, left: processesWith('KONZOL_FIXTURE', mark) };
}

// The fixture ended with `status`, said each of `lines` (a text or a
// pattern), none of `absent`, and left nothing behind.
function expectFixture({ child, output, left }, lines, status = 1, absent = []) {
  if (child.exitCode !== status)
    throw new Error(`the fixture ended with ${endOf(child)}, not status ${status}:\n${output}`);
  const says = (line) => (line instanceof RegExp ? line.test(output) : output.includes(line));
  for (const line of lines)
    if (!says(line))
      throw new Error(`the fixture did not say ${line instanceof RegExp ? line : JSON.stringify(line)}:\n${output}`);
  for (const line of absent)
    if (says(line))
      throw new Error(`the fixture said ${line instanceof RegExp ? line : JSON.stringify(line)}:\n${output}`);
  if (left.length > 0)
    throw new Error(`left behind: ${left.map(({ pid, command }) => `${pid} ${command}`).join('; ')}`);
}

// A server that answers WebDriver's status as ready, as a driver does.
function decoy(port) {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify({ value: { ready: true, message: 'decoy' } }));
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

// A stand-in for WebKitWebDriver: it binds --port=N a moment after its
// start, or ends with status 1 where it cannot, and answers its status.
const STAND_IN = `
  const http = require('node:http');
  const port = Number(process.argv[1].slice('--port='.length));
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify({ value: { ready: true, message: 'stand-in' } }));
  });
  server.on('error', () => process.exit(1));
  setTimeout(() => server.listen(port, '127.0.0.1'), 300);`;

const statusAt = (port) => new Promise((resolve, reject) => {
  http.get(`http://127.0.0.1:${port}/status`, (response) => {
    let body = '';
    response.on('data', (data) => { body += data; });
    response.on('end', () => resolve(JSON.parse(body).value.message));
  }).on('error', reject);
});

// The stand-in started as the browser tests start WebKitWebDriver, the
// port it is first given taken, once chosen and before the stand-in's
// bind, by a decoy that answers as a driver does; the stand-in must end up
// on a port of its own, and the port tried again be counted: one line of
// its kind in the retry log, here one of the row's own.
async function driverOnItsOwnPort() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-retries-'));
  const log = path.join(folder, 'retries');
  const outer = process.env.KONZOL_RETRY_LOG;
  process.env.KONZOL_RETRY_LOG = log;
  try {
    await driverPastADecoy();
    const lines = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter((line) => line !== '') : [];
    if (lines.length !== 1 || !lines[0].startsWith("the stand-in's port\t"))
      throw new Error(`the retry log holds ${JSON.stringify(lines)}, not one line of the stand-in's port`);
  } finally {
    if (outer === undefined)
      delete process.env.KONZOL_RETRY_LOG;
    else
      process.env.KONZOL_RETRY_LOG = outer;
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

async function driverPastADecoy() {
  let held = null;
  const choose = async () => {
    const port = await freePort();
    held ??= await decoy(port);
    return port;
  };
  const { child, port } = await startDriver('the stand-in', process.execPath,
                                            (chosen) => ['-e', STAND_IN, '--', `--port=${chosen}`], process.env, choose);
  try {
    const said = await statusAt(port);
    if (said !== 'stand-in' || held.address().port === port)
      throw new Error(`port ${port} is answered by the ${said}`);
  } finally {
    await stop(child);
    await new Promise((resolve) => held.close(resolve));
  }
}

const ROWS = [
  {
    name: 'a row that hangs fails at its deadline, naming its wait, and leaves nothing',
    play: async () => expectFixture(await playFixture('hang'), [
      'FAILED: a row that hangs:', 'passed its deadline of 1 s, waiting for a sign that never comes',
      'not played: the row after it', "FAILED: the runner's hang: 1 of 2 rows failed, 1 not played"]),
  },
  {
    name: 'a row past its deadline in two waits at once names both',
    play: async () => expectFixture(await playFixture('two-waits'), [
      'a row in two waits passed its deadline of 1 s, waiting for the first sign, and for the second sign',
      "FAILED: the runner's two-waits: 1 of 1 row failed"]),
  },
  {
    name: 'a SIGTERM in the middle of a row fails it and leaves nothing',
    play: async () => expectFixture(await playFixture('signal', async (child, output) => {
      await waitUntil('the row to be under way', () => output().includes('under way'));
      child.kill('SIGTERM');
    }), ['FAILED: a row under way:', 'stopped by SIGTERM', "FAILED: the runner's signal: 1 of 1 row failed"]),
  },
  {
    name: "the test's deadline fails the row under way, and no further row is played",
    play: async () => {
      const played = await playFixture('deadline');
      expectFixture(played, ['ok: row 1', "the test's deadline of 3 s passed", 'not played: ',
                             /FAILED: the runner's deadline: 1 of 5 rows failed, [1-4] not played\n/]);
      if (played.output.includes('ok: row 5'))
        throw new Error(`the last row was played:\n${played.output}`);
    },
  },
  {
    name: 'a process with no closer is found, named and ended',
    play: async () => expectFixture(await playFixture('forgotten'), [
      'ok: a row that passes', 'FAILED: processes left behind, now killed:', 'sleep 300',
      "FAILED: the runner's forgotten: 2 processes were left behind\n"], 1, [/rows? failed/]),
  },
  {
    name: 'a start that fails is told as the start, not as a row, and what it started is ended',
    play: async () => expectFixture(await playFixture('broken-start'), [
      'FAILED: the start: Error: the start broke', "FAILED: the runner's broken-start: its start failed\n"],
    1, [/rows? failed/, 'ok: a row after a broken start', 'left behind']),
  },
  {
    name: 'KONZOL_ROWS plays only the rows it names',
    play: async () => {
      const played = await playFixture('chosen', undefined, '^row 2$');
      expectFixture(played, ['1 of the 3 rows', 'ok: row 2'], 0);
      if (/ok: row [13]/.test(played.output))
        throw new Error(`another row was played:\n${played.output}`);
    },
  },
  {
    name: 'KONZOL_ROWS that matches no row is a usage error of its own, and what was started is ended',
    play: async () => expectFixture(await playFixture('chosen', undefined, '^no such row$'), [
      "usage: KONZOL_ROWS=^no such row$ matches no row's name; the rows are: row 1; row 2; row 3\n"],
    2, ['FAILED', 'ok: row']),
  },
  {
    name: 'a download is read once whole: its name before its bytes, then its bytes before the word',
    play: () => {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-harness-'));
      try {
        const text = 'Adj meg karaktereket:\nalmaq\n';
        const file = path.join(folder, 'vowel_ratio-2027-01-03-1059.txt');
        const finished = [];
        fs.writeFileSync(file, '');
        if (finishedFile(folder, finished) !== false)
          throw new Error('an empty name with no word was read');
        finished.push({ name: path.basename(file), bytes: Buffer.byteLength(text) });
        if (finishedFile(folder, finished) !== false)
          throw new Error("the word was taken for the bytes' coming");
        fs.writeFileSync(file, text.slice(0, 10));
        if (finishedFile(folder, finished) !== false)
          throw new Error('a part was read');
        fs.writeFileSync(file, text);
        if (finishedFile(folder, finished).text !== text)
          throw new Error('the whole file was not read');
      } finally {
        fs.rmSync(folder, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'a save at 10:59:59.9 on a pinned clock may be named for either minute',
    play: () => {
      const cases = [
        [new Date(2027, 0, 3, 10, 59, 59, 900), new Date(2027, 0, 3, 11, 0, 0, 100), [
          ['wallis_pi-2027-01-03-1059.txt', true], ['wallis_pi-2027-01-03-1100.txt', true],
          ['wallis_pi-2027-01-03-1058.txt', false], ['wallis_pi-2027-01-03-1101.txt', false],
          ['euler_sum-2027-01-03-1100.txt', false], ['wallis_pi-2027-01-03-1160.txt', false]]],
        [new Date(2026, 11, 31, 23, 59, 59, 900), new Date(2027, 0, 1, 0, 0, 0, 100), [
          ['wallis_pi-2026-12-31-2359.txt', true], ['wallis_pi-2027-01-01-0000.txt', true],
          ['wallis_pi-2027-01-01-2359.txt', false]]],
      ];
      for (const [before, after, names] of cases)
        for (const [name, fits] of names)
          if (savedNameFits(name, 'wallis_pi', before, after) !== fits)
            throw new Error(`${name} ${fits ? 'does not fit' : 'fits'} a save between ${before} and ${after}`);
    },
  },
  {
    name: "a port taken between its choice and the driver's bind is tried again",
    play: driverOnItsOwnPort,
  },
];

// Several times what its rows take on a quiet machine; with the closers'
// time, within its ctest TIMEOUT (tests/deadlines_test.py checks).
const DEADLINE = 90_000;

await runRows({
  test: "the browser tests' harness",
  unavailable: () => (fs.existsSync('/proc/self/environ') ? null : "the harness test needs Linux's /proc"),
  start: async () => null,
  rows: () => ROWS,
  play: (shared, row) => row.play(),
  deadline: DEADLINE,
});
