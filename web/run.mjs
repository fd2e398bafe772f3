// Runs one of the programs on this process's standard streams and exits
// with its status:
//   node run.mjs PROGRAM [MODULE]
// PROGRAM is one that MODULE holds: konzol.wasm beside this file, or
// another module's path. Descriptor 0 is read with fs.read, never through
// process.stdin, which would make a pipe it shares with other processes
// non-blocking for them. SIGINT is left to node, so that a shell sees 130
// as for a native program.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { errno, fileType, programsOf, run } from './runtime.mjs';

const me = 'run.mjs';

function wasiError(error) {
  return errno[String(error.code).replace(/^E/, '')] ?? errno.IO;
}

function typeOf(fd) {
  let status;
  try {
    status = fs.fstatSync(fd);
  } catch {
    return null;
  }
  if (status.isFile())
    return fileType.REGULAR_FILE;
  if (status.isDirectory())
    return fileType.DIRECTORY;
  if (status.isCharacterDevice())
    return fileType.CHARACTER_DEVICE;
  if (status.isSocket())
    return fileType.SOCKET_STREAM;
  return fileType.UNKNOWN;
}

const descriptors = {
  read: (count) => new Promise((resolve) => {
    const buffer = new Uint8Array(count);
    fs.read(0, buffer, 0, count, null, (error, length) => {
      resolve(error ? wasiError(error) : buffer.subarray(0, length));
    });
  }),
  write(fd, bytes) {
    try {
      for (let written = 0; written < bytes.length;)
        written += fs.writeSync(fd, bytes, written);
      return 0;
    } catch (error) {
      return wasiError(error);
    }
  },
  fileType: typeOf,
};

function fail(message) {
  fs.writeSync(2, `${me}: ${message}\n`);
  process.exit(1);
}

const [program, given, ...rest] = process.argv.slice(2);
if (program === undefined || rest.length > 0)
  fail('usage: node run.mjs PROGRAM [MODULE]');
const file = given ?? path.join(path.dirname(fileURLToPath(import.meta.url)), 'konzol.wasm');
let code;
try {
  code = fs.readFileSync(file);
} catch (error) {
  fail(`cannot read ${file}: ${error.message}`);
}
const module = await WebAssembly.compile(code);
if (!programsOf(module).includes(program))
  fail(`no program ${program} in ${file}; it holds ${programsOf(module).join(', ')}`);
process.exit(await run(module, program, descriptors));
