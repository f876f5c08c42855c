#!/usr/bin/python3
"""Checks that the files of one verification agree with each other.

    e2e_check.py LOG PROJECT PROTOCOL [DATE]

LOG is the text measurement log, PROJECT the saved project file and PROTOCOL the
resistance-thermometer protocol made from every point of the project; DATE the day
of the run as "dd.mm.yyyy". Checked:

- every recorded point's reference temperature and the values of the channels that
  went into the protocol are the protocol's cells (the point blocks: reference
  temperature in column D, one column per sensor from E on);
- the log's last block holds exactly the protocol's sensors, with the last point's
  values, deviations and reference temperature;
- the log's reference-thermometer line and verifier are the protocol's.
- the log's first line is the date and the protocol's date line "Дата: " and the
  same date, "dd.mm.yyyy" (DATE when given); the log's times are "hh:mm:ss".

Prints what it compared; exits 1 at the first disagreement.
"""

import re
import sys

import openpyxl

NO_VALUE = 9999.0


def fail(text):
    print("MISMATCH: " + text)
    sys.exit(1)


def read_ini(path):
    """Sections of a Windows-1251 ini file: name -> list of (key, value)."""
    sections = {}
    current = None
    with open(path, encoding="cp1251", newline="") as f:
        for raw in f.read().splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], [])
            elif current is not None and "=" in line:
                key, value = line.split("=", 1)
                current.append((key.strip(), value))
    return sections


def number(text):
    try:
        return float(text)
    except ValueError:
        return NO_VALUE


def read_points(project):
    """The points of "Measure Results": reference temperature and per-channel results."""
    values = dict(read_ini(project).get("Measure Results", []))
    points = []
    n = 1
    while values.get("Point%d" % n):
        fields = values["Point%d" % n].split("|")
        # "", reference, thermometer, 16 channel results, calibrator, previous, value, sd, ""
        channels = []
        for text in fields[3:19]:
            kind, measured, included, value, temperature, deviation, sd = (text.split(";") + [""] * 7)[:7]
            channels.append({
                "measured": measured == "1",
                "included": included == "1",
                "value": number(value),
                "temperature": number(temperature),
                "deviation": number(deviation),
            })
        points.append({"name": "Point%d" % n, "reference": number(fields[1]), "channels": channels})
        n += 1
    return points


def fixed(value, decimals):
    return "%.*f" % (decimals, value)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        sys.exit(2)
    log_path, project_path, protocol_path = sys.argv[1:4]
    day = sys.argv[4] if len(sys.argv) == 5 else None

    points = read_points(project_path)
    if len(points) < 1:
        fail("the project holds no points")
    # The protocol's sensors: measured and included in the first point, in channel order.
    sensors = [c + 1 for c, r in enumerate(points[0]["channels"]) if r["measured"] and r["included"]]
    if not sensors:
        fail("no channel of the project goes into the protocol")
    print("points: %d, sensors on channels %s" % (len(points), sensors))

    sheet = openpyxl.load_workbook(protocol_path)["Лист1"]

    def cell(row, col):
        v = sheet.cell(row=row, column=col).value
        return "" if v is None else str(v)

    # The reference lines start at row 14; the system line stands at 15 + R.
    system_row = next((r for r in range(14, 40) if cell(r, 2).startswith("Измерительная система")), None)
    if system_row is None:
        fail("the protocol has no measuring-system line")
    r_count = system_row - 15
    print("reference count R = %d" % r_count)

    for k, point in enumerate(points):
        row = 5 * k + r_count + 29
        want = fixed(point["reference"], 3)
        if cell(row, 4) != want:
            fail("%s: reference temperature %s, protocol D%d says %r" % (point["name"], want, row, cell(row, 4)))
        for c, channel in enumerate(sensors):
            value = point["channels"][channel - 1]["value"]
            want = fixed(value, 5)
            got = cell(row + 1, c + 5)
            if got != want:
                fail("%s channel %d: value %s, protocol cell (%d, %d) says %r" % (point["name"], channel, want, row + 1, c + 5, got))
        print("%s: reference %s and %d values agree" % (point["name"], fixed(point["reference"], 3), len(sensors)))

    # ---- the log ----
    with open(log_path, encoding="cp1251", newline="") as f:
        lines = f.read().splitlines()
    ruler = next((i for i, l in enumerate(lines) if l.startswith("-")), None)
    if ruler is None:
        fail("the log has no header")
    header = lines[:ruler]
    verifier = next((l[len("ФИО поверителя: "):] for l in header if l.startswith("ФИО поверителя: ")), None)
    reference_lines = [l for l in header if l.startswith("Эталонный термометр") or l == "Реперная температура"]
    if verifier is None or not reference_lines:
        fail("the log's header lacks the verifier or the reference")

    # The protocol's thermometer lines follow its calibrator lines from row 14.
    protocol_refs = [cell(r, 2) for r in range(14, system_row)]
    if reference_lines[-1] not in protocol_refs:
        fail("log reference %r is not among the protocol's %r" % (reference_lines[-1], protocol_refs))
    print("reference line agrees: %s" % reference_lines[-1])

    nP, nC = len(points), len(sensors)
    verifier_cell = cell(5 * nP + nC + r_count + 32, 5)
    if not verifier or not verifier_cell.endswith(verifier):
        fail("verifier %r, protocol says %r" % (verifier, verifier_cell))
    print("verifier agrees: %s" % verifier_cell)

    # ---- one date form in both files ----
    date_cell = cell(5 * nP + nC + r_count + 32, 2)
    if not re.fullmatch(r"\d\d\.\d\d\.\d{4}", lines[0]):
        fail("the log's first line %r is not a date dd.mm.yyyy" % lines[0])
    if day is not None and lines[0] != day:
        fail("the log is dated %r, the run was on %r" % (lines[0], day))
    if date_cell != "Дата: " + lines[0]:
        fail("the log is dated %r, the protocol says %r" % (lines[0], date_cell))
    times = [l for l in lines[ruler + 3:] if not l.startswith("D")]
    bad = [t for t in times if not re.fullmatch(r"\d\d:\d\d:\d\d", t)]
    if not times or bad:
        fail("the log's times are not hh:mm:ss: %r" % (bad or times))
    print("dates agree: log %r, protocol %r; times %s" % (lines[0], date_cell, ", ".join(times)))

    last_time = max(i for i, l in enumerate(lines) if i > ruler + 2 and not l.startswith("D"))
    block = [l.split() for l in lines[last_time + 1:] if l.startswith("D")]
    if len(block) != nC:
        fail("the log's last block has %d lines, the protocol %d sensors" % (len(block), nC))
    last = points[-1]
    for fields, channel in zip(block, sensors):
        result = last["channels"][channel - 1]
        # D, name, serial, characteristic, reference temperature, value, deviation, Tmin, Tmax, length
        if len(fields) < 7:
            fail("log line %r is short" % " ".join(fields))
        if fields[5] != fixed(result["value"], 5):
            fail("channel %d: log value %s, %s value %s" % (channel, fields[5], last["name"], fixed(result["value"], 5)))
        if fields[6] != fixed(result["deviation"], 5):
            fail("channel %d: log deviation %s, %s deviation %s" % (channel, fields[6], last["name"], fixed(result["deviation"], 5)))
        if fields[4] != fixed(last["reference"], 5):
            fail("channel %d: log reference %s, %s reference %s" % (channel, fields[4], last["name"], fixed(last["reference"], 5)))
        print("log %s (channel %d): reference %s, value %s, deviation %s as %s" % (fields[1], channel, fields[4], fields[5], fields[6], last["name"]))
    print("OK")


if __name__ == "__main__":
    main()
