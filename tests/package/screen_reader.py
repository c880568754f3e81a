#!/usr/bin/python3
"""Meets Sifmark as a screen reader does, on the accessibility bus: finds both text panes by role
and name, reads their text and caret, types into the input pane and reads the new text back,
hearing the pane's focus, caret and insertion events meanwhile.

Usage: screen_reader.py  (the program runs on $DISPLAY with its accessibility on)"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

USAGE_NOTE_HEADING = "              使用说明\r\n"


def wait_for(what, find, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        # The events the reader listens to arrive through GLib's main loop.
        context = GLib.MainContext.default()
        pause = time.monotonic() + 0.2
        while time.monotonic() < pause:
            if not context.iteration(False):
                time.sleep(0.01)
    sys.exit(f"screen reader: no {what} within {seconds} s")


def program():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == "Sifmark":
            return application
    return None


def panes(application):
    found = {}

    def walk(node, depth=0):
        if node is None or depth > 30:
            return
        if node.getRole() == pyatspi.ROLE_TEXT and node.name in ("输入", "结果"):
            found[node.name] = node
        for child in node:
            walk(child, depth + 1)

    walk(application)
    return found if len(found) == 2 else None


application = wait_for("Sifmark on the bus", program)
found = wait_for("pane named 输入 and 结果 with the role text", lambda: panes(application))
old, new = found["输入"], found["结果"]
for pane in (old, new):
    states = pane.getState()
    assert states.contains(pyatspi.STATE_EDITABLE), f"{pane.name} is editable"
    assert states.contains(pyatspi.STATE_MULTI_LINE), f"{pane.name} is multi-line"

old_text = old.queryText()
count = old_text.characterCount
text = old_text.getText(0, -1)
assert text.startswith(USAGE_NOTE_HEADING), f"the input pane holds the usage note: {text[:40]!r}"
assert count == len(text.encode("utf-16-le")) // 2, f"{count} characters, as Qt counts them"
assert old_text.caretOffset == 0, f"the caret starts at 0: {old_text.caretOffset}"
new_text = new.queryText()
assert new_text.characterCount == 0 and new_text.getText(0, -1) == "", "the result pane is empty"
line = old_text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
assert line[0] == USAGE_NOTE_HEADING, f"the first line: {line!r}"
print(f"screen reader: 输入 holds {count} characters, caret {old_text.caretOffset}; 结果 is empty")

# What the input pane tells while it takes the keyboard and is typed into.
heard = []


def hear(event):
    if event.source == old:
        heard.append((event.type, event.detail1))


pyatspi.Registry.registerEventListener(hear, "object:state-changed:focused", "object:text-caret-moved",
                                       "object:text-changed:insert")
# Typed as a user types: the pane takes the keyboard, then the keys.
old.queryComponent().grabFocus()
wait_for("focus in the input pane", lambda: old.getState().contains(pyatspi.STATE_FOCUSED))
subprocess.run(["xdotool", "key", "--delay", "50", "ctrl+End", "x", "y", "z"], check=True)
wait_for("the typed text", lambda: old_text.getText(0, -1).endswith("    \r\nxyz"))
assert old_text.characterCount == count + 3
assert old_text.caretOffset == count + 3, f"the caret after the typed text: {old_text.caretOffset}"
wait_for("the caret's event after the typed text",
         lambda: ("object:text-caret-moved", count + 3) in heard)
for expected in [("object:state-changed:focused", 1), ("object:text-caret-moved", count),
                 ("object:text-changed:insert", count), ("object:text-changed:insert", count + 2)]:
    assert expected in heard, f"heard {expected}: {heard}"
print(f"screen reader: typed xyz at the end; 输入 holds {old_text.characterCount} characters, "
      f"caret {old_text.caretOffset}; heard {len(heard)} events (focus, caret moves, insertions)")
