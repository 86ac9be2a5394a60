#!/usr/bin/env python3
"""Checks what a built Windows module DLL exports and imports.

Usage: check_exports_imports.py OBJDUMP DLL

The DLL must export exactly one name, tarvik_main, undecorated (no leading
underscore, no @-suffix), and import from exactly KERNEL32.dll and one C
run-time DLL: nothing from libgcc, libstdc++ or libwinpthread, which a host
machine does not have.
"""
import re
import subprocess
import sys

C_RUNTIMES = {"msvcrt.dll", "ucrtbase.dll"}


def main():
    objdump, path = sys.argv[1:3]
    text = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    imports = sorted(re.findall(r"^\s*DLL Name: (\S+)$", text, re.M))
    names = text.split("[Ordinal/Name Pointer] Table", 1)
    exports = re.findall(r"^\s*\[\s*\d+\] (\S+)$", names[1].split("\n\n", 1)[0], re.M) if len(names) == 2 else []
    print(f"exports: {exports}")
    print(f"imports: {imports}")
    failures = []
    if exports != ["tarvik_main"]:
        failures.append(f"expected the one export tarvik_main, found {exports}")
    runtimes = [d for d in imports if d.lower() in C_RUNTIMES]
    others = [d for d in imports if d != "KERNEL32.dll" and d.lower() not in C_RUNTIMES]
    if "KERNEL32.dll" not in imports or len(runtimes) != 1 or others or len(imports) != 2:
        failures.append(f"expected imports from KERNEL32.dll and one C run-time DLL, found {imports}")
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
