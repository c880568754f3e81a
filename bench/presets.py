#!/usr/bin/env python3
"""The forty presets of the Search box (app/Main.ui) for bench/compare.sh --presets.

presets.py MAIN_UI   writes, for each preset in list order, three fields each ended by a zero byte:
                     its number, the bare pattern after its label in GBK (what the window runs),
                     and the same pattern for ripgrep in UTF-8.

ripgrep's engines know Unicode classes: \\d, \\w and \\s become their ASCII sets, as the window's
dialect has them, and \\uhhhh becomes \\x{hhhh}.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

LABEL_END = "\u3011"  # 】
ASCII_SETS = {"d": "0-9", "w": "A-Za-z0-9_", "s": "\\t\\n\\x0b\\f\\r "}


def for_ripgrep(pattern):
    """The pattern with the dialect's ASCII escapes spelled out, inside classes and outside."""
    out = []
    in_class = False
    i = 0
    while i < len(pattern):
        c = pattern[i]
        if c == "\\" and i + 1 < len(pattern):
            e = pattern[i + 1]
            unicode_escape = re.match(r"u([0-9a-fA-F]{4})", pattern[i + 1 :])
            if unicode_escape:
                out.append("\\x{%s}" % unicode_escape.group(1))
                i += 6
                continue
            if e in ASCII_SETS:
                out.append(ASCII_SETS[e] if in_class else "[%s]" % ASCII_SETS[e])
            elif e.lower() in ASCII_SETS and not in_class:
                out.append("[^%s]" % ASCII_SETS[e.lower()])
            else:
                out.append(pattern[i : i + 2])
            i += 2
            continue
        if c == "[" and not in_class:
            in_class = True
            out.append(c)
            # A ] right after [ or [^ stands for itself.
            if pattern[i + 1 : i + 2] == "^":
                out.append("^")
                i += 1
            if pattern[i + 1 : i + 2] == "]":
                out.append("]")
                i += 1
        elif c == "]" and in_class:
            in_class = False
            out.append(c)
        else:
            out.append(c)
        i += 1
    return "".join(out)


def main():
    tree = ElementTree.parse(sys.argv[1])
    box = next(w for w in tree.iter("widget") if w.get("name") == "ComboBox_CZBDS")
    output = sys.stdout.buffer
    for number, item in enumerate(box.findall("item"), 1):
        text = item.find("property/string").text
        pattern = text[text.index(LABEL_END) + 1 :]
        output.write(b"%d\0" % number)
        output.write(pattern.encode("gbk") + b"\0")
        output.write(for_ripgrep(pattern).encode("utf-8") + b"\0")


main()
