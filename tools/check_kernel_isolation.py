#!/usr/bin/env python3
"""Fails when code built for AVX could run on a CPU without it.

The vectorised kernel objects are built with the baseline flags and only
their kernels carry a target attribute. An inline function of a shared
header emitted into such an object as AVX code would be a weak symbol the
linker may keep for every caller, which then faults on an older CPU. So:
in every *_avx2 and *_avx512 object (the blend kernels, the Gaussian pass,
the resampling rows, the channel lookup), every function holding AVX code
must be local and in an anonymous namespace, and every global or weak
function must hold none; the *_sse2 objects hold no AVX code at all. And
none of those files is compiled with an instruction-set flag (-m<isa>, -march), which would make every function in
it, not only the kernels, code for that ISA. Takes the build's compile_commands.json and the
engine's object files, and picks those.
"""
import json
import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
# AT&T syntax: VEX and EVEX encodings are the v-prefixed mnemonics; any ymm
# or zmm operand is AVX as well.
NOT_VEX = {"verr", "verw"}


def avx_functions(obj: str) -> set:
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", obj],
                         check=True, capture_output=True, text=True).stdout
    found, current = set(), None
    for line in out.splitlines():
        match = FUNCTION.match(line)
        if match:
            current = match.group(1)
            continue
        parts = line.split("\t")
        if current is None or len(parts) < 2 or not parts[0].strip().endswith(":"):
            continue
        instruction = parts[1].strip()
        mnemonic = instruction.split(" ")[0]
        if (mnemonic.startswith("v") and mnemonic not in NOT_VEX) or "%ymm" in instruction \
                or "%zmm" in instruction:
            found.add(current)
    return found


def bindings(obj: str) -> dict:
    out = subprocess.run(["nm", "--defined-only", obj], check=True, capture_output=True, text=True).stdout
    kinds = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3:
            kinds[fields[2]] = fields[1]
    return kinds


def demangle(names: list) -> dict:
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out))


def check_avx2(obj: str) -> list:
    avx = avx_functions(obj)
    kinds = bindings(obj)
    names = demangle(sorted(set(kinds) | avx))
    faults = []
    if not avx:
        faults.append(f"{obj}: no AVX code at all; its kernels are missing")
    for name in sorted(avx):
        kind = kinds.get(name, "?")
        # The mangled prefix of a name whose outermost scope is an
        # anonymous namespace, for GCC and clang alike.
        if kind != "t" or not name.startswith(("_ZN12_GLOBAL__N_1", "_ZZN12_GLOBAL__N_1")):
            faults.append(f"{obj}: AVX code in a symbol other objects can reach ({kind}): {names[name]}")
    return faults


def check_baseline(obj: str) -> list:
    names = demangle(sorted(avx_functions(obj)))
    return [f"{obj}: AVX code in an SSE2 object: {name}" for name in names.values()]


ISA_FLAG = re.compile(r"^-(march=|mavx|msse|mfma|mbmi|mf16c|mpopcnt|mlzcnt)")


def check_flags(commands_file: str, expected: int) -> list:
    with open(commands_file, encoding="utf-8") as f:
        commands = json.load(f)
    faults, seen = [], 0
    for entry in commands:
        if not re.search(r"_(avx2|avx512|sse2)\.cpp$", entry["file"]):
            continue
        seen += 1
        words = entry.get("arguments") or entry["command"].split()
        for word in words:
            if ISA_FLAG.match(word):
                faults.append(f"{entry['file']}: compiled with {word}")
    if seen != expected:
        faults.append(f"{commands_file}: {seen} kernel files instead of {expected}")
    return faults


def main(commands_file: str, objects: list) -> int:
    avx2 = [o for o in objects if re.search(r"_(avx2|avx512)\.cpp\.o(bj)?$", o)]
    sse2 = [o for o in objects if re.search(r"_sse2\.cpp\.o(bj)?$", o)]
    if not any("blend_kernels_avx2" in o for o in avx2) or not any("blend_kernels_sse2" in o for o in sse2):
        print("expected the blend_kernels_avx2 and blend_kernels_sse2 objects")
        return 1
    faults = check_flags(commands_file, len(avx2) + len(sse2))
    for obj in avx2:
        faults += check_avx2(obj)
    for obj in sse2:
        faults += check_baseline(obj)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} isolation faults")
    return 1 if faults else 0


if __name__ == "__main__":
    # CTest passes the object list as one ;-separated argument.
    sys.exit(main(sys.argv[1], [o for arg in sys.argv[2:] for o in arg.split(";") if o]))
