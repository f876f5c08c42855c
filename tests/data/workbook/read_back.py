# Reads a workbook written by the workbook layer with an independent reader
# (openpyxl) and prints what a person would check: the cell texts row by row, the
# merges, the custom row heights, the print area, the filled and the bold cells.
# Then it checks the package itself: rows and cells in order, the dimension, shared
# strings and styles that agree with the cells.
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.utils import get_column_letter, range_boundaries

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def shown(v):
    if v is None:
        return ""
    if isinstance(v, bool) or isinstance(v, (int, float)):
        return "#" + repr(v)
    return str(v)


def report(path, sheet):
    wb = openpyxl.load_workbook(path)
    ws = wb[sheet]
    print("CELLS")
    for r in range(1, ws.max_row + 1):
        values = [shown(ws.cell(r, c).value) for c in range(1, ws.max_column + 1)]
        while values and values[-1] == "":
            values.pop()
        if values:
            print(r, "|".join(values))
    merges = sorted(ws.merged_cells.ranges, key=lambda m: (m.min_row, m.min_col))
    print("MERGES", " ".join(str(m) for m in merges))
    heights = sorted((r, d.height) for r, d in ws.row_dimensions.items() if d.height is not None)
    print("HEIGHTS", " ".join("%d=%g" % h for h in heights))
    check_package(path, wb, sheet)


def check_package(path, wb, sheet):
    z = zipfile.ZipFile(path)
    names = z.namelist()
    problems = []
    rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
    book = ET.fromstring(z.read("xl/workbook.xml"))
    rid = None
    for s in book.find("m:sheets", NS):
        if s.get("name") == sheet:
            rid = s.get("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id")
    target = None
    sst_target = None
    styles_target = None
    for r in rels:
        if r.get("Id") == rid:
            target = r.get("Target")
        if r.get("Type").endswith("/sharedStrings"):
            sst_target = r.get("Target")
        if r.get("Type").endswith("/styles"):
            styles_target = r.get("Target")
    root = ET.fromstring(z.read("xl/" + target.lstrip("/").replace("xl/", "", 1)))
    types = z.read("[Content_Types].xml").decode()
    for part in names:
        if part.endswith(".xml") and part != "[Content_Types].xml" and ("/" + part) not in types \
                and not part.startswith("docProps") and "Default Extension=\"xml\"" not in types:
            problems.append("no content type for " + part)

    strings = 0
    if sst_target:
        sst = ET.fromstring(z.read("xl/" + sst_target))
        strings = len(sst.findall("m:si", NS))
        if sst.get("uniqueCount") is not None and int(sst.get("uniqueCount")) != strings:
            problems.append("uniqueCount %s but %d strings" % (sst.get("uniqueCount"), strings))
    xfs = fonts = 0
    if styles_target:
        st = ET.fromstring(z.read("xl/" + styles_target))
        xf_list = st.find("m:cellXfs", NS)
        font_list = st.find("m:fonts", NS)
        xfs, fonts = len(xf_list), len(font_list)
        if int(xf_list.get("count", xfs)) != xfs or int(font_list.get("count", fonts)) != fonts:
            problems.append("style counts disagree")
        for xf in xf_list:
            if int(xf.get("fontId", 0)) >= fonts:
                problems.append("style refers to a missing font")
        fill_list = st.find("m:fills", NS)
        solid = [f.find("m:patternFill", NS) is not None and f.find("m:patternFill", NS).get("patternType") == "solid"
                 for f in fill_list]
        bold_font = []
        for f in font_list:
            b = f.find("m:b", NS)
            bold_font.append(b is not None and b.get("val", "1") not in ("0", "false"))
        xf_fill = [solid[int(xf.get("fillId", 0))] for xf in xf_list]
        xf_bold = [bold_font[int(xf.get("fontId", 0))] for xf in xf_list]

    defined = book.find("m:definedNames", NS)
    print("NAMES", " ".join(n.get("name") + "=" + n.text for n in defined) if defined is not None else "")
    fills, bolds = [], []
    last_row = 0
    bounds = None
    for row in root.find("m:sheetData", NS):
        r = int(row.get("r"))
        if r <= last_row:
            problems.append("row %d after row %d" % (r, last_row))
        last_row = r
        last_col = 0
        for c in row:
            col, cr = range_boundaries(c.get("r"))[0:2]
            if cr != r:
                problems.append("cell %s in row %d" % (c.get("r"), r))
            if col <= last_col:
                problems.append("cell %s out of order" % c.get("r"))
            last_col = col
            if bounds is None:
                bounds = [r, col, r, col]
            bounds = [min(bounds[0], r), min(bounds[1], col), max(bounds[2], r), max(bounds[3], col)]
            if int(c.get("s", 0)) >= max(xfs, 1):
                problems.append("cell %s has a missing style" % c.get("r"))
            if xfs and xf_fill[int(c.get("s", 0))]:
                fills.append(c.get("r"))
            if xfs and xf_bold[int(c.get("s", 0))]:
                bolds.append(c.get("r"))
            if c.get("t") == "s" and int(c.find("m:v", NS).text) >= strings:
                problems.append("cell %s has a missing string" % c.get("r"))
    dim = root.find("m:dimension", NS).get("ref")
    if bounds:
        want = "%s%d:%s%d" % (get_column_letter(bounds[1]), bounds[0], get_column_letter(bounds[3]), bounds[2])
        if want == "%s%d:%s%d" % (get_column_letter(bounds[1]), bounds[0], get_column_letter(bounds[1]), bounds[0]):
            want = "%s%d" % (get_column_letter(bounds[1]), bounds[0])
        if dim != want:
            problems.append("dimension %s, cells span %s" % (dim, want))
    print("FILL", " ".join(fills))
    print("BOLD", " ".join(bolds))
    print("DIM", dim)
    print("PACKAGE", "; ".join(problems) if problems else "ok")


# Each argument is one workbook; the reports are separated by a form feed line.
if __name__ == "__main__":
    for i, path in enumerate(sys.argv[1:]):
        if i:
            print("\f")
        try:
            report(path, "Лист1")
        except Exception as e:  # one unreadable workbook must not hide the others
            print("UNREADABLE", type(e).__name__, e)
        sys.stdout.flush()
