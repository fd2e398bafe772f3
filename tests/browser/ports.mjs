// Owning a port: a WebDriver server started on a port of 127.0.0.1 that
// its own process listens on, told from one another process took between
// the port's choice and the server's bind.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';

import { endOf, ended, stop } from './processes.mjs';
import { Final, tryAgain } from './retries.mjs';
import { DEADLINES, waitUntil } from './waits.mjs';

// A free port of 127.0.0.1, for a driver that must be given one. Free when
// chosen: another process may take it before the driver binds it.
export function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The columns of /proc/net/tcp, in order, after its line of headings;
// addresses are hexadecimal, 127.0.0.1 as the kernel stores it.
const TCP_COLUMNS = ['slot', 'localAddress', 'remoteAddress', 'state', 'queues', 'timer', 'retransmits', 'uid',
                     'timeout', 'inode'];
const TCP_LISTEN = '0A';
const LOOPBACK = '0100007F';

// The sockets of /proc/net/tcp, each { localAddress, state, inode, ... }.
function tcpSockets() {
  return fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1).filter((line) => line.trim() !== '')
    .map((line) => {
      const values = line.trim().split(/\s+/);
      return Object.fromEntries(TCP_COLUMNS.map((column, index) => [column, values[index]]));
    });
}

// The socket inodes that listen on 127.0.0.1:`port`.
function listenersOn(port) {
  const local = `${LOOPBACK}:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  return tcpSockets().filter((socket) => socket.localAddress === local && socket.state === TCP_LISTEN)
    .map((socket) => socket.inode);
}

// Whether process `pid` holds the socket `inode`.
function holds(pid, inode) {
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`;
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

// Whether the server on `port` answers WebDriver's status as ready.
const readyAt = (port) => new Promise((resolve) => {
  http.get(`http://127.0.0.1:${port}/status`, (response) => {
    let body = '';
    response.on('data', (data) => { body += data; });
    response.on('end', () => {
      try {
        resolve(JSON.parse(body).value?.ready === true);
      } catch {
        resolve(false);
      }
    });
  }).on('error', () => resolve(false));
});

// Where a driver's start on a port has come to.
export const PortOutcome = Object.freeze({
  // Nothing listens on the port yet, or the driver does and is not ready.
  NOT_YET: 'not yet bound',
  // The driver ended: it could not bind the port.
  ENDED: 'not bound',
  // Another process listens on it.
  TAKEN: 'held by another process',
  // The driver's own process listens on it and answers its status.
  OWN: 'its own',
});

async function outcomeOn(child, port) {
  if (ended(child))
    return PortOutcome.ENDED;
  const listeners = listenersOn(port);
  if (listeners.length === 0)
    return PortOutcome.NOT_YET;
  if (!listeners.some((inode) => holds(child.pid, inode)))
    return PortOutcome.TAKEN;
  return await readyAt(port) ? PortOutcome.OWN : PortOutcome.NOT_YET;
}

// How many ports a driver is given before its start fails.
const PORT_TRIES = 5;

// A WebDriver server, `command` with the arguments `args(port)`, on a port
// it owns. Where it could not bind the port, or another process holds it,
// a new port is tried, counted (retries.mjs). Resolves to { child, port }.
export function startDriver(name, command, args, env, choosePort = freePort, tries = PORT_TRIES) {
  return tryAgain(`${name}'s port`, tries, async (attempt) => {
    const port = await choosePort();
    const child = spawn(command, args(port), { env, stdio: 'ignore' });
    let outcome = PortOutcome.NOT_YET;
    await waitUntil(`${name} to listen on port ${port}`, async () => {
      outcome = await outcomeOn(child, port);
      return outcome !== PortOutcome.NOT_YET;
    }, DEADLINES.SERVICE).catch(async (error) => {
      await stop(child);
      throw new Final(error.message);
    });
    if (outcome === PortOutcome.OWN)
      return { child, port };
    await stop(child);
    const why = `port ${port} was ${outcome}${outcome === PortOutcome.ENDED ? ` (${endOf(child)})` : ''}`;
    if (attempt === tries)
      throw new Final(`${name} found no port of its own in ${tries} tries: the last, ${port}, was ${outcome}${
        outcome === PortOutcome.ENDED ? ` (${endOf(child)})` : ''}`);
    throw new Error(why);
  });
}
