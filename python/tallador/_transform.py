"""Many RUTs or plates rewritten in one call: ``canonical_many``,
``format_many`` and ``compact_many``, which tallador.rut offers, and
``normalize_many``, which tallador.plate offers.

Each value becomes its form, or None where it has none, never an exception
in the middle of a column:

- ``canonical_many``: the canonical form of a valid RUT, its compact form
  without the number's leading zeros ("012.345.678-5" -> "123456785");
- ``format_many``: the dotted form of the canonical form ("12.345.678-5");
- ``compact_many``: python-stdnum's compact form of any str, None for
  anything that is not a str;
- ``normalize_many``: the normalised plate of a valid plate, what
  ``tallador.plate.validate`` returns ("bcd-12" -> "BCD012").

The values are read where they lie, as ``is_valid_many`` reads them, and the
forms come back in the same kind of collection:

- a list or tuple gives a list of str or None;
- a NumPy array of strings (dtype ``U``, ``object`` or ``StringDType``)
  gives a NumPy object array of its shape; a masked item, and a missing
  item of a ``StringDType`` array, is None;
- an Arrow string array (anything with ``__arrow_c_array__``) gives a
  ``pyarrow.StringArray`` made natively, null where None, and a chunked one
  (anything with ``__arrow_c_stream__``) a ``pyarrow.ChunkedArray``, chunk
  for chunk; a dictionary-encoded pyarrow array is read as its strings;
- a pandas Series gives a Series with the same index, of the input's dtype
  where that is a string dtype, otherwise of dtype object.

Arrow arrays are rewritten with the interpreter let go; from 64 Ki values
on, the work is shared among threads of the call's own, as many as the
keyword ``threads`` allows, as for ``is_valid_many``: None (the default) for
the automatic count, 1 for the calling thread alone.
Neither NumPy, pyarrow nor pandas is imported unless the caller hands over
such an object.
"""

import sys
from collections.abc import Callable
from typing import Any, NamedTuple, overload

from tallador import _series
from tallador._numpy_texts import Readers, read_texts, unmasked
from tallador.core.impl.rs_text import batch as _batch_native
from tallador.core.impl.rs_text import transform as _native

__all__ = ["plate_normalize_many", "rut_canonical_many", "rut_compact_many", "rut_format_many"]


class _Forms(NamedTuple):
    """The native entries of one rewriting, and the public name it goes by."""

    list: Callable[..., Any]
    arrays: Readers  # each returns the forms as a list
    arrow: Callable[..., Any]
    arrow_stream: Callable[..., Any]
    public: str


_CANONICAL = _Forms(_native.rut_canonical_list,
                    Readers(_native.rut_canonical_list, _native.rut_canonical_numpy_strings),
                    _native.rut_canonical_arrow, _native.rut_canonical_arrow_stream, "canonical_many")
_FORMAT = _Forms(_native.rut_format_list, Readers(_native.rut_format_list, _native.rut_format_numpy_strings),
                 _native.rut_format_arrow, _native.rut_format_arrow_stream, "format_many")
_COMPACT = _Forms(_native.rut_compact_list, Readers(_native.rut_compact_list, _native.rut_compact_numpy_strings),
                  _native.rut_compact_arrow, _native.rut_compact_arrow_stream, "compact_many")
_NORMALIZE = _Forms(_native.plate_normalize_list,
                    Readers(_native.plate_normalize_list, _native.plate_normalize_numpy_strings),
                    _native.plate_normalize_arrow, _native.plate_normalize_arrow_stream, "normalize_many")
# A list or tuple goes straight to its native entry, which checks `threads`
# itself: one call between the caller and the loop (a test of its exact type
# costs a third of isinstance's with a tuple of types; bench/README.md).
_canonical_list = _native.rut_canonical_list
_format_list = _native.rut_format_list
_compact_list = _native.rut_compact_list
_normalize_list = _native.plate_normalize_list
_check_threads = _batch_native.check_threads


# The array kinds are typed as Any: neither NumPy, pyarrow nor pandas is
# needed to use, or to type-check, a program that passes lists.
@overload
def rut_canonical_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[str | None]: ...
@overload
def rut_canonical_many(values: Any, *, threads: int | None = None) -> Any: ...


def rut_canonical_many(values: Any, *, threads: int | None = None) -> Any:
    """The canonical form of each valid RUT, None for anything else.

        >>> canonical_many(["12.345.678-5", "012.345.678-5", "12.345.678-4", None])
        ['123456785', '123456785', None, None]

    values: a list or tuple, a NumPy array of strings, an Arrow string array
    or chunked array, or a pandas Series; the forms come back in the same
    kind of collection.  Raises TypeError for any other.

    threads: the most threads the call uses, the calling one included
    (None: the automatic count; 1: no thread is started), never more than
    the processors the process may use; TypeError for a non-int, ValueError
    below 1.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _canonical_list(values, threads)
    return _forms_many(values, _CANONICAL, threads)


@overload
def rut_format_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[str | None]: ...
@overload
def rut_format_many(values: Any, *, threads: int | None = None) -> Any: ...


def rut_format_many(values: Any, *, threads: int | None = None) -> Any:
    """The dotted form of the canonical form of each valid RUT, None for anything else.

        >>> format_many(["123456785", "0720410", "6-k", "1-1"])
        ['12.345.678-5', '72.041-0', '6-K', None]

    values, threads: as for canonical_many.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _format_list(values, threads)
    return _forms_many(values, _FORMAT, threads)


@overload
def rut_compact_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[str | None]: ...
@overload
def rut_compact_many(values: Any, *, threads: int | None = None) -> Any: ...


def rut_compact_many(values: Any, *, threads: int | None = None) -> Any:
    """The compact form of each str, as ``compact`` gives it; None for anything that is not a str.

        >>> compact_many(["12.345.678-k", float("nan"), "x-1"])
        ['12345678K', None, 'X1']

    values, threads: as for canonical_many.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _compact_list(values, threads)
    return _forms_many(values, _COMPACT, threads)


@overload
def plate_normalize_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[str | None]: ...
@overload
def plate_normalize_many(values: Any, *, threads: int | None = None) -> Any: ...


def plate_normalize_many(values: Any, *, threads: int | None = None) -> Any:
    """The normalised plate of each valid plate (what ``validate`` returns), None for anything else.

        >>> normalize_many(["bcd-12", "BB·1234", "AB-123"])
        ['BCD012', 'BB1234', None]

    values: a list or tuple, a NumPy array of strings, an Arrow string array
    or chunked array, or a pandas Series; the forms come back in the same
    kind of collection.  Raises TypeError for any other.

    threads: the most threads the call uses, the calling one included
    (None: the automatic count; 1: no thread is started), never more than
    the processors the process may use; TypeError for a non-int, ValueError
    below 1.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _normalize_list(values, threads)
    return _forms_many(values, _NORMALIZE, threads)


def _forms_many(values: Any, forms: _Forms, threads: int | None) -> Any:
    # Some values reach no native entry (an empty chunked array), which
    # would check `threads`: it is checked here first.
    if threads is not None:
        _check_threads(threads)
    if isinstance(values, (list, tuple)):  # a subclass of either
        return forms.list(values, threads)
    if _series.is_pandas(values):
        return _series.series_forms(values, lambda column: _forms_many(column, forms, threads), forms.public)
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(values, numpy.ndarray):
        return _numpy_forms(values, forms, numpy, threads)
    loaded_arrow = sys.modules.get("pyarrow")
    if loaded_arrow is not None and isinstance(values, (loaded_arrow.Array, loaded_arrow.ChunkedArray)):
        if loaded_arrow.types.is_dictionary(values.type):
            return _dictionary_forms(values, forms, loaded_arrow, threads)
    kind = type(values)
    if getattr(kind, "__arrow_c_array__", None) is not None:
        import pyarrow  # type: ignore[import-untyped]

        return pyarrow.array(_Capsules(*forms.arrow(*values.__arrow_c_array__(), threads)))
    if getattr(kind, "__arrow_c_stream__", None) is not None:
        import pyarrow

        stream = values.__arrow_c_stream__()
        chunks = [pyarrow.array(_Capsules(*chunk)) for chunk in forms.arrow_stream(stream, threads)]
        # A chunk whose texts pass 2 GiB comes back as large_string; the others follow it.
        large = any(chunk.type == pyarrow.large_string() for chunk in chunks)
        text_type = pyarrow.large_string() if large else pyarrow.string()
        return pyarrow.chunked_array([chunk.cast(text_type) for chunk in chunks], type=text_type)
    raise TypeError(
        f"{forms.public}() takes a list or tuple, a NumPy array of strings, an Arrow string array "
        f"or a pandas Series, not {kind.__qualname__!r}"
    )


def _numpy_forms(values: Any, forms: _Forms, numpy: Any, threads: int | None) -> Any:
    values, mask = unmasked(values)
    texts = read_texts(values, numpy, forms.public, forms.arrays, threads)
    result = numpy.empty(values.size, dtype=object)
    result[:] = texts
    if mask is not None:
        result[mask.ravel()] = None
    return result.reshape(values.shape)


def _dictionary_forms(values: Any, forms: _Forms, pyarrow: Any, threads: int | None) -> Any:
    # Each distinct text is rewritten once; its form is then taken for every
    # index that points at it, and a null index is null.
    if isinstance(values, pyarrow.ChunkedArray):
        chunks = [_dictionary_forms(chunk, forms, pyarrow, threads) for chunk in values.chunks]
        return pyarrow.chunked_array(chunks, type=pyarrow.string())
    import pyarrow.compute as compute  # type: ignore[import-untyped]

    return compute.take(_forms_many(values.dictionary, forms, threads), values.indices)


class _Capsules:
    """The two capsules of a new Arrow array, handed to pyarrow.array once."""

    def __init__(self, schema: Any, array: Any) -> None:
        self._capsules = (schema, array)

    def __arrow_c_array__(self, requested_schema: Any = None) -> tuple[Any, Any]:
        return self._capsules


def _publish(function: Any, module: str, name: str) -> None:
    """Names `function` `name` of `module`, where it is re-exported."""
    for attribute, value in (("__module__", module), ("__name__", name), ("__qualname__", name)):
        setattr(function, attribute, value)


_publish(rut_canonical_many, "tallador.rut", "canonical_many")
_publish(rut_format_many, "tallador.rut", "format_many")
_publish(rut_compact_many, "tallador.rut", "compact_many")
_publish(plate_normalize_many, "tallador.plate", "normalize_many")
