// The page's fragment, read strictly, and the link that replays a run:
//   #PROGRAM[&input=LINES][&time=SECONDS][&alone]
// The parameters come in any order, each at most once. LINES is
// percent-encoded UTF-8 text; LF, CR LF and a lone CR each end a line,
// and a last line without an end is left in the line, unfinished.
import { BAD_LINK } from './words.mjs';

// The longest fragment a link may have, in characters as sent (after the
// #): far more than a worksheet needs, and within what every engine,
// server log and chat program keeps of an address.
export const LINK_LIMIT = 8000;

// The latest second a link's clock may read (the year 2286): its
// nanoseconds fit the 64 bits the programs' clock has.
const LATEST = 9999999999;

class BadLink extends Error {}

function decoded(text) {
  if (/%(?![0-9A-Fa-f]{2})/.test(text))
    throw new BadLink(BAD_LINK.PERCENT);
  let plain;
  try {
    plain = decodeURIComponent(text);
  } catch {
    throw new BadLink(BAD_LINK.NOT_UTF8);
  }
  if (plain.includes('\0'))
    throw new BadLink(BAD_LINK.NUL);
  return plain;
}

function parameters(parts) {
  const given = {};
  for (const part of parts) {
    const [, key, value] = /^([^=]*)(?:=(.*))?$/s.exec(part);
    const known = key === 'alone' ? value === undefined : ['input', 'time'].includes(key) && value !== undefined;
    if (!known)
      throw new BadLink(BAD_LINK.UNKNOWN);
    if (key in given)
      throw new BadLink(BAD_LINK.REPEATED);
    given[key] = value ?? true;
  }
  return given;
}

// What a fragment (location.hash) asks for: null where it names nothing
// and has no parameter; { bad: REASON } for a bad link; or { program,
// lines, unfinished, time, alone }, `lines` and `unfinished` null
// without input=, `time` null without time=.
export function readLink(hash, programs) {
  const fragment = hash.replace(/^#/, '');
  try {
    if (fragment.length > LINK_LIMIT)
      throw new BadLink(BAD_LINK.TOO_LONG(LINK_LIMIT));
    const [first, ...rest] = fragment.split('&');
    const name = decoded(first);
    if (!programs.includes(name)) {
      if (rest.length === 0)
        return null;
      throw new BadLink(BAD_LINK.NO_PROGRAM);
    }
    const given = parameters(rest);
    let time = null;
    if (given.time !== undefined) {
      if (!/^[0-9]{1,10}$/.test(given.time) || Number(given.time) > LATEST)
        throw new BadLink(BAD_LINK.TIME);
      time = Number(given.time);
    }
    let lines = null;
    let unfinished = null;
    if (given.input !== undefined) {
      lines = decoded(given.input).split(/\r\n|\r|\n/);
      unfinished = lines.pop();
    }
    return { program: name, lines, unfinished, time, alone: given.alone === true };
  } catch (error) {
    if (error instanceof BadLink)
      return { bad: error.message };
    throw error;
  }
}

// Lone surrogates become U+FFFD, as the terminal's encoder makes them for
// the program.
const wellFormed = (text) => text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');

// The link of a run: `address` the page's own without its fragment; null
// where it would be longer than LINK_LIMIT.
export function makeLink(address, { program, lines, unfinished, time, alone }) {
  const input = encodeURIComponent(wellFormed([...lines, unfinished].join('\n')));
  const fragment = [program, `input=${input}`, `time=${time}`, ...(alone ? ['alone'] : [])].join('&');
  return fragment.length > LINK_LIMIT ? null : `${address}#${fragment}`;
}
