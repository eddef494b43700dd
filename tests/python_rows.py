"""The oracle of the streamed rows: generate's list formatted in Python, as
the command line once formatted it, for the tests and bench/stream.py."""

import csv
import io
import json

from tallador.rut import format_rut


def python_rows(drawn, form, dotted):
    """The bytes of generate's list `drawn` in the format `form` (plain, csv,
    jsonl), each RUT dotted or not."""
    out = io.StringIO()
    rows = [{"rut": format_rut(item["correlative"], item["verifier"], dotted=dotted), **item} for item in drawn]
    if form == "csv":
        writer = csv.DictWriter(out, fieldnames=["rut", "correlative", "verifier"], lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
    elif form == "jsonl":
        out.writelines(json.dumps(row, ensure_ascii=False) + "\n" for row in rows)
    else:
        out.writelines(row["rut"] + "\n" for row in rows)
    return out.getvalue().encode()
