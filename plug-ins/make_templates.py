#!/usr/bin/env python3
# Writes the four protocol templates (resistance, current, thermocouple, ktpr .xlsx)
# next to this script. The protocol writer fills fixed rows and columns of the sheet
# "Лист1" and grows or shrinks its blocks by column-limited copies, inserts and
# deletes, so below the first moving row every label stays inside the moving columns
# and no merge crosses their edge. Every template prints on A4, portrait, one page
# wide: the spreadsheet program scales the sheet to the page's width and lets a long
# protocol flow down onto further pages. Row heights are left to the program where
# texts wrap, since the writer's column-limited moves do not carry row heights.
# Run with python3-openpyxl: python3 make_templates.py
import os

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side
from openpyxl.worksheet.page import PageMargins

HERE = os.path.dirname(os.path.abspath(__file__))
THIN = Side(style="thin")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
BOLD = Font(bold=True)
TITLE = Font(bold=True, size=12)
VERIFIER = "Поверитель _______________ "


def sheet():
    wb = Workbook()
    ws = wb.active
    ws.title = "Лист1"
    return wb, ws


def put(ws, row, col, text, bold=False):
    cell = ws.cell(row=row, column=col, value=text)
    if bold:
        cell.font = BOLD
    return cell


def page(ws):
    """A4 portrait, one page wide and as many pages down as the protocol needs."""
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.orientation = "portrait"
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    # Inches: 2 cm at the left for binding, 1 cm elsewhere.
    ws.page_margins = PageMargins(left=0.79, right=0.39, top=0.39, bottom=0.39, header=0.2, footer=0.2)
    ws.print_options.horizontalCentered = True


def title(ws, row, first, last, text):
    ws.merge_cells(start_row=row, start_column=first, end_row=row, end_column=last)
    cell = ws.cell(row=row, column=first, value=text)
    cell.font = TITLE
    # A title too long for its line wraps inside the merged cells, whose row has
    # room for two lines: nothing runs past the page.
    cell.alignment = Alignment(horizontal="center", vertical="center", wrap_text=True)
    ws.row_dimensions[row].height = 32


def boxes(ws, top, left, bottom, right):
    for r in range(top, bottom + 1):
        for c in range(left, right + 1):
            ws.cell(row=r, column=c).border = BOX


def headings(ws, row, first, texts):
    for i, text in enumerate(texts):
        cell = put(ws, row, first + i, text, bold=True)
        cell.border = BOX
        cell.alignment = Alignment(horizontal="center", wrap_text=True)


def widths(ws, values):
    for letter, width in values.items():
        ws.column_dimensions[letter].width = width


def resistance():
    wb, ws = sheet()
    title(ws, 2, 2, 8, "ПРОТОКОЛ поверки термопреобразователей сопротивления")
    headings(ws, 7, 2, ["Наименование", "Зав. №", "Диапазон, °C", "НСХ", "Класс допуска", "Длина, мм"])
    boxes(ws, 8, 2, 11, 7)
    put(ws, 13, 2, "Эталоны и средства поверки:", bold=True)
    put(ws, 17, 2, "Условия поверки:", bold=True)
    put(ws, 23, 2, "Внешний осмотр")
    put(ws, 24, 2, "Результат внешнего осмотра: соответствует")
    put(ws, 26, 2, "Результаты поверки", bold=True)
    headings(ws, 28, 2, ["Точка", "", "t эт, °C"])
    boxes(ws, 28, 2, 28, 8)
    for i, text in enumerate(["Температура, °C", "Сопротивление, Ом", "Отклонение, °C",
                              "Расширенная неопределённость, °C", "Допуск, °C"]):
        put(ws, 29 + i, 2, text)
    boxes(ws, 29, 2, 33, 8)
    put(ws, 35, 2, "Заключение:", bold=True)
    put(ws, 38, 5, VERIFIER)
    widths(ws, {"A": 3, "B": 34, "C": 12, "D": 14, "E": 14, "F": 14, "G": 14, "H": 14})
    page(ws)
    wb.save(os.path.join(HERE, "resistance.xlsx"))


def current():
    wb, ws = sheet()
    title(ws, 2, 2, 7, "ПРОТОКОЛ поверки преобразователей температуры с унифицированным выходным сигналом")
    headings(ws, 5, 2, ["Наименование", "Зав. №", "Выходной сигнал", "Класс точности", "Диапазон, °C",
                        "Длина, мм"])
    boxes(ws, 6, 2, 9, 7)
    put(ws, 11, 2, "Эталоны и средства поверки:", bold=True)
    put(ws, 15, 2, "Условия поверки:", bold=True)
    put(ws, 22, 2, "Результаты поверки", bold=True)
    put(ws, 23, 2, "t эт, °C")
    # The fourth row of a block holds the next point's reference temperature; the
    # last block (the pattern of further blocks) has no label there, since no point
    # may follow it: the writer labels every point's reference row.
    for k in range(6):
        for i, text in enumerate(["Выходной ток, мА", "Приведённая погрешность, %",
                                  "Допускаемая погрешность, %", "t эт, °C"]):
            if k < 5 or i < 3:
                put(ws, 24 + 4 * k + i, 2, text)
    boxes(ws, 23, 2, 47, 7)
    put(ws, 48, 2, "Заключение:", bold=True)
    put(ws, 55, 5, VERIFIER)
    widths(ws, {"A": 3, "B": 30, "C": 16, "D": 16, "E": 16, "F": 16, "G": 16})
    page(ws)
    wb.save(os.path.join(HERE, "current.xlsx"))


def thermocouple():
    wb, ws = sheet()
    title(ws, 2, 1, 12, "ПРОТОКОЛ поверки термоэлектрических преобразователей")
    put(ws, 6, 1, "Эталоны и средства поверки:", bold=True)
    headings(ws, 7, 1, ["Зав. №", "Тип", "Разряд", "Система №", "Наименование", "", "", "", "Калибратор"])
    boxes(ws, 7, 1, 9, 12)
    put(ws, 11, 1, "Поверяемые преобразователи:", bold=True)
    headings(ws, 12, 1, ["Тип", "Зав. №", "Класс", "", "Диапазон, °C", "", "", "", "", "Замечания"])
    # Rows for the six sensors a protocol takes.
    boxes(ws, 12, 1, 18, 12)
    put(ws, 19, 1, "Внешний осмотр", bold=True)
    put(ws, 20, 1, "Преобразователь")
    put(ws, 21, 1, "Результат")
    put(ws, 24, 1, "Электрическое сопротивление изоляции", bold=True)
    put(ws, 25, 1, "Преобразователь")
    put(ws, 26, 1, "R из, МОм")
    put(ws, 31, 1, "Результаты поверки", bold=True)
    headings(ws, 32, 1, ["Точка", "E ном, мВ", "E эт, мВ", "t эт, °C"])
    for i, text in enumerate(["Точка", "E изм, мВ", "t изм, °C", "ΔE, мВ", "Δt, °C", "Допуск, °C"]):
        put(ws, 33 + i, 1, text)
    boxes(ws, 32, 1, 38, 12)
    put(ws, 41, 1, "Заключение:", bold=True)
    # The verdicts of the six sensors a protocol takes, each over the rest of the width.
    for r in range(42, 48):
        ws.merge_cells(start_row=r, start_column=3, end_row=r, end_column=12)
    widths(ws, {"A": 18, "B": 14, "C": 14, "D": 14, "E": 10, "F": 10, "G": 10, "H": 10, "I": 10, "J": 10,
                "K": 10, "L": 10})
    page(ws)
    wb.save(os.path.join(HERE, "thermocouple.xlsx"))


def ktpr():
    wb, ws = sheet()
    title(ws, 2, 2, 8, "ПРОТОКОЛ поверки комплекта термопреобразователей сопротивления (КТПР)")
    headings(ws, 5, 2, ["Наименование", "Зав. №", "НСХ", "Класс допуска", "Диапазон, °C", "Длина, мм",
                        "Назначение"])
    boxes(ws, 6, 2, 7, 8)
    put(ws, 9, 2, "Эталоны и средства поверки:", bold=True)
    put(ws, 13, 2, "Условия поверки:", bold=True)
    put(ws, 20, 2, "Точка", bold=True)
    for i, text in enumerate(["t эт, °C", "R, Ом", "t эт, °C", "R, Ом"]):
        put(ws, 21 + i, 2, text)
    for i, text in enumerate(["R0, Ом", "R0 ном., Ом", "Допуск R0, Ом", "W100", "W100 ном.", "W100 мин."]):
        put(ws, 25 + i, 2, text)
    boxes(ws, 20, 2, 30, 6)
    boxes(ws, 32, 2, 35, 6)
    put(ws, 38, 2, "Заключение:", bold=True)
    put(ws, 44, 5, VERIFIER)
    widths(ws, {"A": 3, "B": 22, "C": 22, "D": 18, "E": 14, "F": 18, "G": 12, "H": 12})
    page(ws)
    wb.save(os.path.join(HERE, "ktpr.xlsx"))


if __name__ == "__main__":
    resistance()
    current()
    thermocouple()
    ktpr()
