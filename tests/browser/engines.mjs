// The engines' drivers and their profiles: Debian's chromium and
// firefox-esr driven by puppeteer-core, WebKitGTK's MiniBrowser driven by
// selenium-webdriver through WebKitWebDriver. Nothing else imports a
// driver or asks which engine it is: what is particular to one engine is
// its profile, in engines.json; a test asks `engine.can(FEATURE)`, and
// reads the rest of a profile through the page model (page_model.mjs).
//
// An engine (`launch`) has a name, its profile, can(feature), newPage(),
// version() and close(). A page can open(url), evaluate(fn, ...args) in
// the page, type(text) as key events, press(key) for the keys of KEYS,
// paste(text) through the clipboard as a person does, compose(text) as an
// input method does, insertText(text) as a phone's keyboard does,
// click(selector), tap(selector), frame(selector) (the page inside that
// frame), setViewport(size), forceColours(), collectGarbage(),
// downloadTo(folder), after which `finishedDownloads` lists the downloads
// the engine has said are complete, traced(action), bringToFront() and
// close(). `errors` lists what the page logged as an error, each with its
// kind, where the engine reports it; `allowErrors(kind)` makes a kind no
// fault of this page's (inPage). A page's `person(environment)` is a person at the
// keyboard and mouse of a desktop: keys and clicks the way they reach this
// engine there. A page that cannot do a thing here throws, saying so.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startDisplay } from './desktop.mjs';
import { notFound, onPath } from './installed.mjs';
import { startDriver } from './ports.mjs';
import { endOf, stop, succeeded } from './processes.mjs';
import { DEADLINES, MOMENTS, pause, waitUntil } from './waits.mjs';

// The engines, each by its name, and its profile: all that is particular
// to it, read from engines.json, which CMake reads too for the tests it
// makes.
//   tests: the tests that run on it (browser, classroom, screen_reader,
//     orca): CMake makes wasm.TEST.ENGINE of each;
//   needs: the Debian packages it needs, each as [package, what finds it
//     here], one of FINDERS;
//   driver: what drives it, 'puppeteer' or 'selenium';
//   browser: for puppeteer, 'firefox' where it is Firefox, driven over
//     WebDriver BiDi; else it is Chromium, driven over its DevTools;
//   executable: for puppeteer, which of FINDERS finds its program;
//   flags: its command line's flags, and flagsAsRoot those it needs as
//     root; chromium's close the network: no background connections;
//   screenReaderFlags, screenReaderPreferences: its flags and its
//     profile's preferences where a screen reader listens; chromium's
//     offer no translation of the Hungarian page, which would take the
//     keyboard: the browser of a person who reads Hungarian, whose
//     preferences (which no flag sets) say so, as its own language;
//   trapWords: its words for a load or store outside linear memory;
//   dark: how it is started in the dark scheme, as a system set to dark
//     starts it: args (flags), env (environment) or firefoxPrefs;
//   desktopKeys: how a person's keys reach it on a desktop: 'x', through
//     the X server as a person's do, or 'driver', where keys from the X
//     server stay in the toolbar;
//   screenOrigin: the page's globals that say where its page lies on the
//     screen, for a click through X, or null;
//   can: what it can do: compose (an input method's composition),
//     insertText (as a phone's keyboard), viewport, touch, forcedColours,
//     heap (a full collection and the heap's size), errors (reports what
//     the page logs), downloads (to a folder, saying when each is
//     complete), trace (the events of its own trace while an action runs).
const PROFILES = JSON.parse(fs.readFileSync(new URL('./engines.json', import.meta.url), 'utf8'));

export const ENGINES = Object.keys(PROFILES);

// The engines that `test` runs on, as the table says.
export const enginesFor = (test) => ENGINES.filter((name) => PROFILES[name].tests.includes(test));

const asRoot = process.getuid?.() === 0;

// Keys by their names in the tests: [modifier or null, key]; and each
// key's name for xdotool.
export const KEYS = {
  Enter: [null, 'Enter'], Backspace: [null, 'Backspace'], Tab: [null, 'Tab'], Escape: [null, 'Escape'],
  F6: [null, 'F6'], 'Ctrl-U': ['Control', 'u'], 'Ctrl-D': ['Control', 'd'], 'Ctrl-C': ['Control', 'c'],
  'Ctrl-V': ['Control', 'v'], 'Ctrl-L': ['Control', 'l'],
};
const X_KEYS = { Enter: 'Return', Backspace: 'BackSpace', Tab: 'Tab', Escape: 'Escape', F6: 'F6',
                 Control: 'ctrl' };

// MiniBrowser lies outside PATH, in libwebkit2gtk-4.1-0's folder.
function findMiniBrowser() {
  if (process.env.MINIBROWSER)
    return process.env.MINIBROWSER;
  const listed = spawnSync('dpkg', ['-L', 'libwebkit2gtk-4.1-0'], { encoding: 'utf8' });
  const found = (listed.stdout ?? '').split('\n').find((line) => line.endsWith('/MiniBrowser'));
  return found && fs.existsSync(found) ? found : null;
}

// chromium's or firefox's program, as CHROMIUM or FIREFOX names it or on PATH.
const chromiumExecutable = () => process.env.CHROMIUM || onPath('chromium', 'chromium-browser');
const firefoxExecutable = () => process.env.FIREFOX || onPath('firefox-esr', 'firefox');

// How each of the profiles' needs is found here: a path, or nothing.
const FINDERS = {
  chromium: chromiumExecutable,
  firefox: firefoxExecutable,
  WebKitWebDriver: () => onPath('WebKitWebDriver') && findMiniBrowser(),
  Xvfb: () => onPath('Xvfb'),
};

// The Debian packages `engine` needs that this machine lacks.
export const missingFor = (engine) => notFound(PROFILES[engine].needs.map(([name, finder]) => [name, FINDERS[finder]]));

// One check in a page of its own; the page may log no error but of the
// kinds the check allows (`page.allowErrors`).
export async function inPage(engine, check) {
  const page = await engine.newPage();
  try {
    await check(page);
    const wrong = page.errors.filter((error) => !page.allowedErrors.has(error.kind));
    if (wrong.length > 0)
      throw new Error(`the page logged errors: ${wrong.map(({ kind, text }) => `${kind}: ${text}`).join('; ')}`);
  } finally {
    await page.close();
  }
}

// Puts `text` in a text area of its own, in a frame of its own at the end
// of the page, selects it, and gives back where the keyboard was; the
// engine then copies it. A text area keeps only LF for a line end, so the
// copy puts the text on the clipboard as it is, CR LF included. The frame
// keeps the copy from the page's closed disclosures, beside which Chromium
// takes a time that grows with the square of the text to copy it.
function stageCopy(text) {
  const from = document.activeElement;
  const frame = document.createElement('iframe');
  document.body.append(frame);
  const area = frame.contentDocument.createElement('textarea');
  area.value = text;
  area.addEventListener('copy', (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  }, { once: true });
  frame.contentDocument.body.append(area);
  frame.focus();
  area.focus();
  area.select();
  window.konzolPasteTarget = from;
  window.konzolCopyFrame = frame;
}

// Back at the line, the caret at its end, ready for Ctrl+V.
function returnFromCopy() {
  window.konzolCopyFrame.remove();
  const line = window.konzolPasteTarget;
  line.focus();
  const range = document.createRange();
  range.selectNodeContents(line);
  range.collapse(false);
  window.getSelection().removeAllRanges();
  window.getSelection().addRange(range);
}

// What every page has, whatever drives it.
class Page {
  constructor(engine) {
    this.engine = engine;
    // Each { kind, text }: kind is `exception`, one the page's script did
    // not catch, `script`, one its script logged, or `engine`, one the
    // engine logged of its own (a load it refused, a permission it denied).
    this.errors = [];
    this.allowedErrors = new Set();
  }

  // Errors of `kind` are what this check provokes, and no fault.
  allowErrors(kind) {
    this.allowedErrors.add(kind);
  }

  // A paste as a person makes one: the text copied with Ctrl+C, then put
  // into the line that had the keyboard with Ctrl+V.
  async paste(text) {
    await this.evaluate(stageCopy, text);
    await this.press('Ctrl-C');
    await this.evaluate(returnFromCopy);
    await this.press('Ctrl-V');
  }

  // An input method's composition: a dead key's accent shown first, then
  // the letter; an engine that cannot be driven so throws.
  compose(text) {
    return this.engine.can('compose') ? this.composeByInputMethod(text) : this.cannot('compose');
  }

  composeByInputMethod() {
    return this.cannot('compose');
  }

  cannot(verb) {
    throw new Error(`${this.engine.name} cannot be made to ${verb} here`);
  }

  // Where `selector`'s element lies on the screen, near its top, after it
  // has been scrolled into the middle of the view.
  async onScreen(selector) {
    const origin = this.engine.profile.screenOrigin ?? this.cannot('say where its page is on the screen');
    return this.evaluate((chosen, [left, top]) => {
      const [x, y] = [window[left], window[top]];
      const target = document.querySelector(chosen);
      target.scrollIntoView({ block: 'center', behavior: 'instant' });
      const box = target.getBoundingClientRect();
      return { x: Math.round(x + box.left + box.width / 2),
               y: Math.round(y + Math.min(box.top + 20, box.top + box.height / 2)) };
    }, selector, origin);
  }

  person(environment) {
    return new Person(this, environment);
  }
}

// A person at a desktop's keyboard and mouse: keys through the X server
// where they reach the engine so, else through the driver; a click
// through the X server, once the page is in front and the target keeps
// still (a screen reader reading a loaded page through scrolls it).
class Person {
  constructor(page, environment) {
    this.page = page;
    this.environment = environment;
    this.throughX = page.engine.profile.desktopKeys === 'x';
  }

  xdotool(...words) {
    const done = spawnSync(onPath('xdotool'), words, { env: this.environment, encoding: 'utf8' });
    if (!succeeded(done))
      throw new Error(`xdotool ${words.join(' ')} failed (${endOf(done)}): ${done.stderr}`);
  }

  async type(text) {
    if (this.throughX)
      this.xdotool('type', text);
    else
      await this.page.type(text);
  }

  async press(name) {
    if (!this.throughX) {
      await this.page.press(name);
      return;
    }
    const [modifier, key] = KEYS[name];
    const xKey = X_KEYS[key] ?? key;
    this.xdotool('key', modifier ? `${X_KEYS[modifier]}+${xKey}` : xKey);
  }

  hasTheKeyboard() {
    return this.page.evaluate(() => document.hasFocus());
  }

  async click(selector) {
    await waitUntil('the page to be in front', () => this.hasTheKeyboard());
    let at = await this.page.onScreen(selector);
    await waitUntil('the target to keep still', async () => {
      await pause(MOMENTS.KEEPS_STILL);
      const now = await this.page.onScreen(selector);
      const still = now.x === at.x && now.y === at.y;
      at = now;
      return still;
    });
    this.xdotool('mousemove', String(at.x), String(at.y), 'click', '1');
  }
}

class PuppeteerPage extends Page {
  constructor(engine, page) {
    super(engine);
    this.page = page;
    // What the engine logs itself comes without the arguments of a call to console.
    page.on('console', (message) => {
      if (message.type() === 'error')
        this.errors.push({ kind: message.args().length > 0 ? 'script' : 'engine', text: message.text() });
    });
    page.on('pageerror', (error) => this.errors.push({ kind: 'exception', text: String(error) }));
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

  // The page inside the frame `selector`: what is evaluated and clicked
  // is in it; keys go where the keyboard is, as ever.
  async frame(selector) {
    const frame = await (await this.page.waitForSelector(selector)).contentFrame();
    return Object.assign(Object.create(this), {
      evaluate: (fn, ...args) => frame.evaluate(fn, ...args),
      click: (chosen) => frame.click(chosen),
    });
  }

  async devtools(...commands) {
    if (!this.session)
      this.session = await this.page.createCDPSession();
    for (const [method, parameters] of commands)
      await this.session.send(method, parameters);
  }

  composeByInputMethod(text) {
    if (!this.engine.can('compose'))
      this.cannot('compose');
    return this.devtools(['Input.imeSetComposition', { text: '\u00b4', selectionStart: 1, selectionEnd: 1 }],
                         ['Input.insertText', { text }]);
  }

  insertText(text) {
    return this.engine.can('insertText') ? this.devtools(['Input.insertText', { text }]) : this.cannot('insert text');
  }

  click(selector) {
    return this.page.click(selector);
  }

  tap(selector) {
    return this.engine.can('touch') ? this.page.tap(selector) : this.cannot('tap');
  }

  // { width, height, touch }: touch, as a phone, where the engine has it.
  setViewport({ width, height, touch = false }) {
    if (!this.engine.can('viewport') || (touch && !this.engine.can('touch')))
      this.cannot(`take a viewport of ${width}×${height}${touch ? ' with touch' : ''}`);
    return this.page.setViewport({ width, height, ...(touch ? { hasTouch: true, isMobile: true } : {}) });
  }

  // Downloads go to `folder`, without asking; `finishedDownloads` lists
  // those the engine has said are complete.
  async downloadTo(folder) {
    if (!this.engine.can('downloads'))
      this.cannot('save downloads to a folder');
    await this.devtools(['Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true }]);
    const names = new Map();
    this.session.on('Browser.downloadWillBegin', ({ guid, suggestedFilename }) => names.set(guid, suggestedFilename));
    this.session.on('Browser.downloadProgress', ({ guid, state, totalBytes }) => {
      if (state === 'completed')
        this.finishedDownloads.push({ name: names.get(guid), bytes: totalBytes });
    });
  }

  finishedDownloads = [];

  forceColours() {
    return this.engine.can('forcedColours')
      ? this.devtools(['Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] }])
      : this.cannot('force colours');
  }

  collectGarbage() {
    return this.engine.can('heap') ? this.devtools(['HeapProfiler.collectGarbage', {}]) : this.cannot('collect garbage');
  }

  // The trace's events while `action` runs: the timeline's, V8's and wasm's.
  async traced(action) {
    await this.page.tracing.start({ categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline',
                                                 'blink.user_timing', 'v8', 'v8.wasm', 'disabled-by-default-v8.compile'] });
    let trace;
    try {
      await action();
    } finally {
      trace = await this.page.tracing.stop();
    }
    return JSON.parse(Buffer.from(trace).toString('utf8')).traceEvents;
  }

  bringToFront() {
    return this.page.bringToFront();
  }

  async close() {
    await this.session?.detach().catch(() => {});
    await this.page.close();
  }
}

// What every engine has: its name, its profile, and what it can do.
class Engine {
  constructor(name, profile) {
    this.name = name;
    this.profile = profile;
  }

  can(feature) {
    return this.profile.can[feature] === true;
  }
}

class PuppeteerEngine extends Engine {
  static async launch(name, profile, options) {
    const puppeteer = (await import('puppeteer-core')).default;
    const preferences = options.screenReader ? profile.screenReaderPreferences : undefined;
    let userDataDir;
    if (preferences) {
      userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'konzol-profile-'));
      fs.mkdirSync(path.join(userDataDir, 'Default'));
      fs.writeFileSync(path.join(userDataDir, 'Default', 'Preferences'), JSON.stringify(preferences));
    }
    const browser = await puppeteer.launch({
      ...(userDataDir ? { userDataDir } : {}),
      headless: !options.desktop,
      env: { ...process.env, ...(options.desktop ?? {}), ...(options.env ?? {}) },
      executablePath: FINDERS[profile.executable](),
      // Firefox is driven over WebDriver BiDi, whose network events no test
      // reads: left on, they hold back each of the page's requests.
      ...(profile.browser === 'firefox' ? { browser: 'firefox', networkEnabled: false,
                                            extraPrefsFirefox: options.firefoxPrefs ?? {} }
                                        : { args: [...profile.flags, ...(asRoot ? profile.flagsAsRoot ?? [] : []),
                                                   ...(options.args ?? [])] }),
    });
    return new PuppeteerEngine(name, profile, browser, userDataDir);
  }

  constructor(name, profile, browser, userDataDir) {
    super(name, profile);
    this.browser = browser;
    this.userDataDir = userDataDir;
  }

  async newPage() {
    return new PuppeteerPage(this, await this.browser.newPage());
  }

  version() {
    return this.browser.version();
  }

  async close() {
    try {
      await this.browser.close();
    } finally {
      if (this.userDataDir)
        fs.rmSync(this.userDataDir, { recursive: true, force: true });
    }
  }
}

class SeleniumPage extends Page {
  constructor(engine) {
    super(engine);
    this.driver = engine.driver;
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
    const named = { Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Tab: Key.TAB, Escape: Key.ESCAPE, F6: Key.F6 }[key]
                  ?? key;
    let actions = this.driver.actions();
    if (modifier)
      actions = actions.keyDown(Key.CONTROL);
    actions = actions.sendKeys(named);
    if (modifier)
      actions = actions.keyUp(Key.CONTROL);
    await actions.perform();
  }

  async click(selector) {
    await this.driver.findElement(this.engine.selenium.By.css(selector)).click();
  }

  // The page inside the frame `selector`; the driver stays in it until
  // the next open.
  async frame(selector) {
    await this.driver.switchTo().frame(await this.driver.findElement(this.engine.selenium.By.css(selector)));
    return this;
  }

  insertText() { return this.cannot('insert text'); }
  tap() { return this.cannot('tap'); }
  setViewport({ width, height }) { return this.cannot(`take a viewport of ${width}×${height}`); }
  forceColours() { return this.cannot('force colours'); }
  collectGarbage() { return this.cannot('collect garbage'); }
  traced() { return this.cannot('trace'); }
  async bringToFront() { await this.driver.switchTo().window(await this.driver.getWindowHandle()); }

  async close() {
    await this.driver.get('about:blank');
  }
}

class SeleniumEngine extends Engine {
  static async launch(name, profile, options) {
    const selenium = await import('selenium-webdriver');
    const own = options.desktop ? null : await startDisplay();
    const env = { ...process.env, ...(options.desktop ?? { DISPLAY: own.display }), ...(options.env ?? {}) };
    let driverProcess;
    try {
      const started = await startDriver('WebKitWebDriver', onPath('WebKitWebDriver'), (port) => [`--port=${port}`],
                                        env);
      driverProcess = started.child;
      const { port } = started;
      const driver = await new selenium.Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({
          browserName: 'MiniBrowser',
          'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] },
        })
        .build();
      await driver.manage().setTimeouts({ script: DEADLINES.LOAD, pageLoad: DEADLINES.LOAD });
      return new SeleniumEngine(name, profile, selenium, driver, driverProcess, own);
    } catch (error) {
      await stop(driverProcess);
      await own?.close();
      throw error;
    }
  }

  constructor(name, profile, selenium, driver, driverProcess, display) {
    super(name, profile);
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

// Starts `name`, one of ENGINES. Options: scheme ('dark'); desktop, an
// environment whose DISPLAY it runs headful on; screenReader, where one
// listens; args (extra flags), env.
export function launch(name, options = {}) {
  const profile = PROFILES[name];
  const dark = options.scheme === 'dark' ? profile.dark : {};
  const merged = {
    ...options,
    args: [...(options.screenReader ? profile.screenReaderFlags : []), ...(dark.args ?? []), ...(options.args ?? [])],
    env: { ...(dark.env ?? {}), ...(options.env ?? {}) },
    firefoxPrefs: dark.firefoxPrefs,
  };
  if (profile.driver === 'selenium')
    return SeleniumEngine.launch(name, profile, merged);
  return PuppeteerEngine.launch(name, profile, merged);
}
