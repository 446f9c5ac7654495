#!/usr/bin/env python3
"""Writes the colour-model reference table of color_test.cpp.

The expected values come from Python's colorsys (the continuous HLS and HSV
models), quantised at the byte scaling the library uses:
  - HLS: channel bytes / 255 in, colorsys out * 255 (hue 1.0 = 255), truncated.
    Where the exact value is a whole number, floating-point rounding inside the
    library may land just below it, so both that number and the one below are
    accepted; nowhere else is a difference allowed.
  - HSV: the hue byte runs over three sectors of 85 from red, green and blue,
    42 steps per sixty degrees, truncated toward zero, a negative hue wrapping
    by 255; value and saturation are bytes of colorsys's v and s, truncated.
    The exact values are rationals with denominators of at most 255, so the
    truncation is exact. Back to RGB the library truncates twice (the sector
    fraction, then the scale), so the mixed channels may come out one above the
    truncated continuous value; max and min channels are exact.
  - HLS exactly: the conversions' own steps evaluated in Python floats, which
    are IEEE binary64 with correctly rounded + - * /, the same arithmetic as
    the library's doubles: bytes times the double nearest 1/255, the hue
    sector divided by 60, truncation at the end. These rows accept one value
    only; the hand rows of color_test.cpp check the same steps with exact
    fractions where both agree.
Each row is {input, lowest accepted output, highest accepted output}, each a
packed colour with the input's alpha. The sample is seeded, so the output is
the same on every run.

usage: gen_color_reference.py <output.inc> [samples per table]
"""
import colorsys
import math
import random
import sys

EPS = 1e-9


def trunc_exact(value):
    """Truncation toward zero of a value known to be a rational with a small
    denominator: EPS absorbs the float error without crossing a true step."""
    if value >= 0:
        return math.floor(value + EPS)
    return -math.floor(-value + EPS)


def clamp_byte(value):
    return max(0, min(255, value))


def pack(alpha, c0, c1, c2):
    return (alpha << 24) | (c0 << 16) | (c1 << 8) | c2


def unpack(packed):
    return packed >> 24, (packed >> 16) & 255, (packed >> 8) & 255, packed & 255


def hls_bounds(scaled):
    lo = clamp_byte(math.floor(scaled - EPS))
    hi = clamp_byte(math.floor(scaled + EPS))
    return lo, hi


def rgb_to_hls_row(argb):
    a, r, g, b = unpack(argb)
    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    bounds = [hls_bounds(v * 255) for v in (h, l, s)]
    return argb, pack(a, *(lo for lo, _ in bounds)), pack(a, *(hi for _, hi in bounds))


def hls_to_rgb_row(ahls):
    a, hh, ll, ss = unpack(ahls)
    rgb = colorsys.hls_to_rgb(hh / 255, ll / 255, ss / 255)
    bounds = [hls_bounds(v * 255) for v in rgb]
    return ahls, pack(a, *(lo for lo, _ in bounds)), pack(a, *(hi for _, hi in bounds))


def rgb_to_hsv_row(argb):
    a, r, g, b = unpack(argb)
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    value = trunc_exact(v * 255)
    saturation = trunc_exact(s * 255)
    hue = 0
    if saturation != 0:
        sixths = h * 6  # 0..6, red at 0, green at 2, blue at 4
        mx = max(r, g, b)
        if r == mx:
            local, base = (sixths - 6 if sixths > 3 else sixths), 0
        elif g == mx:
            local, base = sixths - 2, 85
        else:
            local, base = sixths - 4, 170
        hue = base + trunc_exact(42 * local)
        if hue < 0:
            hue += 255
    out = pack(a, hue, value, saturation)
    return argb, out, out


BYTE_TO_UNIT = 1 / 255


def to_byte(scaled):
    """Clamped to 0..255 and truncated; NaN goes to 0."""
    if not scaled > 0.0:
        return 0
    if scaled >= 255.0:
        return 255
    return int(scaled)


def hue_to_value(m1, m2, hue):
    if hue > 360.0:
        hue -= 360.0
    elif hue < 0.0:
        hue += 360.0
    if hue < 60.0:
        return m1 + (m2 - m1) * hue / 60.0
    if hue < 180.0:
        return m2
    if hue < 240.0:
        return m1 + (m2 - m1) * (240.0 - hue) / 60.0
    return m1


def hls_to_rgb_exact_row(ahls):
    a, hh, ll, ss = unpack(ahls)
    hue = hh * BYTE_TO_UNIT * 360.0
    lightness = ll * BYTE_TO_UNIT
    saturation = ss * BYTE_TO_UNIT
    if ss == 0:
        grey = to_byte(lightness * 255.0)
        out = pack(a, grey, grey, grey)
        return ahls, out, out
    m2 = lightness * (1.0 + saturation) if lightness < 0.5 else lightness + saturation - lightness * saturation
    m1 = 2.0 * lightness - m2
    out = pack(a, to_byte(hue_to_value(m1, m2, hue + 120.0) * 255.0), to_byte(hue_to_value(m1, m2, hue) * 255.0),
               to_byte(hue_to_value(m1, m2, hue - 120.0) * 255.0))
    return ahls, out, out


def rgb_to_hls_exact_row(argb):
    a, rr, gg, bb = unpack(argb)
    r, g, b = rr * BYTE_TO_UNIT, gg * BYTE_TO_UNIT, bb * BYTE_TO_UNIT
    mx, mn = max(r, g, b), min(r, g, b)
    lightness = (mx + mn) * 0.5
    hue = saturation = 0.0
    if mx != mn:
        d = mx - mn
        saturation = d / (mx + mn) if lightness <= 0.5 else d / (2.0 - mx - mn)
        if r == mx:
            hue = (g - b) / d
        elif g == mx:
            hue = (b - r) / d + 2.0
        else:
            hue = (r - g) / d + 4.0
        hue *= 60.0
        if hue < 0.0:
            hue += 360.0
    out = pack(a, to_byte(hue * (1 / 360) * 255.0), to_byte(lightness * 255.0), to_byte(saturation * 255.0))
    return argb, out, out


SECTOR_START = (0, 42, 85, 127, 170, 212)


def hsv_to_rgb_row(ahsv):
    a, hh, vv, ss = unpack(ahsv)
    if hh >= 255:
        sector, offset = 0, 0
    else:
        sector = max(i for i, start in enumerate(SECTOR_START) if hh >= start)
        offset = hh - SECTOR_START[sector]
    h = (sector + offset / 42) / 6
    s, v = ss / 255, vv / 255
    rgb = colorsys.hsv_to_rgb(h, s, v)
    low_end = (1 - s) * v * 255
    lo, hi = [], []
    for c in rgb:
        exact = trunc_exact(c * 255)
        lo.append(exact)
        # The extremes are single truncations; mixed channels truncate twice.
        mixed = abs(c * 255 - vv) > EPS and abs(c * 255 - low_end) > EPS
        hi.append(min(255, exact + 1) if mixed else exact)
    return ahsv, pack(a, *lo), pack(a, *hi)


def special_inputs():
    values = [0, 1, 42, 51, 85, 127, 128, 170, 212, 254, 255]
    out = []
    for c0 in values:
        for c1 in values:
            for c2 in values:
                out.append(pack(0xFF, c0, c1, c2))
    return out


def write_table(stream, name, rows):
    stream.write(f"constexpr ColorReferenceRow {name}[] = {{\n")
    for packed, lo, hi in rows:
        stream.write(f"    {{0x{packed:08X}u, 0x{lo:08X}u, 0x{hi:08X}u}},\n")
    stream.write("};\n\n")


def main():
    output = sys.argv[1]
    samples = int(sys.argv[2]) if len(sys.argv) > 2 else 4000
    rng = random.Random(20240611)
    inputs = special_inputs() + [rng.getrandbits(32) for _ in range(samples)]
    with open(output, "w", encoding="ascii", newline="\n") as stream:
        stream.write("// Generated by tests/framework/data/gen_color_reference.py from\n")
        stream.write("// Python's colorsys and the conversions' steps in binary64; do not edit.\n\n")
        write_table(stream, "kRgbToHlsReference", [rgb_to_hls_row(p) for p in inputs])
        write_table(stream, "kHlsToRgbReference", [hls_to_rgb_row(p) for p in inputs])
        write_table(stream, "kRgbToHlsExact", [rgb_to_hls_exact_row(p) for p in inputs])
        write_table(stream, "kHlsToRgbExact", [hls_to_rgb_exact_row(p) for p in inputs])
        write_table(stream, "kRgbToHsvReference", [rgb_to_hsv_row(p) for p in inputs])
        write_table(stream, "kHsvToRgbReference", [hsv_to_rgb_row(p) for p in inputs])


if __name__ == "__main__":
    main()
