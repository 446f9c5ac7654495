#!/usr/bin/env python3
"""tools/check_layers.py on the real tree and on small trees of probe files.

Usage: check_layers_test.py <check_layers.py> <src folder>
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKER = None
SRC = None


def run_checker(root):
    done = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True)
    return done.returncode, done.stdout


def write_tree(root, files):
    for rel, text in files.items():
        path = pathlib.Path(root, rel)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


class RealTree(unittest.TestCase):
    def test_tree_passes(self):
        code, out = run_checker(SRC)
        self.assertEqual(code, 0, out)

    def test_tree_with_an_upward_probe_fails(self):
        with tempfile.TemporaryDirectory() as scratch:
            copy = pathlib.Path(scratch, "src")
            shutil.copytree(SRC, copy)
            write_tree(copy, {"raster/layering_probe.cpp": '#include "document/element.h"\n'})
            code, out = run_checker(copy)
        self.assertEqual(code, 1, out)
        self.assertIn("raster/layering_probe.cpp: includes document/element.h", out)
        self.assertIn("1 fault(s)", out)


# Each case: the files of a small tree, and the faults expected (substrings,
# one per fault; none means the tree passes).
CASES = (
    ("includes of its own folder and of lower ones pass",
     {"document/bitmap/image.h": '#include "document/element.h"\n#include "raster/mask.h"\n',
      "host/exports.cpp": '#include "reader/file_reader.h"\n#include "platform/last_error.h"\n',
      "raster/mask.h": '#include "framework/core/object.h"\n#include <vector>\n'},
     ()),
    ("an engine including the document fails",
     {"raster/probe.cpp": '#include "document/element.h"\n'},
     ("raster/probe.cpp: includes document/element.h from 'document', above 'raster'",)),
    ("an engine including the looks, text, reader, codecs or host fails",
     {"geometry/probe.h": ''.join(f'#include "{f}/x.h"\n' for f in ("appearance", "text", "reader", "codecs", "host"))},
     tuple(f"includes {f}/x.h from '{f}', above 'geometry'" for f in ("appearance", "text", "reader", "codecs", "host"))),
    ("the path engine including the raster engine passes, the reverse fails",
     {"geometry/poly_drawer.cpp": '#include "raster/mask.h"\n',
      "raster/probe.cpp": '#   include "geometry/contour.h"\n'},
     ("raster/probe.cpp: includes geometry/contour.h from 'geometry', above 'raster'",)),
    ("two folders including each other fail on the upward include",
     {"text/text_layout.cpp": '#include "document/element.h"\n',
      "document/root_walks.cpp": '#include "text/text_layout.h"\n'},
     ("text/text_layout.cpp: includes document/element.h from 'document', above 'text'",)),
    ("folders on one level include nothing of each other",
     {"framework/probe.cpp": '#include "resources/strings.h"\n'},
     ("framework/probe.cpp: includes resources/strings.h from 'resources', on the level of 'framework'",)),
    ("a folder without a level fails",
     {"widgets/button.cpp": '#include "framework/core/object.h"\n'},
     ("widgets/button.cpp: folder 'widgets' has no level",)),
    ("an include of a folder of src/ without a level fails",
     {"widgets/button.h": '', "host/probe.cpp": '#include "widgets/button.h"\n'},
     ("widgets/button.h: folder 'widgets' has no level",
      "host/probe.cpp: includes widgets/button.h from folder 'widgets', which has no level")),
    ("the reader's byte-level parts stay free of the document",
     {"reader/tiles.cpp": '#include "document/element.h"\n',
      "reader/object_factory.cpp": '#include "document/element.h"\n'},
     ("reader/tiles.cpp: document-free code includes document/element.h",)),
)


class ProbeTrees(unittest.TestCase):
    def test_cases(self):
        for why, files, faults in CASES:
            with self.subTest(why), tempfile.TemporaryDirectory() as root:
                write_tree(root, files)
                code, out = run_checker(root)
                self.assertEqual(code, 1 if faults else 0, out)
                self.assertIn(f"{len(faults)} fault(s)", out)
                for fault in faults:
                    self.assertIn(fault, out)


if __name__ == "__main__":
    CHECKER = pathlib.Path(sys.argv[1]).resolve()
    SRC = pathlib.Path(sys.argv[2]).resolve()
    unittest.main(argv=sys.argv[:1], verbosity=2)
