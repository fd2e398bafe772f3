// The one runner of the browser tests: it checks that the machine has what
// the test needs, starts what its rows share, plays each row, says "ok" or
// "FAILED" with the reason for each, ends what it started, and exits 1
// where a row failed. Without what it needs a test skips (status 77),
// saying why; with CI=true, as .ci/run sets it, it fails instead.
const SKIPPED = 77;

export function unavailable(why) {
  if (process.env.CI === 'true') {
    console.error(`FAILED: ${why}`);
    process.exit(1);
  }
  console.log(`skipped: ${why}`);
  process.exit(SKIPPED);
}

// The reason a test cannot run for want of `packages` (Debian's names), or null.
export const lacking = (test, packages) =>
  (packages.length > 0 ? `${test} needs ${packages.join(', ')} (Debian packages)` : null);

// test: what the messages call it; unavailable(): why it cannot run here,
// or null; start(atEnd): resolves to what the rows share, handing each
// thing it starts to atEnd(close), which ends it once the rows are done,
// the last started first, even where starting failed; close is given the
// names of the rows that failed. rows(shared): the rows, each with a name;
// play(shared, row): throws where the row fails.
export async function runRows({ test, unavailable: why, start, rows, play }) {
  const reason = await why();
  if (reason)
    unavailable(reason);
  const failures = [];
  const closers = [];
  try {
    const shared = await start((close) => closers.unshift(close));
    for (const row of rows(shared)) {
      try {
        await play(shared, row);
        console.log(`ok: ${row.name}`);
      } catch (error) {
        failures.push(row.name);
        console.log(`FAILED: ${row.name}:\n  ${error.message.split('\n').join('\n  ')}`);
      }
    }
  } catch (error) {
    failures.push('the start');
    console.log(`FAILED: the start: ${error.stack ?? error}`);
  } finally {
    for (const close of closers) {
      try {
        await close(failures);
      } catch (error) {
        console.log(`could not end what a row needed: ${error.message}`);
      }
    }
  }
  if (failures.length > 0) {
    console.error(`${failures.length} rows failed: ${test}`);
    process.exit(1);
  }
}

// Exits with the usage line where `ok` is false.
export function usage(ok, line) {
  if (!ok) {
    console.error(`usage: ${line}`);
    process.exit(2);
  }
}
