// What the browser tests and the benchmark share: how a test skips or
// waits, the site served by a small server of our own, an X display of
// their own, and the three engines behind one interface: Debian's
// chromium and firefox-esr driven by puppeteer-core, WebKitGTK's
// MiniBrowser driven by selenium-webdriver through WebKitWebDriver.
//
// An engine gives pages; a page can open(url), evaluate(fn, ...args) in the
// page, type(text) as key events, press(key) for the keys of KEYS, paste a
// text through the clipboard as a person does (copy, then Ctrl+V), and
// close(). `errors` lists what the page logged as an error, where the
// engine reports it.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

export const ENGINES = ['chromium', 'firefox', 'webkit'];

const SKIPPED = 77;

// A test without what it needs skips, saying why; with CI=true it fails.
export function unavailable(why) {
  if (process.env.CI === 'true') {
    console.error(`FAILED: ${why}`);
    process.exit(1);
  }
  console.log(`skipped: ${why}`);
  process.exit(SKIPPED);
}

export const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Resolves once `check()` resolves to true. A check that throws means "not
// yet": on a busy machine the page may not have made what it reads. At
// the deadline it throws, naming the last error.
export async function waitUntil(what, check, milliseconds = 10000) {
  const deadline = Date.now() + milliseconds;
  let lastError = null;
  while (Date.now() < deadline) {
    try {
      if (await check())
        return;
      lastError = null;
    } catch (error) {
      lastError = error;
    }
    await pause(20);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}

// Until the page has loaded and every terminal shows its program's first words.
export function everyProgramStarted(page, milliseconds = 30000) {
  return waitUntil('every program to start', () => page.evaluate(() =>
    document.readyState === 'complete' && [...document.querySelectorAll('section.program')].every((section) =>
      section.querySelector('pre')?.textContent.length > 0)), milliseconds);
}

// Where each engine comes from on Debian, to say what is missing.
const PACKAGES = {
  chromium: 'chromium',
  firefox: 'firefox-esr',
  webkit: 'webkit2gtk-driver (and xvfb)',
};

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
};

// Serves `folder` on a free port of 127.0.0.1 as any static host would,
// and beside it the same site under /octet-stream/, where the modules come
// as application/octet-stream, and under /trapping/, where vowel_ratio's
// module is `trapping`. `onSent(body)`, where given, sees the body of
// every response, for the benchmark to count. Resolves to { base, close() }.
export function serve(folder, trapping, onSent = () => {}) {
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
    if (variant === 'trapping' && name === '/vowel_ratio.wasm')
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
      onSent(body);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      base: `http://127.0.0.1:${server.address().port}`,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

// A program on PATH, or null.
export function onPath(...names) {
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(folder, name);
      if (folder !== '' && fs.existsSync(candidate))
        return candidate;
    }
  }
  return null;
}

// MiniBrowser lies outside PATH, in libwebkit2gtk-4.1-0's folder.
function findMiniBrowser() {
  if (process.env.MINIBROWSER)
    return process.env.MINIBROWSER;
  const listed = spawnSync('dpkg', ['-L', 'libwebkit2gtk-4.1-0'], { encoding: 'utf8' });
  const found = (listed.stdout ?? '').split('\n').find((line) => line.endsWith('/MiniBrowser'));
  return found && fs.existsSync(found) ? found : null;
}

// chromium's or firefox's program, as CHROMIUM or FIREFOX names it or on PATH.
function executableOf(engine) {
  if (engine === 'chromium')
    return process.env.CHROMIUM || onPath('chromium', 'chromium-browser');
  return process.env.FIREFOX || onPath('firefox-esr', 'firefox');
}

// What `engine` needs on this machine: { ok: true } or { ok: false, missing }.
export function requirementsOf(engine) {
  const missing = [];
  if ((engine === 'chromium' || engine === 'firefox') && !executableOf(engine))
    missing.push(PACKAGES[engine]);
  if (engine === 'webkit') {
    if (!onPath('WebKitWebDriver') || !findMiniBrowser())
      missing.push('webkit2gtk-driver');
    if (!onPath('Xvfb'))
      missing.push('xvfb');
  }
  return missing.length === 0 ? { ok: true } : { ok: false, missing: missing.join(', ') };
}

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
    xvfb.on('exit', (status) => reject(new Error(`Xvfb ended with ${status}: ${said.trim()}`)));
  });
}

function exited(child, milliseconds) {
  if (child.exitCode !== null || child.signalCode !== null)
    return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), milliseconds);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve(true);
    });
  });
}

// Ends a process of our own by its id: politely, then for sure.
export async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null)
    return;
  child.kill('SIGTERM');
  if (!await exited(child, 5000)) {
    child.kill('SIGKILL');
    await exited(child, 5000);
  }
}

const asRoot = process.getuid?.() === 0;

// Chromium's flags for a closed network: no background connections.
const CHROMIUM_FLAGS = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                        '--disable-component-update', '--disable-sync', ...(asRoot ? ['--no-sandbox'] : [])];

// Keys by their names in sessions.json: [modifier or null, key].
export const KEYS = {
  Enter: [null, 'Enter'], Backspace: [null, 'Backspace'], Tab: [null, 'Tab'], 'Ctrl-U': ['Control', 'u'],
  'Ctrl-D': ['Control', 'd'],
  'Ctrl-C': ['Control', 'c'], 'Ctrl-V': ['Control', 'v'],
};

// Puts `text` in a text area of its own at the end of the page, selects
// it, and gives back where the keyboard was; the engine then copies it.
// A text area keeps only LF for a line end, so the copy puts the text on
// the clipboard as it is, CR LF included.
function stageCopy(text) {
  const from = document.activeElement;
  const area = document.createElement('textarea');
  area.value = text;
  area.addEventListener('copy', (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  }, { once: true });
  document.body.append(area);
  area.focus();
  area.select();
  window.konzolPasteTarget = from;
  window.konzolCopyArea = area;
}

// Back at the line, the caret at its end, ready for Ctrl+V.
function returnFromCopy() {
  window.konzolCopyArea.remove();
  const line = window.konzolPasteTarget;
  line.focus();
  const range = document.createRange();
  range.selectNodeContents(line);
  range.collapse(false);
  window.getSelection().removeAllRanges();
  window.getSelection().addRange(range);
}

// A paste as a person makes one: the text copied with Ctrl+C, then put
// into the line that had the keyboard with Ctrl+V.
async function pasteThroughTheClipboard(page, text) {
  await page.evaluate(stageCopy, text);
  await page.press('Ctrl-C');
  await page.evaluate(returnFromCopy);
  await page.press('Ctrl-V');
}

class PuppeteerPage {
  constructor(engine, page) {
    this.engine = engine;
    this.page = page;
    this.errors = [];
    page.on('console', (message) => { if (message.type() === 'error') this.errors.push(message.text()); });
    page.on('pageerror', (error) => this.errors.push(String(error)));
  }

  async open(url) {
    await this.page.goto(url);
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async type(text) {
    await this.page.keyboard.type(text);
  }

  async press(name) {
    const [modifier, key] = KEYS[name];
    if (modifier)
      await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(key);
    if (modifier)
      await this.page.keyboard.up(modifier);
  }

  paste(text) {
    return pasteThroughTheClipboard(this, text);
  }

  close() {
    return this.page.close();
  }
}

class PuppeteerEngine {
  static async launch(name, options) {
    const puppeteer = (await import('puppeteer-core')).default;
    const launchOptions = name === 'chromium'
      ? { executablePath: executableOf('chromium'),
          args: [...CHROMIUM_FLAGS, ...(options.args ?? [])] }
      : { browser: 'firefox', executablePath: executableOf('firefox'),
          extraPrefsFirefox: options.firefoxPrefs ?? {} };
    const browser = await puppeteer.launch({
      headless: options.headful ? false : true,
      env: { ...process.env, ...(options.env ?? {}) },
      ...launchOptions,
    });
    return new PuppeteerEngine(name, browser);
  }

  constructor(name, browser) {
    this.name = name;
    this.browser = browser;
  }

  async newPage() {
    return new PuppeteerPage(this, await this.browser.newPage());
  }

  async version() {
    return this.browser.version();
  }

  close() {
    return this.browser.close();
  }
}

// WebKitWebDriver on a free port, starting MiniBrowser on `display`.
function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, child) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null)
      throw new Error(`WebKitWebDriver ended with ${child.exitCode}`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open)
      return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('WebKitWebDriver did not listen');
}

class SeleniumPage {
  constructor(engine) {
    this.engine = engine;
    this.driver = engine.driver;
    this.errors = [];
  }

  // A new document each time, though only the part after # differs.
  async open(url) {
    await this.driver.get('about:blank');
    await this.driver.get(url);
  }

  evaluate(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }

  async type(text) {
    await this.driver.actions().sendKeys(text).perform();
  }

  async press(name) {
    const { Key } = this.engine.selenium;
    const [modifier, key] = KEYS[name];
    const named = { Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Tab: Key.TAB }[key] ?? key;
    let actions = this.driver.actions();
    if (modifier)
      actions = actions.keyDown(Key.CONTROL);
    actions = actions.sendKeys(named);
    if (modifier)
      actions = actions.keyUp(Key.CONTROL);
    await actions.perform();
  }

  paste(text) {
    return pasteThroughTheClipboard(this, text);
  }

  async close() {
    await this.driver.get('about:blank');
  }
}

class SeleniumEngine {
  static async launch(options) {
    const selenium = await import('selenium-webdriver');
    const own = options.display ? null : await startDisplay();
    const display = options.display ?? own.display;
    const port = await freePort();
    const env = { ...process.env, DISPLAY: display, ...(options.env ?? {}) };
    const driverProcess = spawn(onPath('WebKitWebDriver'), [`--port=${port}`], { env, stdio: 'ignore' });
    try {
      await waitForPort(port, driverProcess);
      const driver = await new selenium.Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({
          browserName: 'MiniBrowser',
          'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] },
        })
        .build();
      await driver.manage().setTimeouts({ script: 30000, pageLoad: 30000 });
      return new SeleniumEngine(selenium, driver, driverProcess, own);
    } catch (error) {
      await stop(driverProcess);
      await own?.close();
      throw error;
    }
  }

  constructor(selenium, driver, driverProcess, display) {
    this.name = 'webkit';
    this.selenium = selenium;
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.display = display;
  }

  // One window serves every page in turn.
  async newPage() {
    return new SeleniumPage(this);
  }

  async version() {
    const capabilities = await this.driver.getCapabilities();
    return `WebKitGTK ${capabilities.get('browserVersion')}`;
  }

  async close() {
    try {
      await this.driver.quit();
    } finally {
      await stop(this.driverProcess);
      await this.display?.close();
    }
  }
}

// Starts `name`, one of ENGINES. Options: headful (under an X display the
// environment names), args (chromium's), firefoxPrefs, env, display.
export function launch(name, options = {}) {
  if (name === 'webkit')
    return SeleniumEngine.launch(options);
  return PuppeteerEngine.launch(name, options);
}
