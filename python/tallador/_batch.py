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
(the default) for ``TALLADOR_NUM_THREADS``, else ``OMP_NUM_THREADS``, else
four; 1 for the calling thread alone; never more than the processors the
process may use.  Neither NumPy, pyarrow nor pandas is imported unless the
caller hands over such an object.

Both functions are plain module functions, so they pickle by reference and
run on the workers of a process pool or a Dask cluster.
"""

import sys
from collections.abc import Callable
from typing import Any, NamedTuple, overload

from tallador import _series
from tallador._numpy_texts import Readers, read_texts, unmasked
from tallador.core.impl.rs_text import batch as _native

__all__ = ["plate_is_valid_many", "rut_is_valid_many"]


class _Checks(NamedTuple):
    """The native entries of one kind of value."""

    list: Callable[..., Any]
    arrow: Callable[..., Any]
    arrow_stream: Callable[..., Any]
    arrays: Readers  # each writes into the answer array it is given


# The list entry serves the object arrays too, read in place.
_RUT = _Checks(_native.rut_list, _native.rut_arrow, _native.rut_arrow_stream,
               Readers(_native.rut_list_into, _native.rut_numpy_strings, _native.rut_ucs4, _native.rut_list_into))
_PLATE = _Checks(_native.plate_list, _native.plate_arrow, _native.plate_arrow_stream,
                 Readers(_native.plate_list_into, _native.plate_numpy_strings, _native.plate_ucs4,
                         _native.plate_list_into))
# A list or tuple goes straight to its native entry, which checks `threads`
# itself: one call between the caller and the loop (a test of its exact type
# costs a third of isinstance's with a tuple of types; bench/README.md).
_rut_list = _native.rut_list
_plate_list = _native.plate_list
_check_threads = _native.check_threads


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
    items are not strings and for a ``threads`` that is not an int;
    ValueError for a ``threads`` below 1.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _rut_list(values, threads)
    return _is_valid_many(values, _RUT, threads)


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
    items are not strings and for a ``threads`` that is not an int;
    ValueError for a ``threads`` below 1.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _plate_list(values, threads)
    return _is_valid_many(values, _PLATE, threads)


def _is_valid_many(values: Any, checks: _Checks, threads: int | None) -> Any:
    # Some values reach no native entry (an empty chunked array), which
    # would check `threads`: it is checked here first.
    if threads is not None:
        _check_threads(threads)
    if isinstance(values, (list, tuple)):  # a subclass of either
        return checks.list(values, threads)
    if _series.is_pandas(values):
        return _series.series_answers(values, lambda column: _is_valid_many(column, checks, threads), "is_valid_many")
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(values, numpy.ndarray):
        return _numpy_answers(values, checks, numpy, threads)
    loaded_arrow = sys.modules.get("pyarrow")
    if loaded_arrow is not None and isinstance(values, (loaded_arrow.Array, loaded_arrow.ChunkedArray)):
        if loaded_arrow.types.is_dictionary(values.type):
            return _dictionary_answers(values, checks, loaded_arrow, threads)
    kind = type(values)
    if getattr(kind, "__arrow_c_array__", None) is not None:
        bits, length = checks.arrow(*values.__arrow_c_array__(), threads)
        return _boolean_array(bits, length)
    if getattr(kind, "__arrow_c_stream__", None) is not None:
        chunks = checks.arrow_stream(values.__arrow_c_stream__(), threads)
        import pyarrow  # type: ignore[import-untyped]

        return pyarrow.chunked_array([_boolean_array(*chunk) for chunk in chunks], type=pyarrow.bool_())
    raise TypeError(
        "is_valid_many() takes a list or tuple, a NumPy array of strings, an Arrow string array "
        f"or a pandas Series, not {kind.__qualname__!r}"
    )


def _numpy_answers(values: Any, checks: _Checks, numpy: Any, threads: int | None) -> Any:
    values, mask = unmasked(values)
    answers = numpy.empty(values.shape, dtype=numpy.bool_)
    read_texts(values, numpy, "is_valid_many", checks.arrays, answers, threads)
    if mask is not None:
        answers[mask] = False
    return answers


def _dictionary_answers(values: Any, checks: _Checks, pyarrow: Any, threads: int | None) -> Any:
    # Each distinct text is checked once; its answer is then taken for
    # every index that points at it, and a null index is False.
    if isinstance(values, pyarrow.ChunkedArray):
        chunks = [_dictionary_answers(chunk, checks, pyarrow, threads) for chunk in values.chunks]
        return pyarrow.chunked_array(chunks, type=pyarrow.bool_())
    import pyarrow.compute as compute  # type: ignore[import-untyped]

    answers = _is_valid_many(values.dictionary, checks, threads)
    return compute.fill_null(compute.take(answers, values.indices), False)


def _boolean_array(bits: bytearray, length: int) -> Any:
    import pyarrow

    return pyarrow.Array.from_buffers(pyarrow.bool_(), length, [None, pyarrow.py_buffer(bits)], null_count=0)


def _publish(function: Any, module: str) -> None:
    """Names `function` is_valid_many of `module`, where it is re-exported."""
    for attribute, value in (("__module__", module), ("__name__", "is_valid_many"),
                             ("__qualname__", "is_valid_many")):
        setattr(function, attribute, value)


_publish(rut_is_valid_many, "tallador.rut")
_publish(plate_is_valid_many, "tallador.plate")
