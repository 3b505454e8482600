#!/usr/bin/env python3
"""Writes the same small ledger as a BIFF8 .xls (xlwt) and as an .xlsx
(openpyxl), for the tests that compare the readers of both formats.

usage: ledger_workbooks.py OUT.xls OUT.xlsx
Exit status 3 when xlwt or openpyxl is not installed.
"""
import datetime
import sys

try:
    import openpyxl
    import xlwt
except ImportError as exc:  # the test skips in this case
    print(f"missing module: {exc}", file=sys.stderr)
    sys.exit(3)

ROWS = 400
BLANK_ROW = 200  # a blank row inside the table
LONG_TEXT = "Conciliación " + "ñandú–" * 1500  # crosses several CONTINUE records

HEADER = ["Fecha", "Concepto", "Comprobante", "Debe", "Haber", "Hora", "Conciliado", "Total"]


def ledger_rows():
    start = datetime.datetime(2025, 9, 1)
    for i in range(ROWS):
        if i == BLANK_ROW:
            yield None
            continue
        if i == 7:
            concept = LONG_TEXT
        elif i % 7 == 0:
            concept = "Comisión mantenimiento"
        else:
            concept = f"Transferencia nº {i:04d} – Banco Nación"
        debe = round(i * 1234.56, 2) if i % 2 else 0
        if i == 5:
            debe = -98765.43
        if i == 9:
            debe = 1e15
        yield [
            start + datetime.timedelta(days=i),
            concept,
            f"{i:06d}",
            debe,
            i * 1000,
            datetime.time(10, 30, i % 60),
            i % 2 == 0,
        ]


def write_xls(path):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Mayor")
    date_style = xlwt.easyxf(num_format_str="DD/MM/YYYY")
    time_style = xlwt.easyxf(num_format_str="hh:mm:ss")
    for c, name in enumerate(HEADER):
        ws.write(0, c, name)
    for r, row in enumerate(ledger_rows(), start=1):
        if row is None:
            continue
        ws.write(r, 0, row[0], date_style)
        ws.write(r, 1, row[1])
        ws.write(r, 2, row[2])
        ws.write(r, 3, row[3])
        ws.write(r, 4, row[4])
        ws.write(r, 5, row[5], time_style)
        ws.write(r, 6, row[6])
        ws.write(r, 7, xlwt.Formula(f"D{r + 1}+E{r + 1}"))
    notes = wb.add_sheet("Notas")
    notes.write_merge(0, 0, 0, 2, "Extracto bancario")
    notes.write(1, 0, "Saldo")
    notes.write(1, 1, 1500.75)
    hidden = wb.add_sheet("Oculta")
    hidden.write(0, 0, "dato")
    hidden.visibility = 1
    wb.save(path)


def write_xlsx(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Mayor"
    ws.append(HEADER)
    for r, row in enumerate(ledger_rows(), start=2):
        if row is None:
            continue
        for c, value in enumerate(row, start=1):
            cell = ws.cell(row=r, column=c, value=value)
            if c == 1:
                cell.number_format = "DD/MM/YYYY"
            if c == 6:
                cell.number_format = "hh:mm:ss"
        ws.cell(row=r, column=8, value=f"=D{r}+E{r}")
    notes = wb.create_sheet("Notas")
    notes["A1"] = "Extracto bancario"
    notes.merge_cells("A1:C1")
    notes["A2"] = "Saldo"
    notes["B2"] = 1500.75
    hidden = wb.create_sheet("Oculta")
    hidden["A1"] = "dato"
    hidden.sheet_state = "hidden"
    wb.save(path)


if __name__ == "__main__":
    write_xls(sys.argv[1])
    write_xlsx(sys.argv[2])
