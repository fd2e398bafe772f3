// What the tests read of a file the page saves: its bytes once whole, and
// whether its name's time is one at which it could have been made.
import fs from 'node:fs';
import path from 'node:path';

// The first of `finished`, the downloads an engine has said are complete
// ({ name, bytes }), as { name, text }, once its file in `folder` holds
// all its bytes; else false. An engine may make the name before it writes
// the bytes, so the name alone says nothing.
export function finishedFile(folder, finished) {
  if (finished.length === 0)
    return false;
  const [{ name, bytes }] = finished;
  let body;
  try {
    body = fs.readFileSync(path.join(folder, name));
  } catch {
    return false;
  }
  return body.length === bytes && { name, text: body.toString('utf8') };
}

// Whether `name` is PROGRAM-YYYY-MM-DD-HHMM.txt for `program` at a local
// minute from the one of `before` to the one of `after`, the clock read
// before the save and after it: a save at the turn of a minute, an hour
// or a day may take either side.
export function savedNameFits(name, program, before, after) {
  const parts = /^(.+)-([0-9]{4})-([0-9]{2})-([0-9]{2})-([0-9]{2})([0-9]{2})\.txt$/.exec(name);
  if (!parts || parts[1] !== program)
    return false;
  const [year, month, day, hour, minute] = parts.slice(2).map(Number);
  const at = new Date(year, month - 1, day, hour, minute);
  const minuteOf = (time) => new Date(time.getFullYear(), time.getMonth(), time.getDate(), time.getHours(),
                                      time.getMinutes());
  const real = at.getMonth() === month - 1 && at.getDate() === day && at.getHours() === hour
               && at.getMinutes() === minute;
  return real && minuteOf(before) <= at && at <= minuteOf(after);
}
