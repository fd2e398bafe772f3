// The X display and the desktop: an X server of the test's own, and for
// the screen-reader tests a D-Bus session of the test's own, so that no
// other program's events come and no other desktop's services answer,
// with AT-SPI's bus in it, on that display.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';

import { notFound, onPath } from './installed.mjs';
import { endOf, onStopSignal, stop, succeeded } from './processes.mjs';

// An X server of our own on a free display: Xvfb names it on a pipe, so no
// two tests can race for a number. Resolves to { display, close() }.
export function startDisplay() {
  const xvfb = spawn(onPath('Xvfb'), ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let said = '';
  xvfb.stderr.on('data', (data) => { said += data; });
  return new Promise((resolve, reject) => {
    let number = '';
    xvfb.stdio[3].on('data', (data) => {
      number += data;
      if (number.includes('\n'))
        resolve({ display: `:${number.trim()}`, close: () => stop(xvfb) });
    });
    xvfb.on('exit', () => reject(new Error(`Xvfb ended (${endOf(xvfb)}): ${said.trim()}`)));
  });
}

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
// it started, then the session ends. This run's runner hears them too
// (both through processes.mjs's onStopSignal), and waits for that end.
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
  const unheard = onStopSignal(pass);
  const finished = () => {
    unheard();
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
