"""Many RUTs or plates checked in one call: ``rut_is_valid_many`` and
``plate_is_valid_many``, which tallador.rut and tallador.plate offer as
``is_valid_many``.

The values are read where they lie, by the native module, without a Python
call per item:

- a list or tuple of str gives a list of bools;
- a NumPy array of strings (dtype ``U``, ``object`` or numpy 2's
  ``StringDType``) gives a NumPy bool array of the same shape (a ``U`` item
  is its text without trailing NULs, as NumPy itself reads it); a masked
  item of a ``numpy.ma`` array and a missing item of a ``StringDType``
  array (its ``na_object``, whatever that is) are False;
- an Arrow string array (``string``, ``large_string`` or ``string_view``;
  anything with ``__arrow_c_array__``) gives a ``pyarrow.BooleanArray``, and
  a chunked one (anything with ``__arrow_c_stream__``, such as a
  ``pyarrow.ChunkedArray``) a ``pyarrow.ChunkedArray`` of booleans, chunk for
  chunk.  A dictionary-encoded pyarrow array of strings is read as the
  strings it stands for;
- a pandas Series of strings (dtype ``object``, ``string``, ``string[pyarrow]``
  or a category of strings) gives a Series of bools with the same index;
  a missing value is False (see tallador._series).  A DataFrame is a
  TypeError: the column is for the caller to name.

An item that is not a str, an Arrow null and a str holding a lone surrogate
are not valid: the answer is False, never null, as ``is_valid`` answers for
one value.  The arrays' buffers are checked detached from the interpreter, so
other threads run meanwhile.  From 64 Ki values on, the work is shared among
threads of the call's own, as many as the keyword ``threads`` allows: None
(the default) for ``TALLADOR_NUM_THREADS``, else ``OMP_NUM_THREADS`` (its
first count in OpenMP's nested form, "2,3"), else four; 1 for the calling
thread alone; never more than the processors the process may use.  A
variable that is empty counts as unset; one that holds anything but a
decimal integer of at least 1 (blanks around it allowed) is warned of, one
RuntimeWarning per process and variable, by the first call that splits its
work, and the next source is used.  Neither NumPy, pyarrow nor pandas is
imported unless the caller hands over such an object.

Both functions are plain module functions, so they pickle by reference and
run on the workers of a process pool or a Dask cluster.
"""

from typing import Any, overload

from tallador._bulk import ANSWERS, Bulk, run
from tallador._numpy_texts import Readers
from tallador.core.impl.rs_text import batch as _native

__all__ = ["plate_is_valid_many", "rut_is_valid_many"]

# The list entry serves the object arrays too, read in place.
_RUT = Bulk(
    "is_valid_many",
    ANSWERS,
    _native.rut_list,
    Readers(_native.rut_list_into, _native.rut_numpy_strings, _native.rut_ucs4, _native.rut_list_into),
    _native.rut_arrow,
    _native.rut_arrow_stream,
)
_PLATE = Bulk(
    "is_valid_many",
    ANSWERS,
    _native.plate_list,
    Readers(_native.plate_list_into, _native.plate_numpy_strings, _native.plate_ucs4, _native.plate_list_into),
    _native.plate_arrow,
    _native.plate_arrow_stream,
)
# A list or tuple goes straight to its native entry, which checks `threads`
# itself: one call between the caller and the loop (a test of its exact type
# costs a third of isinstance's with a tuple of types; bench/README.md).
_rut_list = _native.rut_list
_plate_list = _native.plate_list


# The array kinds are typed as Any: neither NumPy nor pyarrow is needed to
# use, or to type-check, a program that passes lists.
@overload
def rut_is_valid_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[bool]: ...
@overload
def rut_is_valid_many(values: Any, *, threads: int | None = None) -> Any: ...


def rut_is_valid_many(values: Any, *, threads: int | None = None) -> Any:
    """Whether each value is a valid RUT, for many values at once.

    values: a list or tuple (gives a list of bools), a NumPy array of
    strings (gives a NumPy bool array of its shape), or an Arrow string array
    or chunked array (gives a pyarrow boolean array or chunked array), or a
    pandas Series of strings (gives a Series of bools with its index).  Each
    answer is what ``tallador.rut.is_valid`` gives for the one value; a
    non-str item, an Arrow null and a masked item of a NumPy masked array
    are False.

        >>> is_valid_many(["12.345.678-5", "12.345.678-4", None])
        [True, False, False]

    threads: the most threads the call uses, the calling one included
    (None: the automatic count; 1: no thread is started), never more than
    the processors the process may use.

    Raises TypeError for any other kind of collection, for an array whose
    items are not strings and for a ``threads`` that is not an int (or is a
    bool); ValueError for a ``threads`` below 1.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _rut_list(values, threads)
    return run(values, _RUT, threads)


@overload
def plate_is_valid_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[bool]: ...
@overload
def plate_is_valid_many(values: Any, *, threads: int | None = None) -> Any: ...


def plate_is_valid_many(values: Any, *, threads: int | None = None) -> Any:
    """Whether each value is a vehicle plate, for many values at once.

    values: a list or tuple (gives a list of bools), a NumPy array of
    strings (gives a NumPy bool array of its shape), or an Arrow string array
    or chunked array (gives a pyarrow boolean array or chunked array), or a
    pandas Series of strings (gives a Series of bools with its index).  Each
    answer is what ``tallador.plate.is_valid`` gives for the one value; a
    non-str item, an Arrow null and a masked item of a NumPy masked array
    are False.

        >>> is_valid_many(["BB-1234", "bcd12", "AB-123"])
        [True, True, False]

    threads: as for tallador.rut.is_valid_many.

    Raises TypeError for any other kind of collection, for an array whose
    items are not strings and for a ``threads`` that is not an int (or is a
    bool); ValueError for a ``threads`` below 1.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _plate_list(values, threads)
    return run(values, _PLATE, threads)


def _publish(function: Any, module: str) -> None:
    """Names `function` is_valid_many of `module`, where it is re-exported."""
    for attribute, value in (("__module__", module), ("__name__", "is_valid_many"), ("__qualname__", "is_valid_many")):
        setattr(function, attribute, value)


_publish(rut_is_valid_many, "tallador.rut")
_publish(plate_is_valid_many, "tallador.plate")
