// Every start or step of the browser tests that is tried again goes
// through `tryAgain`, so that each try again is counted: it appends one
// line, `KIND<TAB>DETAIL`, to the file KONZOL_RETRY_LOG names (CMake sets
// it for every test, and .ci/run counts each kind), or writes it to
// standard error where that is unset. KIND is a fixed noun phrase, such as
// "Orca's start", so that the lines of one kind add up; DETAIL says why.
import fs from 'node:fs';

// An error after which trying again cannot help: tryAgain throws it at once.
export class Final extends Error {}

// One line of the retry log.
export function noteRetry(kind, detail) {
  const line = `${kind}\t${String(detail).replace(/\s+/g, ' ').trim()}\n`;
  const log = process.env.KONZOL_RETRY_LOG;
  if (log)
    fs.appendFileSync(log, line);
  else
    process.stderr.write(line);
}

// Resolves to what `start(attempt)` resolves to, attempt 1 to `times`;
// where it throws, it is started once more, noted, until the last attempt,
// whose error, or a Final one, is thrown.
export async function tryAgain(kind, times, start) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await start(attempt);
    } catch (error) {
      if (attempt >= times || error instanceof Final)
        throw error;
      noteRetry(kind, `attempt ${attempt} of ${times}: ${error.message}`);
    }
  }
}
