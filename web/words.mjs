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
