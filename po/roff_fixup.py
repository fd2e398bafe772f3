#!/usr/bin/env python3
"""Each Hungarian page as po4a wrote it, made as the English are written:

    po/roff_fixup.py man/hu/PAGE...

its date and version from the English page (man/PAGE), every letter
beyond ASCII as a roff escape, each sentence on a line of its own (po4a
joins a paragraph's lines), no text line past 80 bytes once its letters
are escaped, and no comment.
"""

import re
import sys
import textwrap

# Where a text line is cut: 78 characters, so that no line passes 80 bytes.
WIDTH = 78


def escaped(text):
    return re.sub(r"[^\x00-\x7f]", lambda m: "\\[u%04X]" % ord(m.group()), text)


def text_lines(line):
    for sentence in re.sub(r"([.!?])  +(?=\S)", "\\1\n", line).split("\n"):
        for part in textwrap.wrap(escaped(sentence), WIDTH, break_long_words=False, break_on_hyphens=False):
            # A line that begins with a dot or a quote would be a request.
            yield "\\&" + part if part.startswith((".", "'")) else part


def fixed(text, english):
    """The page `text` as the English are written; `english` is the English page's text."""
    dated = {line.split()[0]: line for line in english.split("\n") if line.startswith((".Dd ", ".Os "))}
    made = []
    for line in text.rstrip("\n").split("\n"):
        line = line.rstrip()
        if line.startswith('.\\"'):
            continue
        if line.split()[:1] in ([".Dd"], [".Os"]):
            made.append(dated[line.split()[0]])
        elif line.startswith(".") or not line:
            # mandoc takes an escape's closing bracket at the end of a
            # macro line for a delimiter.
            line = escaped(line)
            made.append(line + "\\&" if re.search(r"\\\[u[0-9A-F]{4}\]$", line) else line)
        else:
            made.extend(text_lines(line))
    return "\n".join(made) + "\n"


def main():
    for path in sys.argv[1:]:
        with open(path.replace("man/hu/", "man/"), encoding="ascii") as file:
            english = file.read()
        with open(path, encoding="utf-8") as file:
            text = file.read()
        with open(path, "w", encoding="ascii") as file:
            file.write(fixed(text, english))


if __name__ == "__main__":
    main()
