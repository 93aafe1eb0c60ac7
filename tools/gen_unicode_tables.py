#!/usr/bin/env python3
"""Writes halmo-proto/src/unicode_tables.inc: the character classes that the
text helpers look up (White_Space, Alphabetic, and the numeric general
categories Nd, Nl and No), as sorted, merged ranges of code points.

The tables come from the Unicode Character Database as Debian's
`unicode-data` package installs it, so the library needs no ICU at run time.

    python3 tools/gen_unicode_tables.py [--ucd DIR] [--out FILE]
"""

import argparse
import pathlib
import re
import sys

REPO = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_UCD = pathlib.Path("/usr/share/unicode")
DEFAULT_OUT = REPO / "halmo-proto" / "src" / "unicode_tables.inc"
NUMERIC_CATEGORIES = {"Nd", "Nl", "No"}


def property_ranges(path, wanted):
    """Ranges of one binary property from a PropList-style file."""
    ranges = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            codes, prop = (field.strip() for field in line.split(";")[:2])
            if prop != wanted:
                continue
            first, _, last = codes.partition("..")
            ranges.append((int(first, 16), int(last or first, 16)))
    if not ranges:
        sys.exit(f"{path}: no code points with property {wanted}")
    return ranges


def category_ranges(path, categories):
    """Ranges of code points whose General_Category is in `categories`.
    Large blocks are given as a "<..., First>" line followed by a
    "<..., Last>" line; every code point between them shares the category."""
    ranges = []
    pending_first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 3:
                continue
            code, name, category = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                pending_first = code
                continue
            first = code
            if name.endswith(", Last>"):
                if pending_first is None:
                    sys.exit(f"{path}: range end {code:04X} without its start")
                first, pending_first = pending_first, None
            if category in categories:
                ranges.append((first, code))
    if pending_first is not None:
        sys.exit(f"{path}: range start {pending_first:04X} without its end")
    return ranges


def merged(ranges):
    out = []
    for first, last in sorted(ranges):
        if out and first <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], last))
        else:
            out.append((first, last))
    return out


def ucd_version(path):
    with open(path, encoding="utf-8") as f:
        match = re.search(r"-(\d+\.\d+\.\d+)\.txt", f.readline())
    return match.group(1) if match else "unknown"


def table(name, ranges):
    lines = [f"constexpr CharRange {name}[] = {{"]
    row = []
    for first, last in ranges:
        row.append(f"{{0x{first:04X}, 0x{last:04X}}},")
        if len(row) == 4:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("};")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", type=pathlib.Path, default=DEFAULT_UCD)
    parser.add_argument("--out", type=pathlib.Path, default=DEFAULT_OUT)
    args = parser.parse_args()

    white_space = merged(property_ranges(args.ucd / "PropList.txt", "White_Space"))
    alphabetic = merged(property_ranges(args.ucd / "DerivedCoreProperties.txt", "Alphabetic"))
    numeric = merged(category_ranges(args.ucd / "UnicodeData.txt", NUMERIC_CATEGORIES))

    text = "\n\n".join([
        "// Generated from the Unicode Character Database "
        f"{ucd_version(args.ucd / 'PropList.txt')} by\n"
        "//   python3 tools/gen_unicode_tables.py\n"
        "// Do not edit by hand; run the command again instead.\n"
        "// Each table holds sorted, disjoint, non-adjacent ranges {first, last},\n"
        "// both ends included. Included by text.cpp, which defines CharRange.",
        "// White_Space (PropList.txt).\n" + table("kWhiteSpace", white_space),
        "// Alphabetic (DerivedCoreProperties.txt).\n" + table("kAlphabetic", alphabetic),
        "// General_Category Nd, Nl or No (UnicodeData.txt).\n" + table("kNumeric", numeric),
    ]) + "\n"
    args.out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
