#!/usr/bin/env python3
"""The check that fractal/, render/ and schemes/ keep no process-wide
mutable state but the program's own records.

Every object file of those folders in a release build (the compile commands
of BUILD_DIR, build/quiet by default, as tools/check_quiet_build.sh leaves
it) is read with objdump: an object in a writable section (.data, .bss and
their thread-local forms; not the relocated read-only data) is process-wide
state. Each one must be in the allowance below, which says why it may be
there; anything else fails the check with its file and name.

    tools/check_no_globals.py [BUILD_DIR]
"""
import json
import re
import shlex
import subprocess
import sys
from pathlib import Path

FOLDERS = ("src/fractal/", "src/render/", "src/schemes/")

# (source file, symbol as objdump -C names it, why it may be there)
ALLOWED = [
    # The program's own records, process-wide as the program is.
    ("src/schemes/dither.cpp", r"dither_rows", "the program's dither error rows"),
    ("src/fractal/renderer.cpp", r"program_rows", "the program's row source, set once by main"),
    # Constant once made: function-local statics built at first use, which
    # the compiler cannot place in read-only data (a table of pointers to
    # the formats, objects with a vtable, a processor probe's answer).
    ("src/render/output_format.cpp", r"output_formats\(\)::kFormats", "const table, made once"),
    ("src/render/format_", r"^\w+_format\(\)::kFormat$", "const object with a vtable"),
    ("src/fractal/", r"have_avx2\(\)::yes", "const: the processor's answer, asked once"),
    # A portable kernel's start points, per thread and overwritten for each
    # row: scratch that keeps nothing from one row to the next.
    ("src/fractal/kernel_portable", r"RowScheduler<.*>::run\(\)::starts", "per-thread scratch"),
    # The line a stopped sweep leaves (the --resume command): written by an
    # exit cleanup that may run in a signal handler, so it waits in a fixed
    # buffer, process-wide as signals are.
    ("src/render/interrupt_notice.cpp", r"notice_(text|length)$", "the signal-time notice"),
]

# objdump -t: address, seven flag characters, section, a tab, size, name.
SYMBOL = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\t[0-9a-f]+ +(.*)$")
WRITABLE_SECTIONS = (".bss", ".data", ".tbss", ".tdata")


def objects(build_dir):
    """(source, object) for every compiled source of the checked folders."""
    commands = json.loads((build_dir / "compile_commands.json").read_text())
    root = Path(__file__).resolve().parent.parent
    for entry in commands:
        source = Path(entry["file"]).resolve()
        try:
            relative = source.relative_to(root).as_posix()
        except ValueError:
            continue
        if not relative.startswith(FOLDERS):
            continue
        words = shlex.split(entry["command"])
        output = words[words.index("-o") + 1]
        yield relative, Path(entry["directory"]) / output


def writable_objects(path):
    listing = subprocess.run(["objdump", "-t", "-C", str(path)], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        match = SYMBOL.match(line)
        if not match:
            continue
        flags, section, name = match.group(1), match.group(2), match.group(3).strip()
        if "O" not in flags and "u" not in flags:
            continue  # not an object (a section, a function, a file)
        if not section.startswith(WRITABLE_SECTIONS) or section.startswith(".data.rel.ro"):
            continue
        if "DW.ref." in section or "DW.ref." in name:
            continue
        if name.startswith("guard variable for "):
            continue  # the guard of a function-local static, which is listed itself
        yield name


def main():
    build_dir = Path(sys.argv[1] if len(sys.argv) > 1 else "build/quiet")
    found = []
    checked = 0
    for source, obj in objects(build_dir):
        checked += 1
        for name in writable_objects(obj):
            if not any(source.startswith(where) and re.search(pattern, name)
                       for where, pattern, _ in ALLOWED):
                found.append(f"{source}: {name}")
    if checked == 0:
        print(f"check_no_globals: no objects of {', '.join(FOLDERS)} in {build_dir}", file=sys.stderr)
        return 1
    for line in found:
        print(f"check_no_globals: process-wide mutable state: {line}", file=sys.stderr)
    if found:
        return 1
    print(f"check_no_globals: {checked} files of {', '.join(FOLDERS)} keep no process-wide "
          "mutable state but the program's own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
