// The system calls the seven programs import (WASI preview 1), over the
// streams a host gives them: the terminal of the page, or the descriptors
// of the node runner. One module holds the seven, each an export of its
// name; a run is an instance of its own, with its own memory. The programs
// block in read; Asyncify, run over the module after its link, lets fd_read
// unwind the program's stack, wait for the host's promise, and rewind into
// the same call with its answer.
//
// A host is { read(count), write(fd, bytes), fileType(fd) }:
// - read(count) gives a promise of at most count bytes of standard input,
//   an empty array at the end of input, or a WASI error number; or that
//   answer itself, where it has it at once, and the program reads on
//   without unwinding;
// - write(fd, bytes) writes all of bytes to descriptor 1 or 2 and gives 0,
//   or a WASI error number;
// - fileType(fd) gives the WASI file type of descriptor 0, 1 or 2, or null
//   when it is not open;
// - realTime(), where the host has it, gives the wall clock in nanoseconds
//   since 1970, as a BigInt: a link's run reads the clock it gives.

// The WASI error numbers the hosts need (wasi-libc's errno values).
export const errno = Object.freeze({
  AGAIN: 6, BADF: 8, CONNRESET: 15, FBIG: 22, INTR: 27, INVAL: 28, IO: 29, ISDIR: 31,
  NOSPC: 51, NOSYS: 52, NOTCONN: 53, PERM: 63, PIPE: 64, SPIPE: 67,
});

export const fileType = Object.freeze({
  UNKNOWN: 0, CHARACTER_DEVICE: 2, DIRECTORY: 3, REGULAR_FILE: 4, SOCKET_STREAM: 6,
});

// The status of a run that trapped (a stack overflow, any fault): 128 + SIGABRT,
// which no program uses.
export const TRAPPED = 134;

// Ends a run that a host stops (Ctrl-C at the page); `status` is what it ends with.
export class Stopped extends Error {
  constructor(status) {
    super(`stopped with status ${status}`);
    this.status = status;
  }
}

class Exit {
  constructor(status) {
    this.status = status;
  }
}

const READ = 1n << 1n;
const SEEK = 1n << 2n;
const TELL = 1n << 5n;
const WRITE = 1n << 6n;
const CLOCK_REALTIME = 0;
// Asyncify keeps the unwound stack here: a page grown beyond the program's memory.
const PAGE = 65536;

// The exports of a module that are no program: a reactor's and Asyncify's.
const MACHINERY = /^(_initialize|asyncify_.*)$/;

// The names of the programs `module` holds.
export const programsOf = (module) => WebAssembly.Module.exports(module)
  .filter(({ name, kind }) => kind === 'function' && !MACHINERY.test(name)).map(({ name }) => name);

// Runs the program `name` of `module` in an instance of its own, on
// `host`; resolves to its exit status.
export async function run(module, name, host) {
  let exports = null;
  let waiting = null;   // the read the unwound program waits for
  let answer = null;    // its answer, for the rewound fd_read
  let stack = 0;

  const view = () => new DataView(exports.memory.buffer);
  const bytesAt = (address, length) => new Uint8Array(exports.memory.buffer, address, length);
  const iovecs = (address, count) => {
    const memory = view();
    const list = [];
    for (let i = 0; i < count; i++)
      list.push([memory.getUint32(address + 8 * i, true), memory.getUint32(address + 8 * i + 4, true)]);
    return list;
  };

  // The type of a standard stream, or null for any other descriptor or one not open.
  const typeOf = (fd) => (fd <= 2 ? host.fileType(fd) : null);

  const readInto = (given, iovs, count, readAddress) => {
    if (typeof given === 'number')
      return given;
    let copied = 0;
    for (const [address, length] of iovecs(iovs, count)) {
      const part = given.subarray(copied, copied + length);
      bytesAt(address, part.length).set(part);
      copied += part.length;
      if (part.length < length)
        break;
    }
    view().setUint32(readAddress, copied, true);
    return 0;
  };

  const imports = {
    fd_read(fd, iovs, count, readAddress) {
      if (answer !== null) {
        exports.asyncify_stop_rewind();
        const given = answer;
        answer = null;
        return readInto(given, iovs, count, readAddress);
      }
      if (fd !== 0)
        return errno.BADF;
      const wanted = iovecs(iovs, count).reduce((sum, [, length]) => sum + length, 0);
      const given = host.read(wanted);
      if (!(given instanceof Promise))
        return readInto(given, iovs, count, readAddress);
      waiting = given;
      exports.asyncify_start_unwind(stack);
      return 0;
    },
    fd_write(fd, iovs, count, writtenAddress) {
      if (fd !== 1 && fd !== 2)
        return errno.BADF;
      const parts = iovecs(iovs, count);
      const all = new Uint8Array(parts.reduce((sum, [, length]) => sum + length, 0));
      let at = 0;
      for (const [address, length] of parts) {
        all.set(bytesAt(address, length), at);
        at += length;
      }
      const error = all.length > 0 ? host.write(fd, all) : 0;
      if (error === 0)
        view().setUint32(writtenAddress, all.length, true);
      return error;
    },
    fd_close: () => 0,
    fd_fdstat_get(fd, address) {
      const type = typeOf(fd);
      if (type === null)
        return errno.BADF;
      // A terminal is a character device that cannot seek, as isatty asks.
      const rights = (fd === 0 ? READ : WRITE) | (type === fileType.REGULAR_FILE ? SEEK | TELL : 0n);
      const memory = view();
      memory.setUint8(address, type);
      memory.setUint16(address + 2, 0, true);
      memory.setBigUint64(address + 8, rights, true);
      memory.setBigUint64(address + 16, 0n, true);
      return 0;
    },
    fd_filestat_get(fd, address) {
      const type = typeOf(fd);
      if (type === null)
        return errno.BADF;
      bytesAt(address, 64).fill(0);
      view().setUint8(address + 16, type);
      return 0;
    },
    // No host can move a descriptor's offset (node's fs has no lseek), so
    // nothing read ahead is given back.
    fd_seek: () => errno.SPIPE,
    clock_time_get(id, precision, address) {
      const now = id === CLOCK_REALTIME ? host.realTime?.() ?? BigInt(Date.now()) * 1000000n
                                         : BigInt(Math.round(performance.now() * 1e6));
      view().setBigUint64(address, now, true);
      return 0;
    },
    proc_exit(status) {
      throw new Exit(status);
    },
  };

  if (!programsOf(module).includes(name))
    throw new Error(`no program ${name} in the module`);
  // At once, not awaited: a page's first runs then write their first words
  // before its first frame.
  exports = new WebAssembly.Instance(module, { wasi_snapshot_preview1: imports }).exports;
  // A reactor's constructors, once, before its entry.
  exports._initialize();
  stack = exports.memory.grow(1) * PAGE;
  view().setUint32(stack, stack + 8, true);
  view().setUint32(stack + 4, stack + PAGE, true);
  try {
    for (;;) {
      exports[name]();
      if (waiting === null)
        return 0;
      exports.asyncify_stop_unwind();
      const read = waiting;
      waiting = null;
      answer = await read;
      exports.asyncify_start_rewind(stack);
    }
  } catch (thrown) {
    if (thrown instanceof Exit || thrown instanceof Stopped)
      return thrown.status;
    if (!(thrown instanceof WebAssembly.RuntimeError))
      throw thrown;
    host.write(2, new TextEncoder().encode(`${name}: ${thrown.message}\n`));
    return TRAPPED;
  }
}
