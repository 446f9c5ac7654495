#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder above its own.

Every folder of src/ has a level, bottom up; a file may include headers of
its own folder and of folders on lower levels only. Folders on one level
include nothing of each other, so no two folders can include each other and
no circle of includes between folders can form. A folder without a level is
a fault too, so a new folder must be placed before it builds.

Reader code that works on raw bytes (tiles, the chunk filter) also stays
free of the document model, although the reader stands above it.
"""
import pathlib
import re
import sys

# Bottom up; keep in step with the README's layout section.
LEVELS = (
    ("platform",),
    ("framework", "resources"),
    ("raster",),
    ("geometry",),
    ("text",),
    ("document",),
    ("appearance",),
    ("codecs",),
    ("reader",),
    ("host",),
)
LEVEL = {folder: level for level, folders in enumerate(LEVELS) for folder in folders}

# Files above the document that must stay free of it, by path prefix.
DOCUMENT_FREE = (
    "reader/tiles", "reader/png_chunk_filter",
)

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp", ".inc")


def check(src_root: pathlib.Path) -> list[str]:
    faults = []
    for path in sorted(src_root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(src_root).as_posix()
        folder = rel.split("/", 1)[0]
        if "/" not in rel:
            faults.append(f"{rel}: source outside every folder")
            continue
        if folder not in LEVEL:
            faults.append(f"{rel}: folder '{folder}' has no level")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for included in INCLUDE.findall(text):
            target = included.split("/", 1)[0]
            if "/" not in included or target == folder:
                continue
            if target not in LEVEL:
                # A header of no folder of ours (a generated file, a system
                # header in quotes) is checked only when src/ has the folder.
                if (src_root / target).is_dir():
                    faults.append(f"{rel}: includes {included} from folder '{target}', which has no level")
                continue
            if LEVEL[target] > LEVEL[folder]:
                faults.append(f"{rel}: includes {included} from '{target}', above '{folder}'")
            elif LEVEL[target] == LEVEL[folder]:
                faults.append(f"{rel}: includes {included} from '{target}', on the level of '{folder}'")
            if target == "document" and rel.startswith(DOCUMENT_FREE):
                faults.append(f"{rel}: document-free code includes {included}")
    return faults


def main(argv: list[str]) -> int:
    src_root = pathlib.Path(argv[1] if len(argv) > 1 else "src")
    if not src_root.is_dir():
        print(f"{src_root}: not a folder")
        return 2
    faults = check(src_root)
    for fault in faults:
        print(fault)
    print(f"checked layering under {src_root}: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
