#!/usr/bin/env python3
"""Fails when an optimised blend kernel object calls one of its row steps.

The row loops of the vectorised blend kernels hand a stage of four vector
registers from step to step; a step the compiler leaves out of line takes
that stage through memory on every call, which made the fused screen step
2.5x slower at -O3 before the kernel objects got a larger inlining budget
(raster/blend.cmake). So in the blend_kernels_{sse2,avx2,avx512} objects of an
optimised build no call may reach a function taking a stage, except the
colour-model modes' finishing step, whose converted colour is too big for
any budget and stays out of line at every level. Takes the engine's object
files and picks those.
"""
import re
import subprocess
import sys

CALL = re.compile(r"\scall\s+[0-9a-f]+ <([^>+]+)(\+0x[0-9a-f]+)?>")


def called_steps(obj: str) -> list:
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", obj],
                         check=True, capture_output=True, text=True).stdout
    targets = sorted({m.group(1) for m in map(CALL.search, out.splitlines()) if m})
    names = subprocess.run(["c++filt"], input="\n".join(targets), check=True, capture_output=True,
                           text=True).stdout.splitlines()
    return [name for name in names if "TStage" in name and "ModelOp" not in name]


def main(objects: list) -> int:
    kernels = [o for o in objects if re.search(r"blend_kernels_(sse2|avx2|avx512)\.cpp\.o(bj)?$", o)]
    if len(kernels) != 3:
        print(f"expected the three blend kernel objects, found {len(kernels)}")
        return 1
    faults = [f"{obj}: calls {name}" for obj in kernels for name in called_steps(obj)]
    for fault in faults:
        print(fault)
    print(f"{len(faults)} steps called out of line")
    return 1 if faults else 0


if __name__ == "__main__":
    # CTest passes the object list as one ;-separated argument.
    sys.exit(main([o for arg in sys.argv[1:] for o in arg.split(";") if o]))
