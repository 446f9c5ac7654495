#!/usr/bin/env python3
"""Reads a saved preference file with plistlib and compares it with the
key/value lines the test wrote from its own dictionary.

usage: check_saved_prefs.py <saved.plist> <expected.tsv>
Each expected line is "<key>\t<text>", nested keys joined by '/'.
"""
import plistlib
import sys


def flatten(mapping, prefix=""):
    for key, value in mapping.items():
        if isinstance(value, dict):
            yield from flatten(value, prefix + key + "/")
        elif isinstance(value, str):
            yield prefix + key, value
        else:
            raise SystemExit("%s%s is a %s, not a string" % (prefix, key, type(value).__name__))


def main():
    with open(sys.argv[1], "rb") as saved:
        found = dict(flatten(plistlib.load(saved)))
    expected = {}
    with open(sys.argv[2], encoding="utf-8", newline="\n") as lines:
        for line in lines:
            key, _, text = line.rstrip("\n").partition("\t")
            expected[key] = text
    if found != expected:
        missing = sorted(set(expected) - set(found))[:5]
        extra = sorted(set(found) - set(expected))[:5]
        differ = sorted(k for k in set(found) & set(expected) if found[k] != expected[k])[:5]
        raise SystemExit("mismatch: missing %s, extra %s, differing %s" % (missing, extra, differ))
    print("%d entries agree" % len(found))


main()
