// A test of the runner's own, for harness_test.mjs: what it starts is what
// a browser test starts, a process in a process group of its own and a
// child of that process, and its rows fail as a browser test's can.
//   node harness_fixture.mjs hang|two-waits|signal|deadline|forgotten|chosen|broken-start
// hang: a row waits past its deadline; two-waits: a row waits for two
// things at once past its deadline; signal: a row waits until SIGTERM;
// deadline: the test's own deadline passes; forgotten: a process is left
// with no closer to end it; chosen: three rows that pass; broken-start:
// the start fails once it has started a process.
import { spawn } from 'node:child_process';

import { runRows } from './row_runner.mjs';
import { pause, waitUntil } from './waits.mjs';

const mode = process.argv[2];

// Like a browser: its own group, and a child in it.
function startGroup() {
  const group = spawn('sh', ['-c', 'sleep 300 & exec sleep 300'], { detached: true, stdio: 'ignore' });
  return () => process.kill(-group.pid, 'SIGKILL');
}

const rows = {
  hang: [{ name: 'a row that hangs', deadline: 1000, play: () => waitUntil('a sign that never comes', () => false, 60000) },
         { name: 'the row after it', play: () => {} }],
  'two-waits': [{ name: 'a row in two waits', deadline: 1000, play: () => Promise.all([
    waitUntil('the first sign', () => false, 60000), waitUntil('the second sign', () => false, 60000)]) }],
  signal: [{ name: 'a row under way', play: () => { console.log('under way'); return new Promise(() => {}); } }],
  deadline: [1, 2, 3, 4, 5].map((number) => ({ name: `row ${number}`, play: () => pause(1000) })),
  forgotten: [{ name: 'a row that passes', play: () => {} }],
  chosen: [1, 2, 3].map((number) => ({ name: `row ${number}`, play: () => {} })),
  'broken-start': [{ name: 'a row after a broken start', play: () => {} }],
}[mode];

await runRows({
  test: `the runner's ${mode}`,
  unavailable: () => null,
  deadline: mode === 'deadline' ? 3000 : 60000,
  async start(atEnd) {
    const end = startGroup();
    if (mode !== 'forgotten')
      atEnd(end);
    if (mode === 'broken-start')
      throw new Error('the start broke');
  },
  rows: () => rows,
  play: (shared, row) => row.play(),
});
