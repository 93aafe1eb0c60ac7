#!/usr/bin/env python3
# Opens the sample workbook in LibreOffice Calc, as a user's spreadsheet
# program would, and has it write every sheet out as CSV with each cell as
# shown: the sheets must all be there under their names, and the cells of
# the journal sheet must show the texts, numbers and dates that the writer
# meant, in the date formats of its style sheet. LibreOffice runs with a
# profile of its own in a temporary folder, so runs never share state.
import csv
import os
import shutil
import subprocess
import sys
import tempfile

# Separator ",", quote '"', UTF-8, from line 1, cells as shown, every sheet.
FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def rows_of(folder, sheet):
    path = os.path.join(folder, f"sample-{sheet}.csv")
    if not os.path.exists(path):
        check(False, f"sheet {sheet!r} exported: {sorted(os.listdir(folder))}")
        return []
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def main():
    soffice = shutil.which("soffice")
    if soffice is None:
        print("soffice not found: scripts/install-deps installs libreoffice-calc-nogui")
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        sample = os.path.join(tmp, "sample.xlsx")
        shutil.copyfile(sys.argv[1], sample)
        out = os.path.join(tmp, "out")
        done = subprocess.run(
            [soffice, "--headless", "--norestore", f"-env:UserInstallation=file://{tmp}/profile",
             "--convert-to", FILTER, "--outdir", out, sample],
            capture_output=True, text=True, timeout=300)
        if done.returncode != 0 or not os.path.isdir(out):
            print("soffice failed:", done.returncode, done.stdout, done.stderr)
            return 1

        journal = rows_of(out, "Nhật ký")
        check(len(journal) == 402, f"402 journal rows: {len(journal)}")
        if journal:
            check(journal[0][:3] == ["Thời điểm", "Loại", "Nội dung"] and journal[0][16] == "Chi tiết",
                  f"header: {journal[0]}")
        if len(journal) > 5:
            row = journal[1]
            want = {0: "01/01/2026 07:00", 1: "a&b <c> \"d\" 'e'", 2: "tab\there\nlinegonegone\ufffdbad",
                    3: "Cổng 🐦", 4: "", 5: "0", 6: "0", 9: "0.1", 10: "01/01/2026", 12: "12.5",
                    13: "   spaces kept   ", 16: '{"a":[1,2],"b":"x"}', 17: "beyond the header"}
            for col, text in want.items():
                check(len(row) > col and row[col] == text, f"row 2 column {col + 1}: {row[col:col + 1]} != {text!r}")
            check(journal[4][15] == "01/01/2026 09:30", f"end time of row 5: {journal[4][15:16]}")
            check(journal[5][0] == "01/01/2026" and journal[5][13] == "3", f"date row 6: {journal[5][:15]}")

        info = rows_of(out, "Thông tin")
        check(info[:3] == [["Mục", "Giá trị"], ["Nhà", "Nhà A"], ["Từ ngày", "01/01/2026"]], f"information: {info}")
        check([r[:1] for r in rows_of(out, "NHẬT KÝ 3")] == [["A"], ["1"]], "the renamed sheet")
        check(rows_of(out, "Trang 4") == [["", ""], ["", "no header"]], "the sheet without a header")
        rows_of(out, "Ông's")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
