"""Streams of unique random RUTs: iter_ruts and write_ruts.

Both draw exactly what ``rs_verify.generate(n, min, max, seed)`` draws, in the
same order, but never hold the whole list: only the set of the correlatives
drawn so far and one batch of rows.  ``write_ruts`` also formats the rows
natively and writes them in large blocks, so ten million rows cost little
more than the draws.  tallador.rut offers both as its own.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, BinaryIO

from tallador.core.impl.rs_text import generation as _native

__all__ = ["iter_ruts", "write_ruts"]

if TYPE_CHECKING:
    from collections.abc import Iterator

    from tallador.rut import Rut

    class RutStream(Iterator[Rut]):
        """The RUTs of one request to iter_ruts, drawn batch by batch."""

        def __next__(self) -> Rut: ...
        def write(self, file: BinaryIO | int, format: str = "plain", dotted: bool = False) -> int: ...

    def iter_ruts(n: int, min: int, max: int, seed: int | None = None) -> RutStream:
        """An iterator of the RUTs of rs_verify.generate(n, min, max, seed), in its order."""
        ...
else:
    # Native: the stream draws batch by batch and makes each Rut without a
    # Python frame.  Its doc string tells the rest.
    iter_ruts = _native.iter_ruts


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
    drawn, formatted and written natively, in blocks of whole lines, without
    the interpreter (a file object's write() is called with it); only the
    set of the numbers drawn so far and one block are held.  A write that
    fails raises OSError (ENOSPC on a full disk, BrokenPipeError on a closed
    pipe), and a signal whose handler raises (Ctrl-C) stops the writing at
    the end of a line.  Bad arguments raise before anything is written, as
    generate raises them; an unknown format raises ValueError.
    """
    return _native.iter_ruts(n, min, max, seed).write(file, format, dotted)
