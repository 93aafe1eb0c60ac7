#!/usr/bin/env python3
# Reads an exported journal workbook as outside programs do: Python's zipfile
# checks every entry's CRC, every XML part must parse, the two sheets must be
# there with the journal's 17 columns and the rows the export wrote, and
# `unzip -t` checks the container where it is installed. With --calc the
# file is also opened in LibreOffice Calc and its cells compared as shown.
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
HEADER = ["Thời điểm", "Loại", "Nội dung", "Thiết bị", "Mã thiết bị", "Điểm", "Giá trị cũ", "Giá trị mới", "Nguồn",
          "Người", "Khu / tầng", "Lý do", "Ghi chú", "Số tổ", "Khối lượng (kg)", "Kết thúc", "Chi tiết"]
INFO = ["Mục", "Nhà", "Từ ngày", "Đến ngày", "Tải lúc", "Múi giờ", "Điều khiển", "Cấu hình (lịch, ngưỡng)",
        "Việc làm tay", "Thu hoạch", "Lưu ý", "Cột Chi tiết"]
ROWS = 1 + 402 + 1 + 1 + 1  # header, events, one configuration, intervention, harvest

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def cells(sheet):
    """Each row's cells by column letter: (type, style, inline text, value)."""
    rows = {}
    for r in sheet.iter(MAIN + "row"):
        row = {}
        for c in r.iter(MAIN + "c"):
            t = c.find(f"{MAIN}is/{MAIN}t")
            v = c.find(MAIN + "v")
            col = "".join(ch for ch in c.get("r") if ch.isalpha())
            row[col] = (c.get("t"), c.get("s"), t.text if t is not None else None, v.text if v is not None else None)
        rows[int(r.get("r"))] = row
    return rows


def text(cell):
    return cell[2] if cell and cell[0] == "inlineStr" else None


def read_parts(path):
    with open(path, "rb") as f:
        check(f.read(4) == b"PK\x03\x04", "the file starts with a local header")
    parts = {}
    with zipfile.ZipFile(path) as z:
        check(z.testzip() is None, "every CRC matches")
        for info in z.infolist():
            check(info.compress_type == zipfile.ZIP_STORED, f"{info.filename} is stored")
            try:
                parts[info.filename] = ET.fromstring(z.read(info.filename))
            except ET.ParseError as e:
                check(False, f"{info.filename} parses: {e}")
    return parts


def check_parts(parts):
    book = parts.get("xl/workbook.xml")
    names = [s.get("name") for s in book.iter(MAIN + "sheet")] if book is not None else []
    check(names == ["Nhật ký", "Thông tin"], f"sheet names: {names}")

    journal = parts.get("xl/worksheets/sheet1.xml")
    if journal is not None:
        check(journal.find(MAIN + "dimension").get("ref") == f"A1:Q{ROWS}", "dimension of the journal sheet")
        check(journal.find(MAIN + "autoFilter").get("ref") == f"A1:Q{ROWS}", "filter of the journal sheet")
        rows = cells(journal)
        check(len(rows) == ROWS, f"{ROWS} rows: {len(rows)}")
        header = [text(rows[1].get(chr(ord("A") + i))) for i in range(17)]
        check(header == HEADER, f"header: {header}")
        first, odd, rule = rows[2], rows[3], rows[4]
        check(text(first.get("C")) == "Kênh 1 đổi âm lượng 12,5 → 13\u202f%", f"C2: {first.get('C')}")
        check(text(first.get("G")) == "12,5" and first.get("H", (None,) * 4)[3] == "12.5", f"G2, H2: {first}")
        check(text(first.get("I")) == "Luật tự động", f"I2: {first.get('I')}")
        check(text(odd.get("F")) == "a&b<c>" and text(odd.get("H")) == 'xy "q"', f"row 3: {odd}")
        check(text(odd.get("J")) == "Chú Ba", f"J3: {odd.get('J')}")
        check(text(rule.get("B")) == "Cấu hình" and text(rule.get("I")) == "App" and "J" not in rule, f"row 4: {rule}")
        check(text(rule.get("Q")) == '{"act":"ran","on":true,"rule":3,"target":"Quạt <1>"}', f"Q4: {rule.get('Q')}")

    info = parts.get("xl/worksheets/sheet2.xml")
    if info is not None:
        rows = cells(info)
        labels = [text(rows[r].get("A")) for r in sorted(rows)]
        check(labels == INFO, f"information labels: {labels}")
        values = {text(rows[r].get("A")): rows[r].get("B") for r in rows}
        check(text(values.get("Nhà")) == 'Nhà <A> & "B"', f"house: {values.get('Nhà')}")
        check(values.get("Từ ngày", (None,) * 4)[3] == "46023", f"from: {values.get('Từ ngày')}")
        check(values.get("Đến ngày", (None,) * 4)[3] == "46053", f"to: {values.get('Đến ngày')}")
        check(text(values.get("Múi giờ")) == "Giờ Việt Nam (UTC+7)", f"zone: {values.get('Múi giờ')}")
        check(values.get("Điều khiển", (None,) * 4)[3] == "402", f"event count: {values.get('Điều khiển')}")


def check_calc(path):
    soffice = shutil.which("soffice")
    if soffice is None:
        check(False, "soffice not found: scripts/install-deps installs libreoffice-calc-nogui")
        return
    flt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"
    with tempfile.TemporaryDirectory() as tmp:
        book = os.path.join(tmp, "export.xlsx")
        shutil.copyfile(path, book)
        out = os.path.join(tmp, "out")
        done = subprocess.run([soffice, "--headless", "--norestore", f"-env:UserInstallation=file://{tmp}/profile",
                               "--convert-to", flt, "--outdir", out, book], capture_output=True, text=True, timeout=300)
        if done.returncode != 0 or not os.path.isdir(out):
            check(False, f"soffice failed: {done.returncode} {done.stdout} {done.stderr}")
            return

        def rows_of(sheet):
            p = os.path.join(out, f"export-{sheet}.csv")
            if not os.path.exists(p):
                check(False, f"sheet {sheet!r} exported: {sorted(os.listdir(out))}")
                return []
            with open(p, newline="", encoding="utf-8") as f:
                return list(csv.reader(f))

        journal = rows_of("Nhật ký")
        check(len(journal) == ROWS, f"{ROWS} journal rows: {len(journal)}")
        if len(journal) == ROWS:
            check(journal[0] == HEADER, f"header: {journal[0]}")
            check(journal[1][:1] + journal[1][6:9] == ["01/01/2026 01:00", "12,5", "12.5", "Luật tự động"],
                  f"row 2: {journal[1]}")
            kinds = [r[1] for r in journal]
            harvest = journal[kinds.index("Thu hoạch")]
            check(harvest[0] == "03/01/2026" and harvest[13:15] == ["120", "1.35"], f"harvest row: {harvest}")
            work = journal[kinds.index("Việc làm tay")]
            check(work[0] == "01/01/2026 02:30" and work[15] == "01/01/2026 03:00", f"intervention row: {work}")
        info = rows_of("Thông tin")
        check([r[0] for r in info] == INFO, f"information: {info}")
        check(info[2:4] == [["Từ ngày", "01/01/2026"], ["Đến ngày", "31/01/2026"]], f"dates: {info[2:4]}")


def main():
    path = sys.argv[-1]
    check_parts(read_parts(path))
    if shutil.which("unzip"):
        done = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
        check(done.returncode == 0 and "No errors detected" in done.stdout, f"unzip -t: {done.stdout}{done.stderr}")
    if "--calc" in sys.argv[1:-1]:
        check_calc(path)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
