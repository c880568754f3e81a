#!/usr/bin/env python3
"""The Python side of bench/compare.sh: Python's re over the file decoded from GBK.

reference.py search FILE PATTERN              prints the number of matches re.findall returns
reference.py replace FILE PATTERN REPLACEMENT writes the text re.sub gives, encoded back to GBK
reference.py split FILE PATTERN               writes each piece of re.split and CR LF, in GBK

Replace and split write the bytes regex_bench writes, so the two outputs compare byte for byte.
"""
import re
import sys


def main():
    operation, path, pattern = sys.argv[1:4]
    with open(path, "rb") as file:
        text = file.read().decode("gbk")
    compiled = re.compile(pattern)
    output = sys.stdout.buffer
    if operation == "search":
        output.write(b"%d\n" % len(compiled.findall(text)))
    elif operation == "replace":
        output.write(compiled.sub(sys.argv[4], text).encode("gbk"))
    elif operation == "split":
        output.write("".join(piece + "\r\n" for piece in compiled.split(text)).encode("gbk"))
    else:
        sys.exit("unknown operation " + operation)


main()
