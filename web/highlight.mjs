// A small tokenizer for the programs' C++, for the source view: it sets
// apart comments, string and character literals, preprocessor lines,
// numbers and keywords, and leaves the rest as it is. Joined, the tokens'
// texts are the source, byte for byte.

const KEYWORDS = new Set(`alignas alignof auto bool break case catch char char8_t char16_t char32_t class const
  consteval constexpr constinit const_cast continue decltype default delete do double dynamic_cast else enum
  explicit extern false float for friend goto if inline int long mutable namespace new noexcept nullptr operator
  private protected public register reinterpret_cast return short signed sizeof static static_assert static_cast
  struct switch template this throw true try typedef typename union unsigned using virtual void volatile while`
  .split(/\s+/));

// One token at a time, in this order: a comment, a literal, a line of the
// preprocessor (from a # that begins a line to its end, continued by a
// backslash), a number, a word.
const TOKEN = new RegExp([
  String.raw`(\/\/[^\n]*|\/\*[\s\S]*?(?:\*\/|$))`,
  String.raw`((?:u8|[uUL])?"(?:[^"\\\n]|\\.)*"?|(?:u8|[uUL])?'(?:[^'\\\n]|\\.)*'?)`,
  String.raw`((?:^|(?<=\n))[ \t]*#(?:[^\n\\]|\\[\s\S])*)`,
  String.raw`(\.?[0-9](?:[eEpP][+-]|[0-9a-zA-Z_.'])*)`,
  String.raw`([A-Za-z_][A-Za-z0-9_]*)`,
].join('|'), 'g');
const KINDS = ['comment', 'string', 'preprocessor', 'number'];

// [[kind, text]], kind null for what is set apart from nothing.
export function tokens(source) {
  const found = [];
  let at = 0;
  const plain = (end) => {
    if (end > at)
      found.push([null, source.slice(at, end)]);
  };
  for (const match of source.matchAll(TOKEN)) {
    const kind = KINDS[match.slice(1, 5).findIndex((group) => group !== undefined)]
                 ?? (KEYWORDS.has(match[5]) ? 'keyword' : null);
    if (kind === null)
      continue;
    plain(match.index);
    found.push([kind, match[0]]);
    at = match.index + match[0].length;
  }
  plain(source.length);
  return found;
}
