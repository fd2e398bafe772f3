// The source view's tokenizer (web/highlight.mjs), a row per case: the
// C++ text, and the tokens set apart in it, as KIND:TEXT; every row's
// tokens must join to its text again, as must every source file given.
//   node highlight_test.mjs SITE_DIR SOURCE_FILE...
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [site, ...files] = process.argv.slice(2);
const { tokens } = await import(pathToFileURL(path.join(path.resolve(site), 'highlight.mjs')));

const ROWS = [
  ['keywords, not words that hold one', 'int integer; return x;', ['keyword:int', 'keyword:return']],
  ['a line comment ends at the line end', 'a; // b "c"\nint', ['comment:// b "c"', 'keyword:int']],
  ['a block comment over lines', '/* a\nint b */ int', ['comment:/* a\nint b */', 'keyword:int']],
  ['a block comment never closed runs to the end', 'x /* a\nint', ['comment:/* a\nint']],
  ['a string with an escaped quote', 'f("a\\"b // c");', ['string:"a\\"b // c"']],
  ['a character, an escaped quote', "c = '\\''; d = 'x';", ["string:'\\''", "string:'x'"]],
  ['a string not closed stops at its line end', '"abc\nint', ['string:"abc', 'keyword:int']],
  ['a preprocessor line, its string in it', '#include "output.h"\nint', ['preprocessor:#include "output.h"', 'keyword:int']],
  ['an indented directive, continued by a backslash', '  #define A \\\n  1\nx', ['preprocessor:  #define A \\\n  1']],
  ['a # inside a line is not a directive', 'a # b', []],
  ['numbers: hex, exponent, suffix, separator', 'x = 0x1F + 1.5e+3f + 1\'000u + .5;',
   ['number:0x1F', 'number:1.5e+3f', "number:1'000u", 'number:.5']],
  ['a digit inside a word is no number', 'x1 = y2;', []],
  ['nothing to set apart', '', []],
];

const faults = [];
for (const [name, text, wanted] of ROWS) {
  const found = tokens(text);
  const set = found.filter(([kind]) => kind !== null).map(([kind, piece]) => `${kind}:${piece}`);
  if (found.map(([, piece]) => piece).join('') !== text)
    faults.push(`${name}: the tokens do not join to the text`);
  if (JSON.stringify(set) !== JSON.stringify(wanted))
    faults.push(`${name}: ${JSON.stringify(set)}, not ${JSON.stringify(wanted)}`);
}
for (const file of files) {
  const text = fs.readFileSync(file, 'utf8');
  if (tokens(text).map(([, piece]) => piece).join('') !== text)
    faults.push(`${file}: the tokens do not join to the file`);
}
if (faults.length > 0) {
  console.error(faults.join('\n'));
  process.exit(1);
}
console.log(`${ROWS.length} rows and ${files.length} files tokenized`);
