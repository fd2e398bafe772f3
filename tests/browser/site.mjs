// What the browser test and the benchmark share: the site served as a user
// would serve it, and Debian's chromium found and started headless.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// Resolves to { server, base }: python3 -m http.server on a free port.
export function serve(folder) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0', '-d', folder],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (data) => {
      said += data;
      const port = /port (\d+)/.exec(said);
      if (port)
        resolve({ server, base: `http://127.0.0.1:${port[1]}` });
    });
    server.on('exit', (status) => reject(new Error(`http.server ended with ${status}`)));
  });
}

// chromium as CHROMIUM names it, or on PATH; null where there is none.
export function findChromium() {
  if (process.env.CHROMIUM)
    return process.env.CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate))
        return candidate;
    }
  }
  return null;
}

// Headless, without the background networking a closed network refuses.
export function launch(chromium, executablePath) {
  return chromium.launch({
    executablePath,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}
