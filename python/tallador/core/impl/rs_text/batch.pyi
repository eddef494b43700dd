"""The native loops of tallador.rut.is_valid_many and tallador.plate.is_valid_many.

An out buffer is taken before any item is read: the answers are those of
the items as they are once it is had.  An Arrow capsule's struct is taken
out of it, as the interface has a consumer do, so a capsule is read once.
An Arrow array whose counts do not fit (a negative length, offsets that
could not lie in memory) or that lacks a buffer is a ValueError naming it;
a failing stream an OSError.

Each takes, last, ``threads``: the most threads the call uses, the calling
one included (None: the automatic count, TALLADOR_NUM_THREADS, else
OMP_NUM_THREADS, else four), never more than the processors the process
may use; an int below 1 is a ValueError, anything else but None a
TypeError, as check_threads raises them.
"""

from collections.abc import Buffer
from typing import Any, Literal

def rut_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[bool]:
    """Whether each item is a valid RUT, as a list of bools."""

def rut_list_into(values: list[object] | tuple[object, ...] | Buffer, out: Buffer, threads: int | None = None) -> None:
    """Whether each item (of a list, a tuple or a buffer of objects) is a valid RUT,
    as bytes 0 or 1 written into out."""

def rut_ucs4(values: Buffer, out: Buffer, threads: int | None = None) -> None:
    """Whether each UCS-4 item of values is a valid RUT, as bytes 0 or 1 written into out."""

def rut_numpy_strings(values: Any, out: Buffer, threads: int | None = None) -> Literal[True] | None:
    """Whether each item of a NumPy StringDType array is a valid RUT, as bytes 0 or 1 written into out in C order;
    None, with nothing written, where the NumPy loaded offers no string functions of the ABI known."""

def rut_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[bytearray, int]:
    """Whether each item of an Arrow string array (its two capsules) is a valid RUT: a bitmap and its length."""

def rut_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[bytearray, int]]:
    """Whether each item of each array of an Arrow stream is a valid RUT: a bitmap and length an array."""

def plate_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[bool]:
    """Whether each item is a plate, as a list of bools."""

def plate_list_into(
    values: list[object] | tuple[object, ...] | Buffer, out: Buffer, threads: int | None = None
) -> None:
    """Whether each item (of a list, a tuple or a buffer of objects) is a plate, as bytes 0 or 1 written into out."""

def plate_ucs4(values: Buffer, out: Buffer, threads: int | None = None) -> None:
    """Whether each UCS-4 item of values is a plate, as bytes 0 or 1 written into out."""

def plate_numpy_strings(values: Any, out: Buffer, threads: int | None = None) -> Literal[True] | None:
    """Whether each item of a NumPy StringDType array is a plate, as bytes 0 or 1 written into out in C order;
    None, with nothing written, where the NumPy loaded offers no string functions of the ABI known."""

def plate_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[bytearray, int]:
    """Whether each item of an Arrow string array (its two capsules) is a plate: a bitmap and its length."""

def plate_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[bytearray, int]]:
    """Whether each item of each array of an Arrow stream is a plate: a bitmap and length an array."""

def check_threads(threads: int | None) -> None:
    """None if threads is a thread count that the batch functions take; else their ValueError or TypeError."""
