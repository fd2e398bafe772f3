"""What a screen reader hears, read off AT-SPI for screen_reader_test.mjs.

Prints one JSON object a line on standard output:
- {"ready": true} once the listeners are registered;
- {"announced": TEXT, "kind": KIND} for each announcement (an
  object:announcement, or text inserted into an object that has
  container-live among its attributes), with the objects that Chromium
  inserts as U+FFFC resolved to their text, as a screen reader does;
- {"focused": {"name", "description", "role"}} for the object that last
  got the focus, each time a line "focused" comes on standard input.
Needs Debian's python3 with python3-pyatspi, inside a D-Bus session where
at-spi-bus-launcher runs.
"""
import json
import sys
import threading

import pyatspi
from gi.repository import Gio, GLib

EMBEDDED_OBJECT = "\ufffc"


def say(message):
    print(json.dumps(message, ensure_ascii=False), flush=True)


def attributes(accessible):
    try:
        return dict(item.split(":", 1) for item in accessible.getAttributes() if ":" in item)
    except Exception:  # the object may be gone already
        return {}


def in_page(accessible):
    """Whether `accessible` is in a web page, not in the browser's own window."""
    for _ in range(64):
        if accessible is None:
            return False
        if accessible.getRoleName() == "document web":
            return True
        accessible = accessible.parent
    return False


def text_of(accessible):
    try:
        text = accessible.queryText()
        return resolved(accessible, text.getText(0, -1), 0)
    except NotImplementedError:
        return accessible.name or ""


def resolved(accessible, text, offset):
    """`text`, found at `offset` in `accessible`, its embedded objects spelled out."""
    if EMBEDDED_OBJECT not in text:
        return text
    try:
        hypertext = accessible.queryHypertext()
    except NotImplementedError:
        return text.replace(EMBEDDED_OBJECT, "")
    parts = []
    for index, character in enumerate(text):
        if character != EMBEDDED_OBJECT:
            parts.append(character)
            continue
        link = hypertext.getLinkIndex(offset + index)
        if link >= 0:
            parts.append(text_of(hypertext.getLink(link).getObject(0)))
    return "".join(parts)


def enable_screen_reader():
    """Tells the applications that a screen reader runs, as one does at its start."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for name in ("IsEnabled", "ScreenReaderEnabled"):
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", name, GLib.Variant("b", True))),
                      None, Gio.DBusCallFlags.NONE, -1, None)


def main():
    enable_screen_reader()
    last_focused = {}

    def on_event(event):
        try:
            if not in_page(event.source):
                return
            if event.type.startswith("object:announcement"):
                say({"announced": str(event.any_data), "kind": "announcement"})
            elif event.type.startswith("object:text-changed:insert"):
                if "container-live" in attributes(event.source):
                    text = resolved(event.source, str(event.any_data), event.detail1)
                    say({"announced": text, "kind": "live"})
            elif event.type.startswith("object:state-changed:focused") and event.detail1 == 1 \
                    or event.type.startswith("focus:"):
                last_focused["object"] = event.source
        except Exception as error:  # an object gone mid-event says nothing
            say({"error": str(error)})

    pyatspi.Registry.registerEventListener(
        on_event, "object:text-changed:insert", "object:announcement", "object:state-changed", "focus:")

    def answer(line):
        if line.strip() != "focused":
            return False
        focused = last_focused.get("object")
        try:
            description = {"name": focused.name, "description": focused.description,
                           "role": focused.getRoleName()} if focused else None
        except Exception:
            description = None
        say({"focused": description})
        return False

    def read_commands():
        for line in sys.stdin:
            GLib.idle_add(answer, line)
        GLib.idle_add(pyatspi.Registry.stop)

    threading.Thread(target=read_commands, daemon=True).start()
    GLib.idle_add(lambda: say({"ready": True}) or False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
