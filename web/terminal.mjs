// A terminal in its normal line mode, as a person knows it from a console:
// typed characters are echoed where the cursor is, right after the output;
// the line goes to the program, as UTF-8 with its line feed, when Enter is
// pressed; Backspace removes the last character (one code point), Ctrl-U
// the whole line; Ctrl-D at the start of a line ends the input and inside
// one hands over what is typed so far; Ctrl-C echoes ^C and ends the run.
// Lines typed before the program reads are kept for it. Editing inside the
// line, paste and input methods are the browser's own, in one editable
// span; Tab is left to the browser, which moves to the next control.
//
// A phone's keyboard has no Ctrl key: two buttons under the screen do what
// Ctrl-D and Ctrl-C do. For a screen reader the line is named after its
// program and described by the program's latest prompt; what the program
// writes while the terminal holds the keyboard goes to `announce`, never
// the echo of what is typed, which a screen reader speaks itself; what it
// wrote before goes there once the keyboard comes to the line.
//
// A link can type lines for a run (`typeAhead`): each when the program
// reads and no line is waiting, echoed as if typed. The terminal keeps
// the lines handed over, for the link of the run (`given`).
import { LINK_LIMIT } from './link.mjs';
import { Stopped, fileType } from './runtime.mjs';
import { CTRL_C_NAME, CTRL_D_NAME, inputName } from './words.mjs';

// What a shell reports for a program ended by SIGINT.
export const INTERRUPTED = 130;

// The screen keeps the last this many characters of what it showed, as a
// terminal keeps a scrollback: a browser lays out a screen of megabytes
// for seconds. The program still gets every byte.
export const SCROLLBACK = 100000;

const encoder = new TextEncoder();

// An element with `properties` set and `children` in it.
export function element(tag, properties, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

// The last `count` UTF-16 units of `text`, or one fewer where they would
// begin inside a character.
function tail(text, count) {
  if (text.length <= count)
    return text;
  const start = text.length - count;
  const unit = text.charCodeAt(start);
  return text.slice(unit >= 0xdc00 && unit <= 0xdfff ? start + 1 : start);
}

export class Terminal {
  // `container` is emptied and given the screen and the keys; `name` is
  // the program's; `announce(text)` says text through a live region.
  constructor(container, name, announce) {
    this.container = container;
    this.announce = announce;
    this.box = element('div', { className: 'screen' });
    this.screen = document.createElement('pre');
    this.box.append(this.screen);
    this.box.addEventListener('click', () => {
      // A click that selects text is left to the selection.
      if (String(window.getSelection()) === '')
        this.focus();
    });
    this.scrollPending = false;
    this.name = inputName(name);
    this.prompt = element('span', { id: `${name}-prompt`, hidden: true });
    this.keys = [
      this.key('Ctrl-D', CTRL_D_NAME, () => this.endOfLine()),
      this.key('Ctrl-C', CTRL_C_NAME, () => this.interrupt()),
    ];
    const keys = element('div', { className: 'keys' });
    keys.append(...this.keys);
    container.replaceChildren(this.box, keys, this.prompt);
    this.reset();
  }

  // A button for a key a phone's keyboard lacks; the keyboard stays at the line.
  key(label, name, action) {
    const button = element('button', { type: 'button', textContent: label });
    button.setAttribute('aria-label', name);
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      action();
      this.focus();
    });
    return button;
  }

  // A fresh screen and line discipline for a new run.
  reset() {
    // Only a read that waits needs ending: an error costs its stack.
    if (this.reader)
      this.stop();
    this.box.removeAttribute('tabindex');
    this.screen.replaceChildren();
    this.shown = 0;      // characters on the screen, but for the line being typed
    this.lines = [];     // lines handed over, from `head` on not yet read; an empty one is the end of input
    this.head = 0;
    this.reader = null;  // the read that waits: { count, resolve, reject }
    this.stopping = null;
    this.decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
    this.partial = '';   // what the program wrote after the last line end on the screen
    this.lastLine = '';  // the last whole line it wrote that is not blank
    this.unsaid = '';    // what it wrote while the terminal lacked the keyboard
    this.given = [];     // the lines handed over by Enter or a paste, for a link; null past its limit
    this.givenLength = 0;
    this.linkStop = null; // the key after which a link cannot follow: Ctrl-D or Ctrl-C
    this.replay = null;  // what a link has still to type: { lines, unfinished, output, typed, done }
    this.prompt.textContent = '';
    this.line = element('span', { className: 'line' });
    this.line.contentEditable = 'plaintext-only';
    if (this.line.contentEditable !== 'plaintext-only')
      this.line.contentEditable = 'true';
    for (const [name, value] of [['spellcheck', 'false'], ['autocapitalize', 'off'], ['autocorrect', 'off'],
                                 ['autocomplete', 'off'], ['role', 'textbox'], ['aria-label', this.name],
                                 ['aria-describedby', this.prompt.id]])
      this.line.setAttribute(name, value);
    this.line.addEventListener('focus', () => this.sayUnsaid(false));
    this.line.addEventListener('keydown', (event) => this.onKey(event));
    this.line.addEventListener('beforeinput', (event) => this.onInput(event));
    this.line.addEventListener('paste', (event) => this.onPaste(event));
    this.line.addEventListener('drop', (event) => event.preventDefault());
    this.screen.append(this.line);
    for (const key of this.keys)
      key.disabled = false;
  }

  // The streams of a run, as the runtime takes them.
  host() {
    return {
      read: (count) => this.read(count),
      write: (fd, bytes) => {
        this.write(this.decoders[fd].decode(bytes, { stream: true }), fd === 2);
        return 0;
      },
      fileType: () => fileType.CHARACTER_DEVICE,
    };
  }

  focus() {
    if (!this.line.isConnected)
      return;
    this.line.focus({ preventScroll: true });
    const range = document.createRange();
    range.selectNodeContents(this.line);
    range.collapse(false);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }

  // Whether the keyboard is here: at the line or at one of the terminal's keys.
  hasKeyboard() {
    return this.container.contains(document.activeElement);
  }

  // Says, once, what the program wrote while the keyboard was elsewhere:
  // all of it for a person who arrives by a link; less the prompt at its
  // end for one who arrives by Tab or a click, since the line's
  // description says that.
  sayUnsaid(withPrompt) {
    let text = this.unsaid;
    this.unsaid = '';
    const prompt = this.prompt.textContent;
    if (!withPrompt && prompt !== '' && text.trimEnd().endsWith(prompt))
      text = text.trimEnd().slice(0, -prompt.length);
    if (text.trim() !== '')
      this.announce(text);
  }

  // The run is over: what is typed stays on the screen, nothing more is read.
  finish() {
    for (const key of this.keys)
      key.disabled = true;
    // With the line gone, the screen itself takes the keyboard, to scroll.
    this.box.tabIndex = 0;
    if (!this.line.isConnected)
      return;
    const typed = this.line.textContent;
    this.line.replaceWith(typed);
  }

  // Ends a waiting run, as Ctrl-C or a new run does.
  stop() {
    this.stopping = new Stopped(INTERRUPTED);
    if (this.reader) {
      this.reader.reject(this.stopping);
      this.reader = null;
    }
  }

  // A line handed over and not read yet is given at once; otherwise the
  // read waits for the next one.
  read(count) {
    if (this.stopping)
      return Promise.reject(this.stopping);
    if (this.head === this.lines.length && this.replay)
      this.typeNext();
    if (this.head < this.lines.length)
      return this.take(count);
    return new Promise((resolve, reject) => {
      this.reader = { count, resolve, reject };
    });
  }

  serve() {
    if (!this.reader || this.head === this.lines.length)
      return;
    const { count, resolve } = this.reader;
    this.reader = null;
    resolve(this.take(count));
  }

  // Lines for the run to type, one each time it reads with none waiting;
  // `unfinished` goes in the line once they are all read. Then, or where
  // the run ends first, `done({ output, left })`: what the program wrote
  // meanwhile and how many of the lines it did not read.
  typeAhead(lines, unfinished, done) {
    this.replay = { lines, unfinished, output: '', typed: 0, done };
  }

  typeNext() {
    const replay = this.replay;
    if (replay.typed < replay.lines.length) {
      this.giveLines('\n', [replay.lines[replay.typed++]]);
      return;
    }
    this.line.textContent = replay.unfinished;
    this.endReplay(0);
  }

  // The link is done: all its lines read, or the run ended first, leaving
  // `left` of them, its unfinished line counted.
  endReplay(left = this.untyped()) {
    const replay = this.replay;
    if (!replay)
      return;
    this.replay = null;
    replay.done({ output: replay.output, left });
  }

  untyped() {
    const replay = this.replay;
    return replay ? replay.lines.length - replay.typed + (replay.unfinished === '' ? 0 : 1) : 0;
  }

  // A read gets at most one line, as at a terminal in line mode. The lines
  // read are dropped now and then, not one by one: a paste can hand over
  // hundreds of thousands.
  take(count) {
    const first = this.lines[this.head];
    if (first.length > count) {
      this.lines[this.head] = first.subarray(count);
      return first.subarray(0, count);
    }
    this.head++;
    if (this.head >= 1024 && this.head * 2 >= this.lines.length) {
      this.lines = this.lines.slice(this.head);
      this.head = 0;
    }
    return first;
  }

  // What the program writes: shown, and said where the keyboard is here.
  write(text, error) {
    if (text === '')
      return;
    this.show(text, error);
    this.notePrompt(text);
    if (this.replay)
      this.replay.output += text;
    else if (this.hasKeyboard())
      this.announce(text);
    else
      this.unsaid += text;
  }

  show(text, error) {
    if (text === '')
      return;
    const node = error ? element('span', { className: 'error-output' }) : document.createTextNode('');
    node.textContent = tail(text, SCROLLBACK);
    this.screen.insertBefore(node, this.line.isConnected ? this.line : null);
    this.shown += node.textContent.length;
    this.dropOldest();
    this.scrollToEnd();
  }

  // The screen's end comes into view once a frame, after all that was
  // written in it: a write never waits for a layout, and the first words
  // of the seven programs are laid out together.
  scrollToEnd() {
    if (this.scrollPending)
      return;
    this.scrollPending = true;
    requestAnimationFrame(() => {
      this.scrollPending = false;
      this.box.scrollTop = this.box.scrollHeight;
    });
  }

  // What scrolls out of the scrollback leaves the screen, from the top.
  dropOldest() {
    while (this.shown > SCROLLBACK) {
      const oldest = this.screen.firstChild;
      const text = oldest.textContent;
      const excess = this.shown - SCROLLBACK;
      if (text.length <= excess) {
        oldest.remove();
        this.shown -= text.length;
      } else {
        oldest.textContent = tail(text, text.length - excess);
        this.shown -= text.length - oldest.textContent.length;
      }
    }
  }

  // The line's description: the program's last words on the screen line
  // where the cursor is, or else its last line that is not blank.
  notePrompt(text) {
    const lines = (this.partial + text).split('\n');
    this.partial = lines.pop();
    const whole = lines.filter((line) => line.trim() !== '');
    if (whole.length > 0)
      this.lastLine = whole[whole.length - 1];
    const prompt = (this.partial.trim() === '' ? this.lastLine : this.partial).trim();
    if (prompt === this.prompt.textContent)
      return;
    this.prompt.textContent = prompt;
    // Chromium does not see a change inside a hidden description until it is named again.
    this.line.removeAttribute('aria-describedby');
    this.line.setAttribute('aria-describedby', this.prompt.id);
  }

  // The line as typed, which leaves it, or the lines given for it; their
  // echo stays, each with `ending` after it.
  takeLine(ending, typed = [this.line.textContent]) {
    this.line.textContent = '';
    this.show(typed.join(ending) + ending, false);
    if (ending === '\n' && this.partial.trim() !== '') {
      this.lastLine = this.partial;
      this.partial = '';
    }
    this.unsaid = '';
    return typed;
  }

  // What is typed, or the lines given for it, go to the program, each with
  // `ending` after it.
  handOver(ending, lines = [this.line.textContent]) {
    this.giveLines(ending, lines);
    this.serve();
    this.focus();
  }

  giveLines(ending, lines) {
    if (ending !== '\n')
      this.linkStop ??= 'Ctrl-D';
    else if (this.linkStop === null)
      this.keepForALink(lines);
    for (const typed of this.takeLine(ending, lines))
      this.lines.push(encoder.encode(typed + ending));
  }

  // The lines, for the run's link, until they are more than any link can
  // hold (a paste can hand over megabytes): then none, and no link.
  keepForALink(lines) {
    for (const line of lines) {
      if (this.given === null)
        return;
      this.givenLength += line.length + 1;
      if (this.givenLength > LINK_LIMIT)
        this.given = null;
      else
        this.given.push(line);
    }
  }

  endInput() {
    this.linkStop ??= 'Ctrl-D';
    this.lines.push(new Uint8Array(0));
    this.serve();
  }

  // Ctrl-D: the end of input at the start of a line, inside one what is typed.
  endOfLine() {
    if (this.line.textContent === '')
      this.endInput();
    else
      this.handOver('');
  }

  interrupt() {
    this.linkStop ??= 'Ctrl-C';
    this.takeLine('^C');
    this.lines = [];
    this.head = 0;
    this.stop();
  }

  onKey(event) {
    if (event.isComposing || event.altKey || event.metaKey)
      return;
    const key = event.key.toLowerCase();
    if (event.ctrlKey && !event.shiftKey) {
      if (key === 'c') {
        // With text selected, Ctrl-C copies it.
        if (String(window.getSelection()) !== '')
          return;
        event.preventDefault();
        this.interrupt();
      } else if (key === 'd') {
        event.preventDefault();
        this.endOfLine();
      } else if (key === 'u') {
        event.preventDefault();
        this.line.textContent = '';
      }
      return;
    }
    if (event.key === 'Backspace' && this.caretAtEnd()) {
      // One code point, its whole UTF-8 sequence, as the Linux terminal does.
      event.preventDefault();
      this.line.textContent = Array.from(this.line.textContent).slice(0, -1).join('');
      this.focus();
    }
  }

  // Enter, and text with line breaks in it that comes without a key: a
  // virtual keyboard's Enter, dictation.
  onInput(event) {
    if (event.inputType === 'insertParagraph' || event.inputType === 'insertLineBreak') {
      event.preventDefault();
      this.handOver('\n');
      return;
    }
    const text = event.data ?? event.dataTransfer?.getData('text/plain') ?? '';
    if (event.cancelable && /[\r\n]/.test(text)) {
      event.preventDefault();
      this.enter(text);
    }
  }

  onPaste(event) {
    event.preventDefault();
    this.enter(event.clipboardData.getData('text/plain'));
  }

  // Text with line breaks goes to the program line by line, as if typed,
  // echoed at once; the rest after the last one stays in the line. Its
  // first line joins the line where the selection is, without passing
  // through the editable line, which is slow to take megabytes.
  enter(text) {
    const parts = text.replace(/\r\n?/g, '\n').split('\n');
    if (parts.length === 1) {
      this.insert(parts[0]);
      return;
    }
    const [before, after] = this.aroundSelection();
    this.handOver('\n', [before + parts[0] + after, ...parts.slice(1, -1)]);
    this.insert(parts[parts.length - 1]);
  }

  // The line's text before the selection and after it.
  aroundSelection() {
    const selection = window.getSelection();
    const text = this.line.textContent;
    if (selection.rangeCount === 0 || !this.line.contains(selection.anchorNode))
      return [text, ''];
    const selected = selection.getRangeAt(0);
    const before = document.createRange();
    before.selectNodeContents(this.line);
    before.setEnd(selected.startContainer, selected.startOffset);
    const after = document.createRange();
    after.selectNodeContents(this.line);
    after.setStart(selected.endContainer, selected.endOffset);
    return [before.toString(), after.toString()];
  }

  insert(text) {
    const selection = window.getSelection();
    if (selection.rangeCount === 0 || !this.line.contains(selection.anchorNode))
      this.focus();
    const range = window.getSelection().getRangeAt(0);
    range.deleteContents();
    const node = document.createTextNode(text);
    range.insertNode(node);
    range.setStartAfter(node);
    range.collapse(true);
    selection.removeAllRanges();
    selection.addRange(range);
    this.line.normalize();
  }

  caretAtEnd() {
    const selection = window.getSelection();
    if (selection.rangeCount === 0 || !selection.isCollapsed)
      return false;
    const range = document.createRange();
    range.selectNodeContents(this.line);
    range.setStart(selection.anchorNode, selection.anchorOffset);
    return range.toString() === '';
  }
}
