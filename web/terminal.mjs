// A terminal in its normal line mode, as a person knows it from a console:
// typed characters are echoed where the cursor is, right after the output;
// the line goes to the program, as UTF-8 with its line feed, when Enter is
// pressed; Backspace removes the last character (one code point), Ctrl-U
// the whole line; Ctrl-D at the start of a line ends the input and inside
// one hands over what is typed so far; Ctrl-C echoes ^C and ends the run.
// Lines typed before the program reads are kept for it. Editing inside the
// line, paste and input methods are the browser's own, in one editable
// span; Tab is left to the browser, which moves to the next control.
import { Stopped, fileType } from './runtime.mjs';

// What a shell reports for a program ended by SIGINT.
export const INTERRUPTED = 130;

const encoder = new TextEncoder();

export class Terminal {
  constructor(element) {
    this.element = element;
    this.screen = document.createElement('pre');
    element.replaceChildren(this.screen);
    element.addEventListener('click', () => {
      // A click that selects text is left to the selection.
      if (String(window.getSelection()) === '')
        this.focus();
    });
    this.reset();
  }

  // A fresh screen and line discipline for a new run.
  reset() {
    this.stop();
    this.screen.replaceChildren();
    this.lines = [];     // lines handed over, not yet read; an empty one is the end of input
    this.reader = null;  // the read that waits: { count, resolve, reject }
    this.stopping = null;
    this.decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
    this.line = document.createElement('span');
    this.line.className = 'line';
    this.line.contentEditable = 'plaintext-only';
    if (this.line.contentEditable !== 'plaintext-only')
      this.line.contentEditable = 'true';
    for (const [name, value] of [['spellcheck', 'false'], ['autocapitalize', 'off'], ['autocorrect', 'off'],
                                 ['autocomplete', 'off'], ['role', 'textbox'], ['aria-label', 'bemenet']])
      this.line.setAttribute(name, value);
    this.line.addEventListener('keydown', (event) => this.onKey(event));
    this.line.addEventListener('beforeinput', (event) => this.onInput(event));
    this.line.addEventListener('paste', (event) => this.onPaste(event));
    this.line.addEventListener('drop', (event) => event.preventDefault());
    this.screen.append(this.line);
  }

  // The streams of a run, as the runtime takes them.
  host() {
    return {
      read: (count) => this.read(count),
      write: (fd, bytes) => {
        this.show(this.decoders[fd].decode(bytes, { stream: true }), fd === 2);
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

  // The run is over: what is typed stays on the screen, nothing more is read.
  finish() {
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

  read(count) {
    return new Promise((resolve, reject) => {
      if (this.stopping) {
        reject(this.stopping);
        return;
      }
      this.reader = { count, resolve, reject };
      this.serve();
    });
  }

  // A read gets at most one line, as at a terminal in line mode.
  serve() {
    if (!this.reader || this.lines.length === 0)
      return;
    const { count, resolve } = this.reader;
    this.reader = null;
    const first = this.lines[0];
    if (first.length <= count) {
      this.lines.shift();
      resolve(first);
    } else {
      this.lines[0] = first.subarray(count);
      resolve(first.subarray(0, count));
    }
  }

  show(text, error) {
    if (text === '')
      return;
    const node = error ? Object.assign(document.createElement('span'), { className: 'error-output' })
                       : document.createTextNode('');
    node.textContent = text;
    this.screen.insertBefore(node, this.line.isConnected ? this.line : null);
    this.element.scrollTop = this.element.scrollHeight;
  }

  // The line as typed, which leaves it; its echo stays, with `ending` after it.
  takeLine(ending) {
    const typed = this.line.textContent;
    this.line.textContent = '';
    this.show(typed + ending, false);
    return typed;
  }

  // What is typed goes to the program with `ending` after it.
  handOver(ending) {
    const typed = this.takeLine(ending);
    this.lines.push(encoder.encode(typed + ending));
    this.serve();
    this.focus();
  }

  endInput() {
    this.lines.push(new Uint8Array(0));
    this.serve();
  }

  interrupt() {
    this.takeLine('^C');
    this.lines = [];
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
        if (this.line.textContent === '')
          this.endInput();
        else
          this.handOver('');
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

  // Enter, and the line breaks a virtual keyboard sends without a key.
  onInput(event) {
    if (event.inputType === 'insertParagraph' || event.inputType === 'insertLineBreak') {
      event.preventDefault();
      this.handOver('\n');
    }
  }

  // Pasted lines go to the program one by one, as if typed; the rest of
  // the last one stays in the line.
  onPaste(event) {
    event.preventDefault();
    const parts = event.clipboardData.getData('text/plain').replace(/\r\n?/g, '\n').split('\n');
    this.insert(parts[0]);
    for (const part of parts.slice(1)) {
      this.handOver('\n');
      this.insert(part);
    }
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
