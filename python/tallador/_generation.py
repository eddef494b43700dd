"""Streams of unique random RUTs: iter_ruts and write_ruts.

Both draw exactly what ``rs_verify.generate(n, min, max, seed)`` draws, in the
same order, but never hold the whole list: only the set of the correlatives
drawn so far and one batch of rows.  ``write_ruts`` also formats the rows
natively and writes them in large blocks, so ten million rows cost little
more than the draws.  tallador.rut offers both as its own.
"""

from __future__ import annotations

import os
from collections.abc import Iterator
from typing import TYPE_CHECKING, BinaryIO

from tallador.core.impl.rs_tallador import rs_verify

if TYPE_CHECKING:
    from tallador.rut import Rut

__all__ = ["iter_ruts", "write_ruts"]

FORMATS = ("plain", "csv", "jsonl")


def iter_ruts(n: int, min: int, max: int, seed: int | None = None) -> Iterator[Rut]:
    """The RUTs of ``rs_verify.generate(n, min, max, seed)``, one at a time, as Rut values.

    Yields Rut(number, verifier) for n distinct correlatives drawn uniformly
    from min to max (both included), in the order in which generate lists
    them; with the same seed, the same RUTs.  Only the set of the numbers
    drawn so far and one batch are held, so n may exceed what a list could
    hold.  Bad arguments raise at the call, as generate raises them
    (rs_verify.InvalidInput, InvalidRange, InsufficientRange, TypeError,
    OverflowError).  Without a seed, each batch comes from the generator of
    the thread that asks for it.
    """
    from tallador.rut import Rut

    drawn = rs_verify.generate(n, min, max, seed)
    return (Rut(item["correlative"], item["verifier"]) for item in drawn)


def write_ruts(file: BinaryIO | int, n: int, min: int, max: int, seed: int | None = None,
               format: str = "plain", dotted: bool = False) -> int:
    """Writes the RUTs of ``rs_verify.generate(n, min, max, seed)`` to a file; returns the rows written.

    `file` is a binary file object (anything with a write() that takes
    bytes, such as sys.stdout.buffer) or an int file descriptor.  Each row
    is one line ending in "\\n", in the format:

        plain   12345678-5 (with dotted=True: 12.345.678-5)
        csv     a header line "rut,correlative,verifier", then 12345678-5,12345678,5
        jsonl   {"rut": "12345678-5", "correlative": 12345678, "verifier": "5"}

    dotted writes the "rut" column with dots in every format.  The rows are
    written in large blocks of whole lines; a write that fails raises
    OSError (for example ENOSPC on a full disk, EPIPE on a closed pipe), and
    a signal that raises (Ctrl-C) stops the writing between lines.  Bad
    arguments raise before anything is written, as generate raises them;
    an unknown format raises ValueError.
    """
    from tallador.rut import format_rut

    if format not in FORMATS:
        raise ValueError(f"format must be one of 'plain', 'csv' or 'jsonl', not {format!r}")
    drawn = rs_verify.generate(n, min, max, seed)
    lines = []
    if format == "csv":
        lines.append("rut,correlative,verifier\n")
    for item in drawn:
        number, verifier = item["correlative"], item["verifier"]
        rut = format_rut(number, verifier, dotted=dotted)
        if format == "csv":
            lines.append(f"{rut},{number},{verifier}\n")
        elif format == "jsonl":
            lines.append(f'{{"rut": "{rut}", "correlative": {number}, "verifier": "{verifier}"}}\n')
        else:
            lines.append(f"{rut}\n")
    data = "".join(lines).encode("ascii")
    if isinstance(file, int):
        view = memoryview(data)
        while view:
            view = view[os.write(file, view):]
    else:
        file.write(data)
    return len(drawn)
