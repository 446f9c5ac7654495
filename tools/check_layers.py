#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer.

Layers, bottom up: platform; framework and resources; the engine folders;
host. Inside the engine, the document-free parts (path engine, pixel
buffers, kernels, masks) must not include anything from document/.
"""
import pathlib
import re
import sys

LAYER = {
    "platform": 0,
    "framework": 1, "resources": 1,
    "geometry": 2, "raster": 2, "document": 2, "appearance": 2,
    "text": 2, "reader": 2, "codecs": 2,
    "host": 3,
}

# Engine files that must stay free of the document model, by path prefix.
DOCUMENT_FREE = (
    "geometry/path_", "geometry/bezier", "geometry/apu_", "geometry/bez_point",
    "geometry/baz_info", "geometry/point_enumeration", "geometry/segment_enumeration",
    "geometry/contour", "geometry/poly_drawer",
    "raster/pixel_", "raster/tile", "raster/blend", "raster/compositing",
    "raster/mask", "raster/component_plane", "raster/selection", "raster/rect_",
    "raster/line_drawing", "raster/stamp", "raster/resample_", "raster/transform_", "appearance/color_calculator",
    "reader/tiles", "reader/png_chunk_filter",
)

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def main(src_root: str) -> int:
    root = pathlib.Path(src_root)
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc"):
            continue
        rel = path.relative_to(root).as_posix()
        folder = rel.split("/", 1)[0]
        if folder not in LAYER:
            faults.append(f"{rel}: folder '{folder}' has no layer")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for included in INCLUDE.findall(text):
            target = included.split("/", 1)[0]
            if target not in LAYER:
                continue
            if LAYER[target] > LAYER[folder]:
                faults.append(f"{rel}: includes {included} from a higher layer")
            if target == "document" and rel.startswith(DOCUMENT_FREE):
                faults.append(f"{rel}: document-free code includes {included}")
    for fault in faults:
        print(fault)
    print(f"checked layering under {root}: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
