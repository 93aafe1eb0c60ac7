#!/usr/bin/env python3
"""Writes halmo-proto/src/unicode_tables.inc: the character classes that the
text helpers look up (White_Space, Alphabetic, and the numeric general
categories Nd, Nl and No), as sorted, merged ranges of code points, and the
full lower- and upper-case mappings: the simple mappings of UnicodeData.txt
with the unconditional entries of SpecialCasing.txt over them (entries bound
to a language or a context are left out).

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


def parse_codes(field):
    return tuple(int(code, 16) for code in field.split())


def simple_case_maps(path):
    """UnicodeData.txt's simple lower (field 13) and upper (field 12) mappings."""
    lower, upper = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 14:
                continue
            code = int(fields[0], 16)
            if fields[12]:
                upper[code] = (int(fields[12], 16),)
            if fields[13]:
                lower[code] = (int(fields[13], 16),)
    return lower, upper


def special_case_maps(path):
    """SpecialCasing.txt's unconditional lower and upper mappings. A line with
    a condition list (a language or a context such as Final_Sigma) has one
    field more before the comment and is skipped."""
    lower, upper = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [field.strip() for field in line.split(";")]
            if fields[-1] == "":
                fields.pop()
            if len(fields) != 4:
                continue
            code = int(fields[0], 16)
            lower[code] = parse_codes(fields[1])
            upper[code] = parse_codes(fields[3])
    if not lower:
        sys.exit(f"{path}: no unconditional mappings")
    return lower, upper


def full_case_map(simple, special):
    """The simple mapping with the special one over it, split into the
    characters that map to one other character and those that map to
    several; characters mapping to themselves are left out."""
    full = dict(simple)
    full.update(special)
    single, multiple = [], []
    for code, mapped in sorted(full.items()):
        if mapped == (code,):
            continue
        if len(mapped) == 1:
            single.append((code, mapped[0]))
        elif len(mapped) <= 3:
            multiple.append((code, mapped))
        else:
            sys.exit(f"{code:04X}: a case mapping of {len(mapped)} characters")
    return single, multiple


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


def pair_table(name, pairs):
    lines = [f"constexpr CasePair {name}[] = {{"]
    for start in range(0, len(pairs), 4):
        lines.append("    " + " ".join(f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in pairs[start:start + 4]))
    lines.append("};")
    return "\n".join(lines)


def expansion_table(name, expansions):
    lines = [f"constexpr CaseExpansion {name}[] = {{"]
    for code, mapped in expansions:
        chars = ", ".join(f"0x{c:04X}" for c in mapped)
        lines.append(f"    {{0x{code:04X}, {len(mapped)}, {{{chars}}}}},")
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
    simple_lower, simple_upper = simple_case_maps(args.ucd / "UnicodeData.txt")
    special_lower, special_upper = special_case_maps(args.ucd / "SpecialCasing.txt")
    lower_single, lower_multiple = full_case_map(simple_lower, special_lower)
    upper_single, upper_multiple = full_case_map(simple_upper, special_upper)

    text = "\n\n".join([
        "// Generated from the Unicode Character Database "
        f"{ucd_version(args.ucd / 'PropList.txt')} by\n"
        "//   python3 tools/gen_unicode_tables.py\n"
        "// Do not edit by hand; run the command again instead.\n"
        "// Each table holds sorted, disjoint, non-adjacent ranges {first, last},\n"
        "// both ends included. The case tables are sorted by their first member.\n"
        "// Included by text.cpp, which defines CharRange, CasePair and CaseExpansion.",
        "// White_Space (PropList.txt).\n" + table("kWhiteSpace", white_space),
        "// Alphabetic (DerivedCoreProperties.txt).\n" + table("kAlphabetic", alphabetic),
        "// General_Category Nd, Nl or No (UnicodeData.txt).\n" + table("kNumeric", numeric),
        "// Characters whose full lower case is one other character.\n" + pair_table("kLowerSingle", lower_single),
        "// Characters whose full lower case is several characters (SpecialCasing.txt).\n"
        + expansion_table("kLowerMultiple", lower_multiple),
        "// Characters whose full upper case is one other character.\n" + pair_table("kUpperSingle", upper_single),
        "// Characters whose full upper case is several characters (SpecialCasing.txt).\n"
        + expansion_table("kUpperMultiple", upper_multiple),
    ]) + "\n"
    args.out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
