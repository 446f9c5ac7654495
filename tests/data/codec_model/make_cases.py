#!/usr/bin/env python3
"""Turns the independent model's cases.json into cases.txt, one case a line,
for tests/codecs/codec_model_test.cpp. Run from this folder."""
import json

d = json.load(open("cases.json"))
out = []
ints = lambda values: " ".join(str(int(v)) for v in values)

for name, table in d["m_tables"].items():
    if not isinstance(table, dict) or "unmarked_natural" not in table:
        continue
    r, f = (int(x) for x in name[1:].split("_F"))
    out.append(f"factor {r} {f} 0 {ints(table['unmarked_natural'])}")
    out.append(f"factor {r} {f} 1 {ints(table['marked_natural'])}")
for c in d["quantise_scalar"]["cases"]:
    out.append(f"scalar {c['c_scaled8']} {c['q']} {c['m']} {c['stored']}")
for name, b in d["findings_blocks"].items():
    if isinstance(b, dict) and "samples_natural" in b:
        out.append(f"block {b['R']} {b['F']} {int(b['marked'])} {ints(b['samples_natural'])} "
                   f"{ints(b['fdct_islow_natural'])} {ints([1] * 64)} {ints(b['stored_mended'])}")
for b in d["random_blocks"]["blocks"]:
    steps = d["make_tables"][str(b["quality"])]["lum_natural"]
    head = f"{ints(b['samples_natural'])} {ints(b['fdct_islow_natural'])} {ints(steps)}"
    out.append(f"block 1 0 0 {head} {ints(b['stored_R1_F0'])}")
    out.append(f"block 3 41 0 {head} {ints(b['stored_R3_F41_unmarked'])}")
for g, rgb in d["colour"]["grey"]:
    out.append(f"grey {g} {ints(rgb)}")
for cmyk, rgb in d["colour"]["cmyk"]:
    out.append(f"cmyk {ints(cmyk)} {ints(rgb)}")
for c in d["accepts_extension"]:
    units = c["name"].encode("utf-16-le")
    codes = [units[i] | units[i + 1] << 8 for i in range(0, len(units), 2)]
    out.append(f"ext {len(codes)} {' '.join(str(u) for u in codes)} {int(c['gif'])} {int(c['jpeg'])}".replace("  ", " "))
for c in d["read_image_transformed"]:
    w, h = c["out_size"]
    out.append(f"fit {c['w']} {c['h']} {c['W']} {c['H']} {w!r} {h!r}")
open("cases.txt", "w").write("\n".join(out) + "\n")
