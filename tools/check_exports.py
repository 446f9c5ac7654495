#!/usr/bin/env python3
"""Fails when the shared library exports anything but its four entry points."""
import subprocess
import sys

EXPECTED = {"ABIGetEffectInterface", "ABIGetImporterInterface",
            "GetLSImagingInterface", "CTIGetImporterInterface"}


def main(library: str) -> int:
    out = subprocess.run(["nm", "-D", "--defined-only", library],
                         check=True, capture_output=True, text=True).stdout
    exported = {line.split()[-1] for line in out.splitlines()
                if len(line.split()) >= 3 and line.split()[1] in "TDBRVWiu"}
    # Sanitizer builds add their interceptors' helpers; only our names count.
    exported = {name for name in exported if not name.startswith("_")}
    extra = sorted(exported - EXPECTED)
    missing = sorted(EXPECTED - exported)
    for name in extra:
        print(f"unexpected export: {name}")
    for name in missing:
        print(f"missing export: {name}")
    print(f"{library}: {len(exported)} exported names")
    return 1 if extra or missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
