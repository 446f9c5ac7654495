#!/usr/bin/env python3
"""Counts the pairs of the two embedded preference lists by element kind
with the standard library's XML parser, independently of the library.

usage: check_pref_lists.py <prefs_1001.plist> <prefs_1002.plist>
"""
import sys
import xml.etree.ElementTree as ElementTree
from collections import Counter

WANT = {
    "1001": {"integer": 184, "bool": 170, "string": 72, "real": 16},
    "1002": {"string": 25, "integer": 15, "bool": 11, "real": 2, "dict": 1},
}


def pairs(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        raise SystemExit("%s: embedded lists carry no byte-order mark" % path)
    if b"\n" in data.replace(b"\r\n", b""):
        raise SystemExit("%s: every line must end in CR LF" % path)
    root = ElementTree.fromstring(data)
    top = root.find("dict")
    children = list(top)
    if len(children) % 2 or any(c.tag != "key" for c in children[0::2]):
        raise SystemExit("%s: keys and values do not alternate" % path)
    return [(k.text or "", v) for k, v in zip(children[0::2], children[1::2])]


def main():
    lists = {"1001": pairs(sys.argv[1]), "1002": pairs(sys.argv[2])}
    for name, entries in lists.items():
        kinds = Counter(value.tag for _, value in entries)
        if kinds != Counter(WANT[name]):
            raise SystemExit("list %s: %s" % (name, dict(kinds)))
        keys = [key for key, _ in entries]
        if len(set(keys)) != len(keys):
            raise SystemExit("list %s repeats a key" % name)
    panel = dict(lists["1002"])["TmvPanelMap"]
    if len(list(panel)) != 2:
        raise SystemExit("TmvPanelMap must hold one pair")
    shared = set(k for k, _ in lists["1001"]) & set(k for k, _ in lists["1002"])
    if shared != {"HTMLEmptyCellUsesCanvasColor"}:
        raise SystemExit("shared keys: %s" % sorted(shared))
    for name in ("1001", "1002"):
        value = dict(lists[name])["HTMLEmptyCellUsesCanvasColor"]
        if (value.tag, value.text) != ("bool", "true"):
            raise SystemExit("HTMLEmptyCellUsesCanvasColor must be true in %s" % name)
    print("both lists have the expected kinds")


main()
