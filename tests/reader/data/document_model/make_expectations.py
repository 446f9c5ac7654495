#!/usr/bin/env python3
"""Turns cases.json, the independent model's cases of the document reader,
into expectations.txt, which reader_document_test compares with the reader.

Each case becomes:
    case NAME
    flags HEX
    stream HEX
    tile ID FLAGS VALUE...      (first pixels of a stored tile; the rest 0)
    ignore PREFIX               (lines under PREFIX are not compared)
    LINE...                     (path = value, sorted)
    end

After the cases, "truncate HEX" gives a stream every proper prefix of which
must fail with EDatabaseError.

A tree is flattened into "path = value" lines: dictionaries by key, lists of
records by index with a ".count" line, lists of values joined by spaces,
pixel rows by " / ". Names "@N" are the texts of string id N, which the test's string table gives
as "@N" too. Fields the reader cannot be asked for are left out (the
export record's origin, the path-attribute summary) or ignored where the
model leaves them open (a fresh unique name, a grid or guides never read, a
mask the model did not draw).
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ELEMENT_KEYS = ["kind", "visible", "blend", "opacity", "name", "rect", "pixels", "children", "mask",
                "mask_flags", "master"]
LAYER_KEYS = ["name", "kind", "per_frame", "blend", "opacity", "expanded", "frame_count", "visible", "cels"]
ROOT_KEYS = ["canvas", "resolution", "canvas_colour", "frame_count", "onion_skin", "grid", "guide_settings",
             "unique_name", "export_slot0", "export_folder", "export_file", "selective_jpeg_mask", "stored_mask",
             "layers", "masters"]
MASTER_KEYS = ["name", "kind", "unique_name", "second_unique_name", "point", "flag", "LFNs", "LUTs", "frame_count",
               "canvas_colour", "onion_skin", "grid", "guide_settings", "layers", "behaviours", "export_slots",
               "strings", "flag_bytes"]
FLAG_BYTES = ["ATSb", "IDSb", "DVLb", "IODb"]


def text(value):
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, float):
        return "%g" % value
    return str(value)


def flat(prefix, value, lines, ignores):
    if isinstance(value, dict):
        for key in sorted(value):
            flat(prefix + "." + key, value[key], lines, ignores)
    elif isinstance(value, list) and any(isinstance(v, dict) for v in value):
        lines.append("%s.count = %d" % (prefix, len(value)))
        for i, v in enumerate(value):
            flat("%s[%d]" % (prefix, i), v, lines, ignores)
    elif isinstance(value, list):
        lines.append("%s = %s" % (prefix, " ".join(text(v) for v in value)))
    else:
        lines.append("%s = %s" % (prefix, text(value)))


def element(prefix, e, lines, ignores):
    if e.get("kind") == "rendered_luma_mask":
        # The model leaves drawing to the renderer: a bitmap of its own
        # values whose rectangle and pixels it does not know.
        lines.append(prefix + ".kind = bitmap")
        for key in ("visible", "blend", "opacity", "name"):
            flat(prefix + "." + key, e[key], lines, ignores)
        ignores.extend([prefix + ".rect", prefix + ".pixels"])
        return
    for key in ELEMENT_KEYS:
        if key not in e:
            continue
        v = e[key]
        if key == "children":
            lines.append("%s.children.count = %d" % (prefix, len(v)))
            for i, child in enumerate(v):
                element("%s.children[%d]" % (prefix, i), child, lines, ignores)
        elif key == "mask":
            element(prefix + ".mask", v, lines, ignores)
        elif key == "pixels":
            lines.append("%s.pixels = %s" % (prefix, " / ".join(v)))
        else:
            flat(prefix + "." + key, v, lines, ignores)


def layer(prefix, l, lines, ignores):
    for key in LAYER_KEYS:
        if key not in l:
            ignores.append(prefix + "." + key)
            continue
        v = l[key]
        if key == "cels" and isinstance(v, int):
            # A summary: the count only.
            lines.append("%s.cels.count = %d" % (prefix, v))
            ignores.append(prefix + ".cels[")
        elif key == "cels":
            lines.append("%s.cels.count = %d" % (prefix, len(v)))
            for i, cel in enumerate(v):
                p = "%s.cels[%d]" % (prefix, i)
                lines.append("%s.locked = %s" % (p, text(cel["locked"])))
                lines.append("%s.elements.count = %d" % (p, len(cel["elements"])))
                for j, e in enumerate(cel["elements"]):
                    element("%s.elements[%d]" % (p, j), e, lines, ignores)
        else:
            flat(prefix + "." + key, v, lines, ignores)


def master(prefix, m, lines, ignores):
    for key in MASTER_KEYS:
        path = prefix + "." + key
        if key not in m or (key in ("grid", "guide_settings") and m[key] is None):
            # Not given by the model, or never read.
            ignores.append(path + ("." if key == "flag" else ""))
            continue
        v = m[key]
        if key == "LUTs" and v is None:
            # A master made without a time stamp is stamped with the time.
            ignores.append(path)
            continue
        if key == "layers":
            lines.append("%s.count = %d" % (path, len(v)))
            for i, l in enumerate(v):
                layer("%s[%d]" % (path, i), l, lines, ignores)
                if m["kind"] == 1 and l["kind"] == 2:
                    # The model leaves out the slice a button's web layer
                    # is given.
                    ignores.append("%s[%d].cels[0].elements" % (path, i))
        elif key == "behaviours":
            lines.append("%s = %s" % (path, "null" if v is None else "count %d" % len(v)))
        elif key == "flag_bytes":
            for name in FLAG_BYTES:
                if name in v:
                    lines.append("%s.%s = %s" % (path, name, text(v[name])))
                else:
                    ignores.append("%s.%s" % (path, name))
        else:
            flat(path, v, lines, ignores)


def root(result, lines, ignores):
    if "error" in result:
        lines.append("error = " + result["error"].upper().replace("0X", "0x"))
        return
    for key in ROOT_KEYS:
        # Some cases give only the fields they are about.
        if key not in result:
            ignores.append(key)
            continue
        v = result[key]
        if key in ("unique_name", "grid", "guide_settings") and v is None:
            ignores.append(key)
            continue
        if key == "layers":
            lines.append("layers.count = %d" % len(v))
            for i, l in enumerate(v):
                layer("layers[%d]" % i, l, lines, ignores)
        elif key == "masters":
            lines.append("masters.count = %d" % len(v))
            for i, m in enumerate(v):
                master("masters[%d]" % i, m, lines, ignores)
        elif key == "export_slot0":
            slot = {k: v[k] for k in ("format", "jpeg_quality", "frame_list", "FLPi")}
            flat(key, slot, lines, ignores)
        else:
            flat(key, v, lines, ignores)


def write_case(out, name, flags, stream_hex, tiles, result):
    lines, ignores = [], []
    root(result, lines, ignores)
    out.append("case " + name)
    out.append("flags " + flags)
    out.append("stream " + stream_hex)
    for tile_id, tile in sorted((tiles or {}).items(), key=lambda item: int(item[0])):
        out.append("tile %s %d %s" % (tile_id, tile["flags"], " ".join(tile["first_values"])))
    for prefix in ignores:
        out.append("ignore " + prefix)
    out.extend(sorted(line for line in lines if not any(line.startswith(p) for p in ignores)))
    out.append("end")


def main():
    with open(os.path.join(HERE, "cases.json")) as f:
        cases = json.load(f)
    out = []
    for case in cases["cases"]:
        write_case(out, case["name"], case["flags"], case["stream_hex"], case.get("tiles"), case["result"])
    for i, case in enumerate(cases["random_layer_stacks"]):
        write_case(out, "random layer stack %d" % i, "0x7FFFFCFF", case["stream_hex"], None, case["result"])
    # Every proper prefix of a whole stream fails; the model cut two
    # fixtures, of which the first case named after each stands in.
    for fixture in cases["truncation"]:
        streams = [c["stream_hex"] for c in cases["cases"] if fixture["fixture"] in c["name"]]
        out.append("truncate " + streams[0])
    with open(os.path.join(HERE, "expectations.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
