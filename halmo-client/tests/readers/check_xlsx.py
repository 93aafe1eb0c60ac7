#!/usr/bin/env python3
# Reads the sample workbook as outside programs do: Python's zipfile checks
# every entry's CRC (testzip) and its header fields, every XML part must
# parse, the parts must point at each other, and the awkward cells of the
# first data row must read back as the writer meant them. `unzip -t` checks
# the container once more where it is installed.
import shutil
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
RELS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"
DOC_R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


path = sys.argv[1]
with open(path, "rb") as f:
    check(f.read(4) == b"PK\x03\x04", "the file starts with a local header")

with zipfile.ZipFile(path) as z:
    check(z.testzip() is None, "every CRC matches")
    sheets = 5
    names = ["[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml"]
    names += [f"xl/worksheets/sheet{n}.xml" for n in range(1, sheets + 1)]
    check(z.namelist() == names, f"entries in order: {z.namelist()}")
    parts = {}
    for info in z.infolist():
        check(info.compress_type == zipfile.ZIP_STORED, f"{info.filename} is stored")
        check(info.date_time == (2026, 1, 1, 0, 0, 0), f"{info.filename} dated 2026-01-01: {info.date_time}")
        check(info.flag_bits & 0x800 != 0, f"{info.filename} has a UTF-8 name")
        data = z.read(info.filename)
        check(data.startswith(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'), f"{info.filename} declaration")
        try:
            parts[info.filename] = ET.fromstring(data)
        except ET.ParseError as e:
            check(False, f"{info.filename} parses: {e}")

if "xl/workbook.xml" in parts:
    book = parts["xl/workbook.xml"]
    got = [(s.get("name"), s.get("sheetId"), s.get(DOC_R + "id")) for s in book.iter(MAIN + "sheet")]
    want = [("Nhật ký", "1", "rId1"), ("Thông tin", "2", "rId2"), ("NHẬT KÝ 3", "3", "rId3"),
            ("Trang 4", "4", "rId4"), ("Ông's", "5", "rId5")]
    check(got == want, f"sheet names: {got}")
    defined = [(d.get("localSheetId"), d.text) for d in book.iter(MAIN + "definedName")]
    check(defined == [("0", "'Nhật ký'!$A$1:$R$402"), ("1", "'Thông tin'!$A$1:$B$5"),
                      ("2", "'NHẬT KÝ 3'!$A$1:$A$2"), ("4", "'Ông''s'!$A$1:$A$1")], f"defined names: {defined}")

if "xl/_rels/workbook.xml.rels" in parts:
    rels = {r.get("Id"): r.get("Target") for r in parts["xl/_rels/workbook.xml.rels"].iter(RELS + "Relationship")}
    want = {f"rId{n}": f"worksheets/sheet{n}.xml" for n in range(1, sheets + 1)}
    want["rId6"] = "styles.xml"
    check(rels == want, f"workbook relationships: {rels}")

if "[Content_Types].xml" in parts:
    overrides = [o.get("PartName") for o in parts["[Content_Types].xml"].iter(TYPES + "Override")]
    check(overrides == ["/xl/workbook.xml", "/xl/styles.xml"] + [f"/xl/worksheets/sheet{n}.xml" for n in range(1, sheets + 1)],
          f"content types: {overrides}")

if "xl/styles.xml" in parts:
    xfs = parts["xl/styles.xml"].find(MAIN + "cellXfs")
    check(xfs is not None and len(xfs) == 4, "four cell styles")


def cells(sheet, row):
    out = {}
    for r in sheet.iter(MAIN + "row"):
        if r.get("r") != str(row):
            continue
        for c in r.iter(MAIN + "c"):
            t = c.find(f"{MAIN}is/{MAIN}t")
            v = c.find(MAIN + "v")
            out[c.get("r")] = (c.get("t"), c.get("s"), t.text if t is not None else None, v.text if v is not None else None)
    return out


if "xl/worksheets/sheet1.xml" in parts:
    ws = parts["xl/worksheets/sheet1.xml"]
    check(ws.find(MAIN + "dimension").get("ref") == "A1:R402", "dimension of the journal sheet")
    check(ws.find(MAIN + "autoFilter").get("ref") == "A1:R402", "filter of the journal sheet")
    check(len(ws.find(MAIN + "cols")) == 17, "17 column widths")
    check(len(ws.find(MAIN + "sheetData")) == 402, "402 rows")
    header = cells(ws, 1)
    check(header.get("A1") == ("inlineStr", "1", "Thời điểm", None), f"A1: {header.get('A1')}")
    row = cells(ws, 2)
    want = {
        "A2": (None, "2", None, str((1767225600 + 420 * 60) / 86400 + 25569)),
        "B2": ("inlineStr", None, "a&b <c> \"d\" 'e'", None),
        "C2": ("inlineStr", None, "tab\there\nlinegonegone\ufffdbad", None),
        "D2": ("inlineStr", None, "Cổng 🐦", None),
        "F2": (None, None, None, "0"),
        "G2": (None, None, None, "0"),
        "H2": (None, None, None, "1" + "0" * 21),
        "I2": (None, None, None, "-0"),
        "J2": (None, None, None, "0.1"),
        "K2": (None, "3", None, "46023"),
        "M2": (None, None, None, "12.5"),
        "N2": ("inlineStr", None, "   spaces kept   ", None),
        "O2": (None, None, None, "1.5"),
        "Q2": ("inlineStr", None, '{"a":[1,2],"b":"x"}', None),
        "R2": ("inlineStr", None, "beyond the header", None),
    }
    check(row == want, f"row 2: {row}")

if "xl/worksheets/sheet4.xml" in parts:
    ws = parts["xl/worksheets/sheet4.xml"]
    check(ws.find(MAIN + "cols") is None and ws.find(MAIN + "autoFilter") is None, "no header, no widths, no filter")
    check(ws.find(MAIN + "dimension").get("ref") == "A1:B2", "dimension of the sheet without a header")

if shutil.which("unzip"):
    done = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
    check(done.returncode == 0 and "No errors detected" in done.stdout, f"unzip -t: {done.stdout}{done.stderr}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
