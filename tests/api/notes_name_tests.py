#!/usr/bin/env python3
"""Every test a document names (`Suite.Name` in backticks) is one CTest knows.

Usage: notes_name_tests.py CTEST BUILD_DIR DOCUMENT...
"""
import re
import subprocess
import sys

ctest, build, documents = sys.argv[1], sys.argv[2], sys.argv[3:]
listing = subprocess.run([ctest, "--test-dir", build, "-N"], capture_output=True, text=True, check=True).stdout
known = set(re.findall(r"^\s*Test\s+#\d+: (\S+)", listing, re.M))
missing = []
for document in documents:
    with open(document, encoding="utf-8") as f:
        named = set(re.findall(r"`([A-Z]\w*\.[A-Z]\w*)`", f.read()))
    if not named:
        missing.append(f"{document}: names no test")
    missing += [f"{document}: {name}" for name in sorted(named - known)]
if missing:
    sys.exit("tests named but not registered:\n  " + "\n  ".join(missing))
print(f"{len(known)} tests known; every named one is among them")
