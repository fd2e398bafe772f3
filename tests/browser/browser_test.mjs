// The page in a real browser: for each typed session of sessions.json,
// Debian's chromium, headless and driven by playwright-core, loads the
// served site at index.html#PROGRAM, types the session's keys into that
// program's terminal, and the screen text and exit status must be what a
// real terminal showed for the Linux build (references.json, recorded by
// record_references.py): line by line, trailing blanks removed, the draws
// matched by pattern. No page may log an error.
//   node browser_test.mjs SITE_DIR TRAPPING_MODULE
// Skips (status 77), saying why, without chromium or playwright-core.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { findChromium, launch, serve } from './site.mjs';

const SKIPPED = 77;
const here = path.dirname(fileURLToPath(import.meta.url));
const [site, trapping] = process.argv.slice(2);
const { sessions } = JSON.parse(fs.readFileSync(path.join(here, 'sessions.json'), 'utf8'));
const references = JSON.parse(fs.readFileSync(path.join(here, 'references.json'), 'utf8'));

function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(SKIPPED);
}

async function screenOf(section) {
  const text = await section.locator('pre').innerText();
  const lines = text.split('\n').map((line) => line.trimEnd());
  while (lines.length > 0 && lines[lines.length - 1] === '')
    lines.pop();
  return lines;
}

function differences(shown, expected) {
  const wrong = [];
  for (let i = 0; i < Math.max(shown.length, expected.length); i++) {
    const line = shown[i];
    const want = expected[i];
    const same = typeof want === 'string' ? line === want
                                          : line !== undefined && want !== undefined && new RegExp(`^(?:${want.match})$`).test(line);
    if (!same)
      wrong.push(`line ${i + 1}: shown ${JSON.stringify(line)}, expected ${JSON.stringify(want)}`);
  }
  return wrong;
}

async function waitUntil(what, check, milliseconds = 10000) {
  const deadline = Date.now() + milliseconds;
  while (Date.now() < deadline) {
    if (await check())
      return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const KEYS = { Enter: 'Enter', Backspace: 'Backspace', 'Ctrl-U': 'Control+u', 'Ctrl-D': 'Control+d', 'Ctrl-C': 'Control+c' };

async function play(page, session) {
  const section = page.locator(`#${session.program}`);
  const ready = async () => (await section.locator('pre').innerText()).includes(session.ready);
  await waitUntil('the ready text', ready);
  const ended = async () => ['ended', 'failed'].includes(await section.getAttribute('data-state'));
  for (const step of session.steps) {
    if (step.type !== undefined) {
      await page.keyboard.type(step.type);
    } else if (step.key !== undefined) {
      await page.keyboard.press(KEYS[step.key]);
    } else if (step.paste !== undefined) {
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, step.paste);
    } else if (step.compose !== undefined) {
      // A dead key's accent first, as an input method shows it, then the letter.
      const devtools = await page.context().newCDPSession(page);
      await devtools.send('Input.imeSetComposition', { text: '\u00b4', selectionStart: 1, selectionEnd: 1 });
      await devtools.send('Input.insertText', { text: step.compose });
      await devtools.detach();
    } else if (step.absent !== undefined) {
      await page.waitForTimeout(step.milliseconds);
      if ((await section.locator('pre').innerText()).includes(step.absent))
        throw new Error(`${JSON.stringify(step.absent)} shown before Enter`);
    } else if (step.again) {
      await waitUntil('the end of the run', ended);
      await section.locator('button.again').click();
      await waitUntil('the ready text of the new run', ready);
    }
  }
  await waitUntil('the end of the run', ended);
  const expected = references[session.name];
  let wrong = [];
  try {
    await waitUntil('the screen of the terminal', async () => {
      wrong = differences(await screenOf(section), expected.screen);
      return wrong.length === 0;
    }, 2000);
  } catch {
    throw new Error(`the screen differs from the terminal's:\n${wrong.join('\n')}`);
  }
  const status = Number(await section.getAttribute('data-status'));
  if (status !== expected.status)
    throw new Error(`exit status ${status}, expected ${expected.status}`);
  const said = await section.locator('.status').innerText();
  if (!said.includes(String(status)))
    throw new Error(`the page says ${JSON.stringify(said)} for status ${status}`);
}

// Every terminal shows its program's first words.
function everyProgramStarted(page) {
  return waitUntil('every program to start', () => page.evaluate(() =>
    [...document.querySelectorAll('section.program pre')].every((screen) => screen.textContent.length > 0)));
}

// A host that sends the modules as application/octet-stream: the page
// falls back from streaming compilation, and every program still starts.
async function otherWasmType(browser, base) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  try {
    await page.route('**/*.wasm', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), 'content-type': 'application/octet-stream' } });
    });
    await page.goto(`${base}/index.html`);
    await everyProgramStarted(page);
    if (errors.length > 0)
      throw new Error(`the page failed: ${errors.join('; ')}`);
  } finally {
    await page.close();
  }
}

// vowel_ratio's module replaced by one of the tests' own that overflows its
// stack after its first read: the run ends with the runtime's line, status
// 134, and the page marks it failed.
async function trapShownAsFailed(browser, base) {
  const page = await browser.newPage();
  try {
    await page.route('**/vowel_ratio.wasm', (route) => route.fulfill({
      body: fs.readFileSync(trapping), headers: { 'content-type': 'application/wasm' },
    }));
    await page.goto(`${base}/index.html#vowel_ratio`);
    const section = page.locator('#vowel_ratio');
    await page.keyboard.type('x');
    await page.keyboard.press('Enter');
    await waitUntil('the end of the run', async () => (await section.getAttribute('data-state')) === 'failed');
    const screen = await screenOf(section);
    const wanted = ['x', 'deeper', 'vowel_ratio: memory access out of bounds'];
    if (differences(screen, wanted).length > 0)
      throw new Error(`the screen shows ${JSON.stringify(screen)}, expected ${JSON.stringify(wanted)}`);
    if (await section.getAttribute('data-status') !== '134')
      throw new Error(`status ${await section.getAttribute('data-status')}, expected 134`);
  } finally {
    await page.close();
  }
}

async function unknownName(browser, base) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  try {
    await page.goto(`${base}/index.html#nincs_ilyen`);
    await everyProgramStarted(page);
    const focused = await page.evaluate(() => document.activeElement.tagName);
    if (focused !== 'BODY' || errors.length > 0)
      throw new Error(`the keyboard is at ${focused}; errors: ${errors.join('; ')}`);
  } finally {
    await page.close();
  }
}

async function main() {
  const chromiumPath = findChromium();
  if (!chromiumPath)
    skip('chromium is not installed (Debian package chromium), and the browser test needs it');
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    skip('playwright-core is not installed (npm ci in the folder of package.json)');
  }
  const { server, base } = await serve(site);
  const browser = await launch(chromium, chromiumPath);
  const failures = [];
  try {
    for (const session of sessions) {
      const page = await browser.newPage();
      const errors = [];
      page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
      page.on('pageerror', (error) => errors.push(String(error)));
      try {
        await page.goto(`${base}/index.html#${session.program}`);
        await play(page, session);
        if (errors.length > 0)
          throw new Error(`the page logged errors: ${errors.join('; ')}`);
        console.log(`ok: ${session.name}`);
      } catch (error) {
        failures.push(`${session.name}: ${error.message}`);
        console.log(`FAILED: ${session.name}: ${error.message}`);
      } finally {
        await page.close();
      }
    }
    const checks = [
      ['modules sent as another type than application/wasm', () => otherWasmType(browser, base)],
      ['a run that traps is shown as failed', () => trapShownAsFailed(browser, base)],
      ['an unknown name after # opens the page as it is', () => unknownName(browser, base)],
    ];
    for (const [name, check] of checks) {
      try {
        await check();
        console.log(`ok: ${name}`);
      } catch (error) {
        failures.push(`${name}: ${error.message}`);
        console.log(`FAILED: ${name}: ${error.message}`);
      }
    }
  } finally {
    await browser.close();
    server.kill();
  }
  if (failures.length > 0) {
    console.error(`${failures.length} checks failed`);
    process.exit(1);
  }
}

await main();
