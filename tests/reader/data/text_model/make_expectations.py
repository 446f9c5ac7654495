#!/usr/bin/env python3
"""Turns cases.json, an independent model's cases of the text block reader,
into expectations.txt, which reader_text_model_test compares with the reader.

Each case becomes:
    case NAME
    stream HEX          (what follows "TXTv{", its closing "}" included)
    ignore PREFIX       (lines under PREFIX are not compared)
    LINE...             (path = value, sorted)
    end

A failed read is the one line "error = 0x80041412". Values the model leaves
to a layout (auto-size without "ATEb", the quad after "MTXv") are left out.
Code units are listed as decimal numbers, so lone surrogates survive.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
BOOL_STYLE = {"Bold", "Italic", "Underline", "AutoKern", "AntiAliased"}


def num(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    return format(float(value), ".17g")


def units(value):
    if isinstance(value, str):
        codes = []
        for ch in value:
            cp = ord(ch)
            if cp >= 0x10000:
                cp -= 0x10000
                codes += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
            else:
                codes.append(cp)
        value = codes
    return " ".join(str(c) for c in value) if value else "(empty)"


def style_lines(prefix, style, out):
    for key, value in style.items():
        if key in BOOL_STYLE:
            out.append(f"{prefix}.{key} = {int(value)}")
        elif key == "FillColor":
            out.append(f"{prefix}.{key} = {value.upper().replace('0X', '0x')}")
        elif key == "FontName":
            out.append(f"{prefix}.{key} = " + ("null" if value is None else units(value)))
        else:
            out.append(f"{prefix}.{key} = {num(value)}")


def dict_lines(prefix, d, out):
    out.append(f"{prefix}.count = {len(d)}")
    for key, value in d.items():
        if isinstance(value, dict):
            dict_lines(f"{prefix}[{units(key)}]", value, out)
        else:
            out.append(f"{prefix}[{units(key)}] = {units(value)}")


def text_lines(t):
    out = []
    out.append("box = " + " ".join(num(v) for v in t["box"]))
    out.append("visible = " + num(t["visible"]))
    out.append("blend = " + num(t["blend_mode"]))
    out.append("opacity = " + num(t["opacity"]))
    out.append("stamp = " + num(t["stamp"] & 0xFFFFFFFF))
    out.append("reference = " + " ".join(num(v) for v in t["reference_point"]))
    out.append("orientation = " + num(t["orientation"]))
    out.append("var_xform_mode = " + num(t["var_xform_mode"]))
    flags = t["flags"]
    out.append("handles_explicit = " + num(bool(flags["handles_explicit(bit1)"])))
    out.append("path_flag = " + num(bool(flags["path_attribute_flag(bit2)"])))
    out.append("auto_kern = " + num(bool(flags["auto_kern(bit5)"])))
    if isinstance(flags["auto_size(bit7)"], bool):
        out.append("auto_size = " + num(flags["auto_size(bit7)"]))
    out.append("aa_mode = " + num(t["anti_alias_mode"]))
    out.append("aa_level1 = " + num(t["anti_alias_level1"]))
    out.append("aa_level2 = " + num(t["anti_alias_level2"]))
    out.append("oversampling = " + num(t["oversampling"]))
    out.append("placement = " + num(t["stroke_placement_word"] & 0xFFFFFFFF))
    out.append("second_word = " + num(t["second_word"] & 0xFFFFFFFF))
    out.append("stroke_color = " + t["stroke_color"].upper().replace("0X", "0x"))
    out.append("brush_look = " + ("no" if t["brush_look"] is None else "yes"))
    out.append("fill_look = " + ("no" if t["fill_look"] is None else "yes"))
    out.append("fill_handles = " + " ".join(num(v) for p in t["fill_handles"] for v in p))
    out.append("effects = " + ("no" if t["effects"] is None else "yes"))
    path = t["attached_path"]
    if path is None:
        out.append("attached_path = none")
    else:
        out.append("attached_path.stamp = " + num(path["stamp"] & 0xFFFFFFFF))
        out.append("attached_path.contours = " + str(len(path["contours"])))
        for i, contour in enumerate(path["contours"]):
            out.append(f"attached_path.contour[{i}].closed = " + num(contour["closed"]))
            out.append(f"attached_path.contour[{i}].points = " +
                       " ".join(num(v) for p in contour["points"] for v in p))
    out.append("creation_tag = " + num(t["creation_tag"]))
    out.append("path_offset = " + num(t["path_offset"]))
    out.append("name = " + ("null" if t["name"] is None else units(t["name"])))
    dict_lines("dictionary", t["dictionary"], out)
    out.append("cached_image = " + ("no" if t["cached_image"] is None else "yes"))
    out.append("char_count = " + num(t["char_count"]))
    style_lines("default_style", t["default_style"], out)
    out.append("default_style_flags = " + " ".join(str(b) for b in t["default_style_flags"]))
    out.append("runs.count = " + str(len(t["runs"])))
    for i, run in enumerate(t["runs"]):
        p = f"runs[{i}]"
        out.append(f"{p}.start = {run['start']}")
        out.append(f"{p}.length = {run['length']}")
        out.append(f"{p}.codes = " + units(run["codes"]))
        if run["change_flags"] is not None:
            out.append(f"{p}.change_flags = " + " ".join(str(b) for b in run["change_flags"]))
        style_lines(p + ".effective", run["effective"], out)
    return sorted(out)


def main():
    with open(os.path.join(HERE, "cases.json")) as f:
        cases = json.load(f)
    lines = []
    for case in cases:
        lines.append("case " + case["name"])
        lines.append("stream " + case["bytes_hex"])
        result = case["result"]
        if not result["ok"]:
            lines.append("error = " + result["code"].upper().replace("0X", "0x"))
        else:
            lines += text_lines(result["text"])
        lines.append("end")
    with open(os.path.join(HERE, "expectations.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
