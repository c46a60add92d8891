#!/usr/bin/python3
"""Dumps an .xls file as JSON, read by xlrd (an independent reader).

usage: xlrd_dump.py FILE [ROW,COL ...]

Prints {"warnings": the lines of xlrd's log that warn or complain, "sheets": [{"name", "nrows", "ncols",
"cells": [[row, col, type, value], ...], "widths": {col: width}}]}. Without
ROW,COL arguments every non-empty cell is listed; with them, only those cells
(of every sheet), to keep the output of very large files small.
"""
import io
import json
import sys

import xlrd

path = sys.argv[1]
picks = [tuple(int(x) for x in a.split(",")) for a in sys.argv[2:]]
log = io.StringIO()
book = xlrd.open_workbook(path, logfile=log, verbosity=1, formatting_info=True,
                          ragged_rows=True)
sheets = []
for sh in book.sheets():
    if picks:
        where = [(r, c) for (r, c) in picks if r < sh.nrows and c < sh.row_len(r)]
    else:
        where = [(r, c) for r in range(sh.nrows) for c in range(sh.row_len(r))]
    cells = []
    for r, c in where:
        cell = sh.cell(r, c)
        if cell.ctype != xlrd.XL_CELL_EMPTY:
            cells.append([r, c, cell.ctype, cell.value])
    widths = {str(col): info.width for col, info in sh.colinfo_map.items()}
    sheets.append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
                   "cells": cells, "widths": widths})
warnings = [line for line in log.getvalue().splitlines()
            if "***" in line or "WARNING" in line or "ERROR" in line]
json.dump({"warnings": warnings, "sheets": sheets}, sys.stdout, ensure_ascii=False)
