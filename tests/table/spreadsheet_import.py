#!/usr/bin/env python3
"""Opens a CSV file as a spreadsheet user would: LibreOffice Calc, headless, imports it with the given
CSV filter options (separators, quote, character set, first line, column formats, language: e.g.
"59,34,76,1,,1055" for ";" under Turkish settings) and saves it as XLSX, which openpyxl reads back.

Prints one JSON list of rows, each cell [kind, value]: kind "number", "text", "bool", "date",
"formula" or "empty"; a formula's value is its text.

    spreadsheet_import.py OPTIONS FILE.csv
"""
import json
import os
import subprocess
import sys
import tempfile

import openpyxl


def main():
    options, source = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        # A profile of its own: runs side by side do not share one, nor touch the user's.
        profile = "file://" + os.path.join(work, "profile")
        done = subprocess.run(
            ["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
             "--infilter=CSV:" + options, "--convert-to", "xlsx", "--outdir", work, source],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        target = os.path.join(work, os.path.splitext(os.path.basename(source))[0] + ".xlsx")
        if not os.path.exists(target):
            sys.stderr.write("soffice made no workbook: %s%s\n" % (done.stdout.decode(), done.stderr.decode()))
            sys.exit(1)
        sheet = openpyxl.load_workbook(target).active
        rows = []
        for row in sheet.iter_rows():
            cells = []
            for cell in row:
                value = cell.value
                if value is None:
                    cells.append(["empty", None])
                elif cell.data_type == "f":
                    cells.append(["formula", str(value)])
                elif cell.is_date:
                    cells.append(["date", str(value)])
                elif isinstance(value, bool):
                    cells.append(["bool", value])
                elif isinstance(value, (int, float)):
                    cells.append(["number", value])
                else:
                    cells.append(["text", str(value)])
            rows.append(cells)
        print(json.dumps(rows))


if __name__ == "__main__":
    main()
