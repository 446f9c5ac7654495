#!/usr/bin/env python3
"""Flattens cases.json (an independent model of the animation-host importer)
into expectations.txt, one "key = value" a line, for the C++ tests to read.

Keys: <section>/<case name>|<mend 0 or 1>/<field>[/<index>...]. A value is
written as JSON text (strings quoted, null, true, false, numbers)."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def flatten(prefix, value, out):
    if isinstance(value, dict):
        for key, item in value.items():
            flatten(prefix + "/" + str(key), item, out)
    elif isinstance(value, list):
        out.append("%s/# = %d" % (prefix, len(value)))
        for i, item in enumerate(value):
            flatten("%s/%d" % (prefix, i), item, out)
    else:
        out.append("%s = %s" % (prefix, json.dumps(value)))


def main():
    cases = json.load(open(os.path.join(HERE, "cases.json")))
    out = []
    for section, items in cases.items():
        if isinstance(items, dict):
            flatten(section, items, out)
            continue
        for i, case in enumerate(items):
            name = case.get("name", str(i)) if isinstance(case, dict) else str(i)
            mend = 0 if isinstance(case, dict) and case.get("mend") is False else 1
            flatten("%s/%s|%d" % (section, name, mend), case, out)
    with open(os.path.join(HERE, "expectations.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
