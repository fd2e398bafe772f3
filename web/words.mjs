// The words of the page and of its programs, in one place: the page says
// its own from here, and the browser tests listen for both from here.

// What the page says of a run's end.
export const ENDED = 'Véget ért, kilépési kód: ';
export const INTERRUPTED_AT = 'Megszakítva (Ctrl-C), kilépési kód: ';
export const FAILED_AT = 'Hibával leállt, kilépési kód: ';

// The name a screen reader gives a terminal's line.
export const inputName = (program) => `${program} bemenete`;

// The Ctrl-D and Ctrl-C buttons' names; a phone's keyboard lacks both keys.
export const CTRL_D_NAME = 'Ctrl-D: a sor átadása, üres sorban a bemenet vége';
export const CTRL_C_NAME = 'Ctrl-C: a program leállítása';

// How long a text stays in a live region: long enough to be announced,
// short enough that reading through the page does not meet it.
export const ANNOUNCED_FOR = 1500;

// The programs' requests for input, which the tests wait for, and which
// must not be heard from a terminal without the keyboard.
export const PROMPTS = {
  income_search: 'Adjon meg egy szamot 1m es 10m kozott:',
  top_average: 'Adjon be egy szamot 30 es 50 kozott:',
  digit_count: 'Kerem a szamot:',
  vowel_ratio: 'Adj meg karaktereket:',
  wallis_pi: 'Adjon meg egy szamot 1000 es 10000 kozott:',
  euler_float: 'Adjon be egy szamot 10 es 20 kozott:',
};
// What income_search and euler_sum, which asks nothing, write first.
export const INCOMES = /A tomb elemei:( [0-9]{7,8}){12}/;
export const EULER_SUM_RESULT = 'Az e szam kozelitve:';

// The classroom's words: a link that replays a run, a run to keep, the source.
export const LINK_NAME = 'Hivatkozás';
export const COPY_NAME = 'Másolás';
export const SAVE_NAME = 'Mentés';
export const SOURCE_NAME = 'Forráskód';
export const SOURCE_LOADING = 'Betöltés…';
export const sourceFailed = (why) => `A forráskód nem tölthető be: ${why}`;
export const COPIED = 'Másolva';
export const savedAs = (file) => `Letöltés: ${file}`;
export const LINK_MADE = 'A futás hivatkozása:';
export const linkStopsAt = (key) => `A hivatkozás a ${key} előtt megáll: ezt egy hivatkozás nem tudja begépelni.`;
export const linkTooLong = (limit) => `Ez a futás túl hosszú egy hivatkozásnak (legfeljebb ${limit} karakter), ezért nem készült hivatkozás.`;
export const BY_HAND = 'A böngésző ezt nem engedi: a szöveg alább kijelölve áll, másold ki kézzel (Ctrl-C).';
export const linesLeft = (count) => `A hivatkozásból ${count} sort már nem olvasott be a program.`;

// A bad link: one line at the top of the page, after the reason.
export const badLink = (reason) => `Hibás hivatkozás: ${reason}. Az oldal nem gépelt be semmit.`;
export const BAD_LINK = {
  NO_PROGRAM: 'nem nevez meg programot',
  UNKNOWN: 'ismeretlen paraméter',
  REPEATED: 'ismételt paraméter',
  PERCENT: 'hibás százalékos kódolás',
  NOT_UTF8: 'nem UTF-8 szöveg',
  NUL: 'NUL karakter',
  TIME: 'a time= értéke nem másodpercek száma',
  TOO_LONG: (limit) => `hosszabb ${limit} karakternél`,
};
