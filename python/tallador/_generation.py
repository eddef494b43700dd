"""Streams of unique random RUTs: iter_ruts and write_ruts.

Both draw exactly what ``rs_verify.generate(n, min, max, seed)`` draws, in the
same order, but never hold the whole list: only the set of the correlatives
drawn so far and one batch of rows.  ``write_ruts`` also formats the rows
natively and writes them in large blocks, so ten million rows cost little
more than the draws.  tallador.rut offers both as its own.
"""

from __future__ import annotations

from tallador.core.impl.rs_text import generation as _native
from tallador.core.impl.rs_text.generation import RutStream

TYPE_CHECKING = False  # not typing's, which a stream of RUTs does without
if TYPE_CHECKING:
    from os import PathLike
    from typing import BinaryIO

__all__ = ["RutStream", "iter_ruts", "write_ruts"]


def iter_ruts(n: int, min: int, max: int, seed: int | None = None) -> RutStream:
    """An iterator of the RUTs of ``rs_verify.generate(n, min, max, seed)``, in its order.

    Each item is a ``tallador.rut.Rut(number, verifier)``, whose ``str()``
    is its hyphen form, "12345678-5".  The stream draws
    natively, batch by batch, and holds only the set of the numbers drawn so
    far and one batch, however large n is.  It draws only RUTs that
    ``tallador.rut.validate`` accepts: an argument beyond its limit (n from 1,
    min from 1, max up to 999 999 999 and above min, n at most max - min + 1,
    seed from 0) raises a ValueError naming it, before anything is drawn.  ``.write(file, format, dotted,
    progress=None)`` writes the rest of the stream as write_ruts does (calling ``progress(rows, bytes)``
    after each block, when given); after a write that
    failed or was interrupted, the rows it did not write come first.  Unlike
    rs_verify.generate, which holds the interpreter throughout, a stream
    stops at Ctrl-C, and writing lets other threads run.

        >>> list(iter_ruts(3, 1_000_000, 25_000_000, seed=7))
        [Rut(number=5507222, verifier='1'), Rut(number=22053337, verifier='9'), Rut(number=12223556, verifier='4')]
    """
    # A Python function, so that it pickles by reference; the stream it
    # returns does the work.
    return _native.iter_ruts(n, min, max, seed)


def write_ruts(
    file: BinaryIO | int | str | bytes | PathLike[str] | PathLike[bytes],
    n: int,
    min: int,
    max: int,
    seed: int | None = None,
    format: str = "plain",
    dotted: bool = False,
) -> int:
    """Writes the RUTs of ``rs_verify.generate(n, min, max, seed)`` to a file; returns the rows written.

    `file` is a binary file object (anything with a write() that takes
    bytes, such as sys.stdout.buffer), an int file descriptor, or a path (a
    str, bytes or os.PathLike): its file is created, or truncated, with the
    mode 0o666 less the umask, as open(path, "wb") makes it, and closed
    before the call returns, however it ends; an error opening or writing
    it is an OSError that names it.  A text stream (sys.stdout) raises
    TypeError.  Each row is one line ending in "\\n", in the format:

        plain   12345678-5 (with dotted=True: 12.345.678-5)
        csv     a header line "rut,correlative,verifier", then 12345678-5,12345678,5
        jsonl   {"rut": "12345678-5", "correlative": 12345678, "verifier": "5"}

    dotted writes the "rut" column with dots in every format.  The rows are
    drawn, formatted and written natively, in blocks of whole lines, without
    the interpreter (a file object's write() is called with it); only the
    set of the numbers drawn so far and one block are held.  Arguments
    beyond their limits raise ValueError before anything is written, as
    iter_ruts says; so does an unknown format.

    A write that fails raises OSError with its errno (ENOSPC on a full disk,
    BrokenPipeError on a closed pipe), saying how many rows and bytes were
    written; a signal whose handler raises (Ctrl-C) stops it at once, also
    while the output blocks.  Either way the stream, ``iter_ruts(...)`` with
    its ``.write()``, then stands right after the last row that reached the
    file, so writing it again goes on from there, each row once.  No byte
    that the call did not write is removed: a part row is cut off again only
    where it was appended at the end of a regular file, a pipe only ever
    gets whole lines, and a part row left elsewhere (inside a file, on a
    socket or terminal, in a file object) is counted in the error.  A
    non-blocking descriptor is waited on rather than given up on.
    """
    return _native.iter_ruts(n, min, max, seed).write(file, format, dotted)
