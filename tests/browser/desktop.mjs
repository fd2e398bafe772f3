// What the screen-reader tests share: a D-Bus session of the test's own,
// so that no other program's events come and no other desktop's services
// answer, and AT-SPI's bus in it, on an X display of the test's own.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';

import { notFound, onPath, startDisplay } from './engines.mjs';
import { stop, succeeded } from './waits.mjs';

// python3-pyatspi is for Debian's own python3, whatever comes first on PATH.
export const PYTHON = '/usr/bin/python3';
const BUS_LAUNCHERS = ['/usr/libexec/at-spi-bus-launcher', '/usr/lib/at-spi2-core/at-spi-bus-launcher'];
const busLauncher = () => BUS_LAUNCHERS.find((file) => fs.existsSync(file));

// The Debian packages of what a desktop of the test's own needs that this
// machine lacks.
export const missingDesktop = () => notFound([
  ['at-spi2-core', busLauncher], ['dbus-daemon (dbus-run-session)', () => onPath('dbus-run-session')],
  ['xvfb', () => onPath('Xvfb')],
]);

export function pyatspiMissing() {
  return !fs.existsSync(PYTHON) || !succeeded(spawnSync(PYTHON, ['-c', 'import pyatspi']));
}

// Runs this script again inside a D-Bus session of its own, resolving to
// how that run ended (the child, whose `error` is set where it could not
// start); inside that session, resolves to null at once.
// SIGTERM and SIGINT go on to the whole session: the run inside ends what
// it started, then the session ends.
export function inOwnBus() {
  if (process.env.KONZOL_OWN_BUS)
    return Promise.resolve(null);
  const again = spawn(onPath('dbus-run-session'), ['--', process.execPath, ...process.argv.slice(1)],
                      { stdio: 'inherit', detached: true, env: { ...process.env, KONZOL_OWN_BUS: 'yes' } });
  const pass = (signal) => {
    try {
      process.kill(-again.pid, signal);
    } catch {
      // already gone
    }
  };
  process.on('SIGTERM', pass);
  process.on('SIGINT', pass);
  const finished = () => {
    process.off('SIGTERM', pass);
    process.off('SIGINT', pass);
    return again;
  };
  return new Promise((resolve) => {
    again.on('exit', () => resolve(finished()));
    again.on('error', (error) => {
      again.error = error;
      resolve(finished());
    });
  });
}

// An X display and AT-SPI's bus on it. Resolves to { environment, close() },
// `environment` being this process's with DISPLAY set.
export async function startDesktop() {
  const display = await startDisplay();
  const environment = { ...process.env, DISPLAY: display.display };
  const bus = spawn(busLauncher(), ['--launch-immediately'], { env: environment, stdio: 'ignore' });
  return {
    environment,
    close: async () => {
      await stop(bus);
      await display.close();
    },
  };
}
