"""NumPy arrays read by the bulk functions: the path each dtype kind takes
to the native loops, shared by is_valid_many, the rewritings and the
functions of numbers.

- ``U`` (fixed-width UCS-4) is read as it lies where the call has a UCS-4
  reader; the array is first laid out aligned, C-contiguous and in the
  machine's byte order, which the native loop reads;
- ``T`` (numpy 2's ``StringDType``) is unpacked natively by NumPy's own
  string functions, where NumPy offers them;
- ``O`` (objects) of a plain C-contiguous array is read in place, its
  pointers each object as a list's, where the call has such a reader (a
  rewriting's puts each form in the result's object array as it is made);
- anything else of those kinds (``U0`` items, which hold nothing, a
  ``StringDType`` where NumPy offers no string functions the module knows,
  a strided or subclassed object array) is read as the list of its items;
- of a call over numbers, ``i`` and ``u`` (integers of any width) are cast
  to C-contiguous int64 (a uint64 above its range wraps to a negative
  number, no RUT's either) and read as that buffer, ``O`` as the list of
  its items, any other kind is a TypeError.

NumPy is never imported here: a caller has an array in hand, so it is in
``sys.modules``.
"""

import sys
from collections.abc import Callable
from typing import Any, NamedTuple


class Readers(NamedTuple):
    """The native entries of one bulk call over an array; None: that kind is read as a list."""

    listed: Callable[..., Any]
    strings: Callable[..., Any]  # None back: NumPy lacks the functions it needs
    ucs4: Callable[..., Any] | None = None
    objects: Callable[..., Any] | None = None
    integers: Callable[..., Any] | None = None  # set: the call reads numbers, not strings


def unmasked(values: Any) -> tuple[Any, Any]:
    """The data of `values` and its mask array, or `values` and None if it is not a masked array."""
    masked = sys.modules.get("numpy.ma")  # loaded wherever a masked array exists
    if masked is not None and isinstance(values, masked.MaskedArray):
        return masked.getdata(values), masked.getmaskarray(values)
    return values, None


def objects_reader(values: Any, numpy: Any, readers: Readers) -> Callable[..., Any] | None:
    """``readers.objects`` where `values` is an object array that it reads in place, else None."""
    if values.dtype.kind == "O" and type(values) is numpy.ndarray and values.flags.c_contiguous:
        return readers.objects
    return None


def read_texts(values: Any, numpy: Any, function: str, readers: Readers, *extra: Any) -> Any:
    """What the reader of `values`' path returns, called with the array (or its items) and `extra`.

    Raises TypeError, naming `function`, for an array whose items are not strings
    (or, for a call over numbers, not integers).
    """
    dtype = values.dtype
    kind = dtype.kind
    if readers.integers is not None:
        return _read_integers(values, numpy, function, readers.integers, readers.listed, *extra)
    if kind == "U" and dtype.itemsize != 0 and readers.ucs4 is not None:
        # numpy.require costs microseconds even when it copies nothing.
        flags = values.flags
        if not (dtype.isnative and flags.c_contiguous and flags.aligned):
            values = numpy.require(values, dtype=dtype.newbyteorder("="), requirements=("C", "A"))
        return readers.ucs4(values, *extra)
    if kind == "T":
        answer = readers.strings(values, *extra)
        if answer is not None:
            return answer
    elif (objects := objects_reader(values, numpy, readers)) is not None:
        return objects(values, *extra)
    elif kind not in "UO":
        raise TypeError(f"{function}() takes a NumPy array of strings, not one of dtype {str(values.dtype)!r}")
    return readers.listed(values.ravel().tolist(), *extra)


def _read_integers(
    values: Any, numpy: Any, function: str, integers: Callable[..., Any], listed: Callable[..., Any], *extra: Any
) -> Any:
    kind = values.dtype.kind
    if kind in "iu":
        return integers(numpy.ascontiguousarray(values.astype(numpy.int64, copy=False)), *extra)
    if kind == "O":
        return listed(values.ravel().tolist(), *extra)
    raise TypeError(f"{function}() takes a NumPy array of integers, not one of dtype {str(values.dtype)!r}")
