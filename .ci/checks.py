#!/usr/bin/env python3
"""The checks of .ci/run that are easier said in Python; each exits 1 with
one line or a short list saying what is wrong.

    checks.py dead-links ROOT DOCUMENT...     (the #anchors too)
    checks.py budgets
    checks.py reachable DOCUMENT...
    checks.py commits DOCUMENT...
    checks.py checklist
    checks.py stack-protector COMPILE_COMMANDS_JSON
    checks.py crlf TEXT_FILE...
    checks.py page-words DOCUMENT_OR_PAGE...
    checks.py refusals BUILD_FOLDER DOCUMENT...
    checks.py wrong-forms PO_FILE...
    checks.py pinned-actions WORKFLOW...

All but dead-links take paths from the top of the tree.
"""

import glob
import json
import os
import re
import subprocess
import sys
import unicodedata

# A Markdown link's target and its anchor, either of which may be empty.
LINK = r"\]\(([^)#\s]*)(?:#([^)\s]*))?\)"

# Each reader's document, and the most words it may have (wc -w): read
# in minutes. README.txt is the first part of docs/windows.md.
BUDGETS = {
    "README.md": 700,
    "docs/classroom.md": 1200,
    "docs/contributing.md": 900,
    "docs/testing.md": 2000,
    "docs/web.md": 3000,
    "bench/README.md": 2000,
    "docs/windows.md#For Windows users": 400,
    # A Hungarian text takes a fifth more words than its English.
    "docs/classroom.hu.md": 1440,
    "docs/windows.hu.md": 480,
}


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def dead_links(root, *documents):
    """Every relative link names a file that is there, and its #anchor a
    heading of that Markdown file."""
    dead = []
    for document in documents:
        text = read(os.path.join(root, document))
        for target, anchor in re.findall(LINK, text):
            if "://" in target or target.startswith("mailto:"):
                continue
            path = os.path.join(root, os.path.dirname(document), target) if target else os.path.join(root, document)
            if not os.path.exists(path):
                dead.append(f"{document}: {target}")
            elif anchor and path.endswith(".md") and anchor not in slugs(read(path)):
                dead.append(f"{document}: {target}#{anchor}, which names no heading there")
    if dead:
        sys.exit("links to nothing:\n" + "\n".join(dead))


def slugs(markdown):
    """The anchors of a Markdown text's headings, as GitHub makes them: in
    lower case, without punctuation, a hyphen for each space, and -1, -2...
    after a heading's name that came before."""
    made, seen, fenced = set(), {}, False
    for line in markdown.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
        heading = re.match(r"#{1,6} (.*)", line)
        if fenced or not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower()).replace(" ", "-")
        made.add(f"{slug}-{seen[slug]}" if slug in seen else slug)
        seen[slug] = seen.get(slug, 0) + 1
    return made


def part(text, heading):
    """The part of a Markdown text under `## heading`, up to the next."""
    found = re.search(r"^## " + re.escape(heading) + r"\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not found:
        sys.exit(f"no part '## {heading}'")
    return found.group(1)


def budgets():
    over = []
    for name, most in BUDGETS.items():
        path, _, heading = name.partition("#")
        text = read(path)
        words = len((part(text, heading) if heading else text).split())
        if words > most:
            over.append(f"{name}: {words} words, over its {most}")
    if over:
        sys.exit("past their word budgets:\n" + "\n".join(over))


def reachable(*documents):
    """Every document reached from README.md by the documents' links."""
    seen, todo = {"README.md"}, ["README.md"]
    while todo:
        document = todo.pop()
        for target, _ in re.findall(LINK, read(document)):
            if not target or "://" in target:
                continue
            path = os.path.normpath(os.path.join(os.path.dirname(document), target))
            if path in documents and path not in seen:
                seen.add(path)
                todo.append(path)
    unreached = sorted(set(documents) - seen)
    if unreached:
        sys.exit("not reached from README.md by any link: " + ", ".join(unreached))


def commits(*documents):
    """A commit's name belongs to the benchmark's figures alone; git keeps
    the history. A word of 7 to 40 hex digits is one where git knows it."""
    found = []
    for document in documents:
        for word in sorted(set(re.findall(r"\b[0-9a-f]{7,40}\b", read(document)))):
            known = subprocess.run(["git", "cat-file", "-e", f"{word}^{{commit}}"], capture_output=True)
            if known.returncode == 0:
                found.append(f"{document}: {word}")
    if found:
        sys.exit("a document names a commit:\n" + "\n".join(found))


def checklist():
    """The files docs/contributing.md says a new program touches are the
    files that name a program today, the last of KONZOL_PROGRAMS, but for
    its own folder."""
    probe = programs()[-1]
    text = part(read("docs/contributing.md"), "Adding a program")
    listed = set()
    for line in re.findall(r"^- \[ \] (.*)$", text, re.M):
        for pattern in re.findall(r"`([^`]+)`", line):
            paths = glob.glob(pattern)
            if paths or "/" in pattern:
                listed.update(paths or [pattern])
    named = subprocess.run(["git", "grep", "-l", "-F", probe, "--", ".", f":!{probe}/"],
                           capture_output=True, text=True, check=True).stdout.split()
    missing, extra = sorted(set(named) - listed), sorted(listed - set(named))
    if missing or extra:
        sys.exit("docs/contributing.md's checklist and the files that name a program differ:"
                 + (f"\nnot listed: {', '.join(missing)}" if missing else "")
                 + (f"\nlisted, but naming no program: {', '.join(extra)}" if extra else ""))


def stack_protector(compile_commands):
    """-strong adds no canary where a function has no array, so the flag is
    checked where it is given: every compile."""
    with open(compile_commands, encoding="utf-8") as file:
        commands = json.load(file)
    missing = [c["file"] for c in commands if "-fstack-protector-strong" not in c["command"]]
    if missing or not commands:
        sys.exit(f"compiled without -fstack-protector-strong: {missing or 'no compile at all'}")


def crlf(*texts):
    for text in texts:
        with open(text, "rb") as file:
            data = file.read()
        if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
            sys.exit(f"{text}: not text with CR LF line ends")


# The page's words: the string literals of web/words.mjs and web/page.mjs
# and the text of web/index.html that read as words a person sees (a
# space, an accented letter or an ellipsis in them), each template cut at
# its placeholders.
def page_words():
    words = set()
    for path in ("web/words.mjs", "web/page.mjs"):
        for literal in re.findall(r"'([^'\n]*)'|`([^`\n]*)`", read(path)):
            for piece in re.split(r"\$\{[^}]*\}", "".join(literal)):
                words.add(piece.strip())
    words.update(text.strip() for text in re.findall(r">([^<>]+)<", read("web/index.html")))
    return {word for word in words if re.search(r"[ \u00c0-\u024f\u2026]", word) and len(word) >= 4}


ROFF_NAMES = {"lq": "\u201c", "rq": "\u201d", "Bq": "\u201e", "oq": "\u2018", "cq": "\u2019",
              "aq": "'", "dq": '"', "em": "\u2014", "en": "\u2013"}


def roff_text(text):
    """A page's text as it reads: each escape the letter it makes."""
    text = re.sub(r"\\\[u([0-9A-F]{4})\]", lambda m: chr(int(m.group(1), 16)), text)
    text = re.sub(r"\\\((['`:^])([A-Za-z])", lambda m: unicodedata.normalize(
        "NFC", m.group(2) + {"'": "\u0301", "`": "\u0300", ":": "\u0308", "^": "\u0302"}[m.group(1)]), text)
    text = re.sub(r"\\\(([A-Za-z]{2})", lambda m: ROFF_NAMES.get(m.group(1), m.group(0)), text)
    text = text.replace("\\&", "").replace("\\e", "\\")
    # A quoted literal of a macro line, up to its closing punctuation.
    return re.sub(r"^\.(?:Ql|Dq|Qq) (.*?)(?: [.,;:])?$", "\u201c\\1\u201d", text, flags=re.M)


def folded(text):
    return "".join(c for c in unicodedata.normalize("NFD", text.casefold()) if not unicodedata.combining(c))


def distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        row, last = [i] + [0] * len(b), row
        for j, y in enumerate(b, 1):
            row[j] = min(last[j] + 1, row[j - 1] + 1, last[j - 1] + (x != y))
    return row[-1]


def misspelled(quoted, word):
    """A quoted text that means the page's word but is not spelled as it is."""
    if folded(quoted) == folded(word):
        return True
    # A status line's words, followed by the code.
    if word.endswith(":") and folded(quoted).startswith(folded(word)):
        return True
    return len(word) >= 6 and abs(len(quoted) - len(word)) <= 2 and distance(quoted, word) <= 2


def page_word_spelling(*documents):
    """Every page word a document quotes is spelled as the page spells it."""
    words = page_words()
    wrong = []
    for document in documents:
        text = read(document)
        if not document.endswith(".md"):
            text = roff_text(text)
        for quoted in re.findall(r"[\u201e\u201c\u2018\"]([^\u201d\u2019\"\n]+)[\u201d\u2019\"]", text):
            quoted = quoted.strip()
            if any(quoted.startswith(word) for word in words):
                continue
            wrong += [f"{document}: \u201e{quoted}\u201d, where the page says \u201e{word}\u201d"
                      for word in sorted(words) if misspelled(quoted, word)]
    if wrong:
        sys.exit("page words spelled otherwise than the page spells them:\n" + "\n".join(wrong))


def programs():
    return re.search(r"set\(KONZOL_PROGRAMS\s([^)]*)\)", read("CMakeLists.txt")).group(1).split()


def prompt(program):
    """The question a program asks, as its manual page gives it: the first
    displayed line of its DESCRIPTION."""
    found = re.search(r"^\.Sh DESCRIPTION\n(?:.*\n)*?\.Dl (.*)$", read(f"man/{program}.1"), re.M)
    if not found:
        sys.exit(f"man/{program}.1 gives no question")
    return roff_text(found.group(1)).strip()


def started(folder, program, typed):
    if not os.access(os.path.join(folder, program), os.X_OK):
        sys.exit(f"no program {program} built in {folder}")
    given = b"" if typed is None else typed.encode() + b"\n"
    return subprocess.run([os.path.join(folder, program)], input=given, capture_output=True, timeout=20)


def answer(folder, program, typed):
    """What a program says to one line typed (or to no input at all, for
    None): None where it takes the number, else the text between its
    question and the next, or the end."""
    run = started(folder, program, typed)
    out, asked = run.stdout.decode("utf-8", "replace"), prompt(program)
    if asked not in out:
        sys.exit(f"{program} does not ask {asked!r}: {out!r}")
    if run.returncode == 0:
        return None
    return out.split(asked)[1].strip()


def refusal_rows(document):
    """The rows of a document's table of refusals: each program, the
    numbers it takes, and its two texts, a cell without a code span
    standing for no text at all."""
    rows = {}
    for line in read(document).split("\n"):
        # po4a wraps a long row of a translated table as it wraps prose.
        if line.startswith("|") != line.rstrip().endswith("|"):
            sys.exit(f"{document}: {line}: a row of a table broken over two lines")
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        named = re.match(r"([a-z_]+), ", cells[0]) if len(cells) == 3 else None
        if not named or named.group(1) not in programs():
            continue
        bounds = re.findall(r"\d+", cells[0])
        if named.group(1) in rows or not 1 <= len(bounds) <= 2:
            sys.exit(f"{document}: {line}: a second row for its program, or no range")
        texts = [re.fullmatch(r"`([^`]*)`", cell) for cell in cells[1:]]
        rows[named.group(1)] = ([int(bound) for bound in bounds], [text.group(1) if text else "" for text in texts])
    return rows


def refusals(folder, *documents):
    """Each document's table of refusals is what the built programs say:
    a row for each program that refuses an answer, with the numbers it
    takes (both ends taken, a number beyond either refused with the first
    text) and the text for no number, which the end of input gives too."""
    wrong = []
    asking = [name for name in programs() if started(folder, name, "x").returncode != 0]
    for document in documents:
        rows = refusal_rows(document)
        if sorted(rows) != sorted(asking):
            wrong.append(f"{document}: rows for {sorted(rows)}, where {sorted(asking)} refuse an answer")
        for name, (bounds, (outside, no_number)) in sorted(rows.items()):
            cases = [(str(bound), None) for bound in bounds] + [(str(bounds[0] - 1), outside), ("x", no_number),
                                                                 (None, no_number)]
            if len(bounds) == 2:
                cases.append((str(bounds[1] + 1), outside))
            for typed, expected in cases:
                said = answer(folder, name, typed)
                if said != expected:
                    given = "the end of input" if typed is None else repr(typed)
                    wrong.append(f"{document}: {name} {'takes' if said is None else f'says {said!r} to'} {given}, "
                                 f"where the table says {expected!r}")
    if wrong or not documents:
        sys.exit("the table of refusals is not what the programs say:\n" + "\n".join(wrong or ["no document"]))


def wrong_forms(*catalogues):
    """No translation uses a form po/glossary.txt names as wrong; a page's
    escapes are read as the letters they make, so none hides one."""
    listed = re.search(r"^wrong form .*\n((?:.+\n)+)", read("po/glossary.txt"), re.M)
    forms = [re.split(r"\s{2,}", line.strip())[0] for line in listed.group(1).splitlines()] if listed else []
    if not forms:
        sys.exit("po/glossary.txt lists no wrong forms")
    found = []
    for catalogue in catalogues:
        for block in read(catalogue).split("\n\n"):
            if "\nmsgstr " not in block:
                continue
            text = "".join(re.findall(r'^"(.*)"$', block.split("\nmsgstr ", 1)[1], re.M))
            text = roff_text(re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text))
            # po4a's inline macros, as the reader sees them: E<.Xr konzol-web 7> is konzol-web(7).
            text = re.sub(r"E<\.Xr (\S+) (\d)>", r"\1(\2)", re.sub(r"E<\.(?!Xr)\w+ ([^>]*)>", r"\1", text))
            for form in forms:
                pattern = r"(?<!\w)" + r"\s+".join(map(re.escape, form.split()))
                for hit in re.finditer(pattern, text, re.I):
                    found.append(f"{catalogue}: {form!r} in \u201e{text[max(0, hit.start() - 30):hit.end() + 30]}\u201d")
    if found:
        sys.exit("a translation uses a wrong form of po/glossary.txt:\n" + "\n".join(found))


def pinned_actions(*workflows):
    """Every action a workflow uses is pinned to a commit, with the release
    it is in a comment, so that a tag moved later changes nothing here;
    a workflow of this repository (./) is its own."""
    loose, seen = [], 0
    for workflow in workflows:
        for number, line in enumerate(read(workflow).splitlines(), 1):
            used = re.match(r"\s*(?:-\s+)?uses:\s*(\S+)(.*)", line)
            seen += bool(used)
            if used and not used.group(1).startswith("./") and not (
                    re.fullmatch(r"[\w.-]+/[\w./-]+@[0-9a-f]{40}", used.group(1))
                    and re.fullmatch(r"\s+# v\d+\.\d+\.\d+", used.group(2))):
                loose.append(f"{workflow}:{number}: {line.strip()}")
    if not seen:
        sys.exit("no workflow here uses an action: is it the forge's workflows that were named?")
    if not loose:
        return
    sys.exit("actions not pinned to a commit with its release beside it:\n" + "\n".join(loose))


CHECKS = {
    "dead-links": dead_links,
    "budgets": budgets,
    "reachable": reachable,
    "commits": commits,
    "checklist": checklist,
    "stack-protector": stack_protector,
    "crlf": crlf,
    "page-words": page_word_spelling,
    "refusals": refusals,
    "wrong-forms": wrong_forms,
    "pinned-actions": pinned_actions,
}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in CHECKS:
        sys.exit(__doc__)
    CHECKS[sys.argv[1]](*sys.argv[2:])
