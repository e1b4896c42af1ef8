#!/usr/bin/env python3
"""Writes the examples of the API reference's group pages as one C file, so that the build compiles them.

Each @code block becomes the body of a function that has a camera context `ctx` at hand (unless the
block makes its own); the lines of a block before a line "/* ... */" are put at file scope (the
callbacks an example registers).
"""
import re
import sys

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8") as f:
    blocks = re.findall(r"@code\n(.*?)@endcode", f.read(), re.S)
if not blocks:
    sys.exit(f"{source}: no @code blocks")
out = ["/* Generated from " + source + ": the reference's examples, compiled. */",
       "#include <stdbool.h>", "#include <stdio.h>", "#include <zyn/zynvistrelgui.h>", ""]
for n, block in enumerate(blocks):
    scope, _, body = block.rpartition("/* ... */\n")
    own = "ZYNCameraContext* ctx =" in body
    signature = f"void zynReferenceExample{n}(" + ("void" if own else "ZYNCameraContext* ctx") + ")"
    out += [scope, signature + ";", signature + " {", body, "}", ""]
with open(target, "w", encoding="utf-8") as f:
    f.write("\n".join(out))
