#!/usr/bin/env python3
"""Every function the public headers (platform/include/pl/*.h) declare must be defined in the
platform library. Usage: scripts/check_public_api.py [build/bin/libmivorplat.so]"""
import glob
import os
import re
import subprocess
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
library = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "bin", "libmivorplat.so")
symbols = subprocess.run(["nm", "-D", "--defined-only", "-C", library], check=True, capture_output=True,
                         text=True).stdout
defined = {line.split()[-1].split("(")[0] for line in symbols.splitlines() if line.split()}

missing = []
for header in sorted(glob.glob(os.path.join(root, "platform", "include", "pl", "*.h"))):
    text = open(header, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"#[^\n]*(\\\n[^\n]*)*", "", text)      # preprocessor lines
    text = re.sub(r"typedef[^;]*;", "", text)             # function pointer types
    for m in re.finditer(r"\b([A-Za-z_]\w*)\s*\(([^;{}]*?)\)\s*(noexcept)?\s*;", text):
        name = m.group(1)
        if name in ("static_assert", "_Static_assert", "sizeof"):
            continue
        if name not in defined:
            missing.append(f"{os.path.relpath(header, root)}: {name}")

for line in missing:
    print(f"declared but not defined: {line}")
sys.exit(1 if missing else 0)
