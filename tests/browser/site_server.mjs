// The site served as any static host would serve it, by a small server of
// our own on this machine.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
};

// Serves `folder` on a free port of 127.0.0.1, and beside it the same site
// under /octet-stream/, where the modules come as
// application/octet-stream, and under /trapping/, where the programs'
// module is `trapping`. `address` is where it listens: another of this
// machine's than 127.0.0.1 is a host whose plain HTTP is no secure
// context. Resolves to { base, log(), close() }: `log()` starts a log of
// its own, for one row or one measurement, whose `sent` lists each
// response from then on as { name, body }, until its `stop()`.
export function serve(folder, trapping, address = '127.0.0.1') {
  const logs = new Set();
  const onSent = (body, name) => {
    for (const log of logs)
      log.sent.push({ name, body });
  };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let name = decodeURIComponent(url.pathname);
    let variant = '';
    const prefix = /^\/(octet-stream|trapping)\//.exec(name);
    if (prefix) {
      variant = prefix[1];
      name = name.slice(prefix[0].length - 1);
    }
    if (name.endsWith('/'))
      name += 'index.html';
    let file = path.join(folder, path.normalize(name));
    if (variant === 'trapping' && name === '/konzol.wasm')
      file = trapping;
    if (!file.startsWith(folder) && file !== trapping) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const type = variant === 'octet-stream' && file.endsWith('.wasm') ? 'application/octet-stream'
                                                                          : TYPES[path.extname(file)];
      response.writeHead(200, { 'Content-Type': type ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      response.end(body);
      onSent(body, name);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, address, () => resolve({
      base: `http://${address}:${server.address().port}`,
      log() {
        const log = { sent: [], stop: () => logs.delete(log) };
        logs.add(log);
        return log;
      },
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}
