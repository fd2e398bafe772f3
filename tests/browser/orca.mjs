// Orca, the screen reader people use on Linux, as a harness: on a desktop
// of the test's own (desktop.mjs) with a window manager (Orca's browser
// scripts ignore what a window that is not active says), speaking through
// a speech-dispatcher of the test's own into its dummy output module, and
// writing each utterance to its debug file, which the harness reads.
//   const orca = await startOrca(environment, folder, atEnd);
//   const mark = orca.mark(); ... orca.saidSince(mark); await orca.settle();
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { notFound, onPath } from './installed.mjs';
import { Final, tryAgain } from './retries.mjs';
import { endOf, ended, stillRunning, stop } from './processes.mjs';
import { DEADLINES, MOMENTS, ORCA_QUIET, pause, waitUntil } from './waits.mjs';

const DUMMY_MODULE = ['/usr/lib/speech-dispatcher-modules/sd_dummy',
                      '/usr/lib/x86_64-linux-gnu/speech-dispatcher-modules/sd_dummy'];

// The Debian packages Orca and its desktop need that this machine lacks.
export const missingForOrca = () => notFound([
  ['orca', () => onPath('orca')],
  ['speech-dispatcher', () => onPath('speech-dispatcher') && DUMMY_MODULE.some((file) => fs.existsSync(file))],
  ['openbox', () => onPath('openbox')], ['xdotool', () => onPath('xdotool')],
]);

// The window manager, once it manages the screen: it runs its startup
// command then. Once, beside a busy process per core and other tests, it
// did not within its deadline, saying nothing why; then it is started once
// more, counted (retries.mjs).
async function startWindowManager(folder, environment) {
  return tryAgain("openbox's start", 2, async (attempt) => {
    const ready = path.join(folder, `openbox-${attempt}-ready`);
    const openbox = spawn(onPath('openbox'), ['--startup', `touch '${ready}'`],
                          { env: environment, stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    openbox.stderr.on('data', (data) => { said += data; });
    try {
      await waitUntil('openbox to start', () => {
        stillRunning(openbox, 'openbox');
        return fs.existsSync(ready);
      }, DEADLINES.SERVICE);
      return openbox;
    } catch (error) {
      await stop(openbox);
      // What it wrote last may come after its end.
      if (!openbox.stderr.closed)
        await new Promise((resolve) => openbox.stderr.once('close', resolve));
      throw new Error(`${error.message}; openbox said: ${said.trim()}`);
    }
  });
}

// speech-dispatcher in the foreground (its id is the test's to end), never
// ending on its own, with a configuration and a socket of its own: the
// dummy module, whose sound goes to ALSA's null device, since there is no
// sound card. Resolves to { process, address }.
async function startSpeech(folder, environment) {
  const configuration = path.join(folder, 'speechd');
  fs.mkdirSync(configuration);
  fs.writeFileSync(path.join(configuration, 'speechd.conf'),
                   ['DefaultModule dummy', 'AddModule "dummy" "sd_dummy" ""', 'AudioOutputMethod "alsa"',
                    'AudioALSADevice "null"', `LogDir "${folder}"`, ''].join('\n'));
  const socket = path.join(folder, 'speechd.sock');
  const speech = spawn(onPath('speech-dispatcher'), ['-s', '-t', '0', '-C', configuration, '-c', 'unix_socket',
                                                     '-S', socket], { env: environment, stdio: 'ignore' });
  try {
    await waitUntil('speech-dispatcher to listen', () => {
      stillRunning(speech, 'speech-dispatcher');
      return fs.existsSync(socket);
    }, DEADLINES.SERVICE);
  } catch (error) {
    await stop(speech);
    throw error;
  }
  return { process: speech, address: `unix_socket:${socket}` };
}

const has = (file, text) => fs.existsSync(file) && fs.readFileSync(file, 'utf8').includes(text);

// Orca with fresh settings, speaking through `address`, once it has said
// "Screen reader on.". Orca ends itself when loading its settings takes
// over 10 s, which a busy machine can make it do: then it is started once
// more, counted (retries.mjs).
async function startReader(folder, environment, address) {
  return tryAgain("Orca's start", 2, async (attempt) => {
    const prefs = path.join(folder, `orca-${attempt}`);
    const log = path.join(folder, `orca-${attempt}.log`);
    fs.mkdirSync(prefs);
    // Orca writes its debug file through a buffer of its own; a line at a
    // time, the test reads each utterance as it is said. It reads a loaded
    // page through, and goes on as the speech reports each part said; the
    // dummy module at times never reports one, quiet or busy, and Orca then
    // stays in that reading, where it keeps browse mode on a focused line
    // and takes the letters typed next for its commands. The rows check
    // what comes after the load, so it does not read the page through.
    fs.writeFileSync(path.join(prefs, 'orca-customizations.py'),
                     ['import orca.debug', 'import orca.settings', 'orca.settings.sayAllOnLoad = False',
                      'if orca.debug.debugFile:', '    orca.debug.debugFile.reconfigure(line_buffering=True)', '']
                       .join('\n'));
    const orca = spawn(onPath('orca'), ['-u', prefs, '--debug-file', log],
                       { env: { ...environment, SPEECHD_ADDRESS: address }, stdio: 'ignore' });
    const started = Date.now();
    try {
      await waitUntil('Orca to say it is on', () => {
        if (has(log, "SPEECH OUTPUT: 'Screen reader on.'"))
          return true;
        stillRunning(orca, 'Orca');
        return false;
      }, DEADLINES.ORCA_ON);
      console.log(`Orca on after ${((Date.now() - started) / 1000).toFixed(1)} s`);
      return { process: orca, log };
    } catch (error) {
      const said = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
      await stop(orca);
      const why = `${error.message} (attempt ${attempt}, ${ended(orca) ? endOf(orca) : 'ended by the test'}): `
                  + said.split('\n').slice(-5).join(' ');
      // Only its timeout loading its settings is worth another start.
      throw said.includes('TIMEOUT') ? new Error(`Orca timed out loading its settings: ${why}`) : new Final(why);
    }
  });
}

// Every utterance Orca has written to `log`, in order, each { text,
// during }: the event Orca was handling, whose handling it logs between
// "vvvvv PROCESS OBJECT EVENT NAME vvvvv" and "^^^^^ ... ^^^^^". An
// utterance goes "TIME - SPEECH OUTPUT: 'TEXT' VOICE", TEXT going on over
// indented lines where it has line breaks.
function utterances(log) {
  const text = fs.readFileSync(log, 'utf8');
  const found = [];
  const pattern = / - SPEECH OUTPUT: '([\s\S]*?)'\s*\[?\{'|^vvvvv PROCESS [A-Z]+ EVENT:? (\S+).*vvvvv$|^\^{5} PROCESS /gm;
  let during = null;
  for (const match of text.matchAll(pattern)) {
    if (match[1] !== undefined)
      found.push({ text: match[1].split('\n').map((line) => line.trim()).join(' '), during });
    else
      during = match[2] ?? null;
  }
  return found;
}

// The window manager, speech-dispatcher and Orca, each handed to atEnd to
// be ended. Resolves to the harness.
export async function startOrca(environment, folder, atEnd) {
  const windowManager = await startWindowManager(folder, environment);
  atEnd(() => stop(windowManager));
  const speech = await startSpeech(folder, environment);
  atEnd(() => stop(speech.process));
  const reader = await startReader(folder, environment, speech.address);
  atEnd(() => stop(reader.process));
  return {
    // A place in what Orca has said, to hear what it says from there on.
    mark: () => utterances(reader.log).length,
    // What Orca said since `mark`, its white space collapsed.
    saidSince: (mark) => utterances(reader.log).slice(mark).map(({ text }) => text).join(' ').replace(/\s+/g, ' ')
      .trim(),
    // What of that it said as the new description of the line that has
    // the focus.
    describedSince: (mark) => utterances(reader.log).slice(mark)
      .filter(({ during }) => during === 'object:property-change:accessible-description').map(({ text }) => text.trim()),
    // Until Orca has done nothing for a while: its debug file, where it
    // logs every event it handles, has not grown. (Reading a loaded page
    // through, it speaks without an utterance of the kind `utterances` reads.)
    settle: async () => {
      let size = fs.statSync(reader.log).size;
      let since = Date.now();
      const first = utterances(reader.log).length;
      try {
        await waitUntil('Orca to fall quiet', async () => {
          await pause(MOMENTS.ORCA_LOG);
          const now = fs.statSync(reader.log).size;
          if (now !== size) {
            size = now;
            since = Date.now();
          }
          return Date.now() - since >= ORCA_QUIET;
        }, DEADLINES.ORCA_SETTLES);
      } catch (error) {
        const said = utterances(reader.log).slice(first).map(({ text }) => text).slice(-5);
        throw new Error(`${error.message}; the last it said: ${JSON.stringify(said)}`);
      }
    },
  };
}
