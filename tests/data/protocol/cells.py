# Reads protocol workbooks with an independent reader (openpyxl) and prints, for
# each file given, one JSON line: the cells of the sheet "Лист1" that hold a value
# ({"B29": ["s", "text"] or ["n", 9999]}), the bold cells and the merges.
import json
import sys

import openpyxl


def cells(path):
    ws = openpyxl.load_workbook(path)["Лист1"]
    out = {}
    bold = []
    for row in ws.iter_rows():
        for c in row:
            if c.value is None or c.value == "":
                continue
            if isinstance(c.value, (int, float)) and not isinstance(c.value, bool):
                out[c.coordinate] = ["n", c.value]
            else:
                out[c.coordinate] = ["s", str(c.value)]
            if c.font is not None and c.font.b:
                bold.append(c.coordinate)
    merges = sorted(str(m) for m in ws.merged_cells.ranges)
    return {"cells": out, "bold": bold, "merges": merges}


if __name__ == "__main__":
    for path in sys.argv[1:]:
        try:
            print(json.dumps(cells(path), ensure_ascii=False))
        except Exception as e:  # one unreadable workbook must not hide the others
            print(json.dumps({"error": "%s: %s" % (type(e).__name__, e)}, ensure_ascii=False))
        sys.stdout.flush()
