"""RUTs as numbers and verifiers, many at once: ``calc_check_digit_many``,
``join_many`` and ``split_many``, which tallador.rut offers, and the number
of each RUT and the numeric form of each plate, which the pandas accessors
offer.

- ``calc_check_digit_many(numbers)``: the verifier of each number that is a
  RUT's (1 to 999 999 999), None for any other and for a missing one: the
  numbers of RUTs alone, so that ``join_many(numbers,
  calc_check_digit_many(numbers))`` is the canonical form of every one.
  The numbers are integers: Python ints (None for a missing one) in a list
  or tuple, a NumPy integer array, an Arrow integer array, a pandas Series
  of integers (``int64``, ``Int64``, ``int64[pyarrow]``, ...); an item or
  a column of anything else (a float, a str) is a TypeError;
- ``join_many(numbers, verifiers)``: the canonical form of each pair that
  is a valid RUT, the verifier read as ``rs_verify.validate_rut`` reads it
  (blanks around it trimmed, "k" for "K"), None for any other pair; the two
  columns are of the same kind and length (a ValueError where they differ;
  two Series also of the same index);
- ``split_many(values)``: the pair (numbers, verifiers) of the canonical
  form of each valid RUT, each None for an invalid value;
- ``rut_number_many``, ``plate_numeric_many``: the number of each valid RUT
  (of its canonical form), the numeric form of each valid plate (what
  ``tallador.plate.numeric`` gives).

Each result is of the input's kind: a list; a NumPy object array of the
input's shape; a pyarrow array (int64 for numbers, string for texts, a
chunked array for a chunked one); a pandas Series with the input's index,
numbers of dtype ``Int64`` (``int64[pyarrow]`` for an input backed by Arrow).
"""

import sys
from typing import Any, overload

from tallador import _series
from tallador._bulk import NUMBERS, TEXTS, Bulk, arrow_array, run
from tallador._numpy_texts import Readers, unmasked
from tallador.core.impl.rs_text import batch as _batch_native, transform as _native

__all__ = ["plate_numeric_many", "rut_calc_check_digit_many", "rut_join_many", "rut_number_many", "rut_split_many"]


def _over_texts(public: str, name: str, shape: Any) -> Bulk:
    """The bulk call over texts of the native entries `name` (rut_number, ...), which goes by `public`."""
    entry = getattr(_native, f"{name}_list")
    return Bulk(
        public,
        shape,
        entry,
        Readers(entry, getattr(_native, f"{name}_numpy_strings")),
        getattr(_native, f"{name}_arrow"),
        getattr(_native, f"{name}_arrow_stream"),
    )


_NUMBER = _over_texts("number", "rut_number", NUMBERS)
_PLATE_NUMERIC = _over_texts("numeric", "plate_numeric", NUMBERS)
_SPLIT_NUMBERS = _over_texts("split_many", "rut_number", NUMBERS)
_SPLIT_VERIFIERS = _over_texts("split_many", "rut_verifier", TEXTS)
# A call over numbers: its readers of arrays take integers (the list entry
# stands for the strings one, never called).
_check_digit_list = _native.rut_check_digit_list
_CHECK_DIGIT = Bulk(
    "calc_check_digit_many",
    TEXTS,
    _check_digit_list,
    Readers(_check_digit_list, _check_digit_list, integers=_native.rut_check_digit_int64),
    _native.rut_check_digit_arrow,
    _native.rut_check_digit_arrow_stream,
    _series.number_column,
)


def rut_number_many(values: Any, *, threads: int | None = None) -> Any:
    """The number of each valid RUT (of its canonical form), None for anything else."""
    return run(values, _NUMBER, threads)


def plate_numeric_many(values: Any, *, threads: int | None = None) -> Any:
    """The numeric form of each valid plate (what ``numeric`` gives), None for anything else."""
    return run(values, _PLATE_NUMERIC, threads)


# The array kinds are typed as Any: neither NumPy, pyarrow nor pandas is
# needed to use, or to type-check, a program that passes lists.
@overload
def rut_split_many(
    values: list[Any] | tuple[Any, ...], *, threads: int | None = None
) -> tuple[list[int | None], list[str | None]]: ...
@overload
def rut_split_many(values: Any, *, threads: int | None = None) -> tuple[Any, Any]: ...


def rut_split_many(values: Any, *, threads: int | None = None) -> tuple[Any, Any]:
    """The number and the verifier of each valid RUT, of its canonical form; None for anything else.

        >>> numbers, verifiers = split_many(["12.345.678-5", "0720410", "6-k", "1-1"])
        >>> numbers, verifiers
        ([12345678, 72041, 6, None], ['5', '0', 'K', None])

    values, threads: as for canonical_many; each of the two comes back in
    the values' kind (for a Series, two Series with its index).
    """
    return run(values, _SPLIT_NUMBERS, threads), run(values, _SPLIT_VERIFIERS, threads)


@overload
def rut_calc_check_digit_many(
    numbers: list[int | None] | tuple[int | None, ...], *, threads: int | None = None
) -> list[str | None]: ...
@overload
def rut_calc_check_digit_many(numbers: Any, *, threads: int | None = None) -> Any: ...


def rut_calc_check_digit_many(numbers: Any, *, threads: int | None = None) -> Any:
    """The verifier of each number that is a RUT's (1 to 999 999 999), None for any other.

        >>> calc_check_digit_many([12345678, 72041, 6, 0, None])
        ['5', '0', 'K', None, None]

    numbers: a list or tuple of ints (None for a missing one), a NumPy
    integer array, an Arrow integer array or chunked array, or a pandas
    Series of integers; the verifiers come back in the same kind.  Raises
    TypeError for any other kind, for an item that is neither an int nor
    None, and for an array or Series of floats or strings.

    threads: as for canonical_many.
    """
    if type(numbers) is list or type(numbers) is tuple:
        return _check_digit_list(numbers, threads)
    return run(numbers, _CHECK_DIGIT, threads)


@overload
def rut_join_many(
    numbers: list[int | None] | tuple[int | None, ...],
    verifiers: list[Any] | tuple[Any, ...],
    *,
    threads: int | None = None,
) -> list[str | None]: ...
@overload
def rut_join_many(numbers: Any, verifiers: Any, *, threads: int | None = None) -> Any: ...


def rut_join_many(numbers: Any, verifiers: Any, *, threads: int | None = None) -> Any:
    """The canonical form of each (number, verifier) that is a valid RUT, None for any other pair.

        >>> join_many([12345678, 12345678, 6, None], ["5", "4", " k", "1"])
        ['123456785', None, '6K', None]

    numbers: as for calc_check_digit_many.  verifiers: strings, of the same
    kind as the numbers (a list or tuple, a NumPy array, an Arrow array, a
    pandas Series) and as many; a verifier is read as ``rs_verify.validate_rut``
    reads it, blanks around it trimmed and "k" for "K".  Raises TypeError
    for columns of other kinds or of two kinds, ValueError for columns of
    different lengths (two Series: of different indexes).

    threads: as for canonical_many.
    """
    if threads is not None:
        _batch_native.check_threads(threads)
    both = (numbers, verifiers)
    if all(isinstance(column, (list, tuple)) for column in both):
        return _native.rut_join_list(numbers, verifiers, threads)
    if all(_series.is_pandas(column) for column in both):
        return _join_series(numbers, verifiers, threads)
    numpy = sys.modules.get("numpy")
    if numpy is not None and all(isinstance(column, numpy.ndarray) for column in both):
        return _join_numpy(numbers, verifiers, numpy, threads)
    if all(_is_arrow(column) for column in both):
        return _join_arrow(numbers, verifiers, threads)
    raise TypeError(
        "join_many() takes two columns of one kind (lists or tuples, NumPy arrays, Arrow arrays or pandas "
        f"Series), not {type(numbers).__qualname__!r} and {type(verifiers).__qualname__!r}"
    )


# ---- the kinds of join_many ---------------------------------------------------


def _join_numpy(numbers: Any, verifiers: Any, numpy: Any, threads: int | None) -> Any:
    if numbers.shape != verifiers.shape:
        raise ValueError(f"the numbers and the verifiers differ in shape: {numbers.shape} and {verifiers.shape}")
    numbers, missing = unmasked(numbers)
    verifiers, missing_verifiers = unmasked(verifiers)
    kind = numbers.dtype.kind
    if kind in "iu":
        column = numpy.ascontiguousarray(numbers.astype(numpy.int64, copy=False))
    elif kind == "O":
        column = numbers.ravel().tolist()
    else:
        raise TypeError(f"join_many() takes a NumPy array of integers, not one of dtype {str(numbers.dtype)!r}")
    if verifiers.dtype.kind not in "UOT":
        raise TypeError(f"join_many() takes a NumPy array of strings, not one of dtype {str(verifiers.dtype)!r}")
    result = numpy.empty(numbers.size, dtype=object)
    _native.objects_into(_native.rut_join_list(column, verifiers.ravel().tolist(), threads), result)
    for mask in (missing, missing_verifiers):
        if mask is not None:
            result[mask.ravel()] = None
    return result.reshape(numbers.shape)


def _is_arrow(values: Any) -> bool:
    kind = type(values)
    return getattr(kind, "__arrow_c_array__", None) is not None or getattr(kind, "__arrow_c_stream__", None) is not None


def _join_arrow(numbers: Any, verifiers: Any, threads: int | None) -> Any:
    import pyarrow

    numbers, verifiers = _decoded(numbers, pyarrow), _decoded(verifiers, pyarrow)
    if not any(isinstance(column, pyarrow.ChunkedArray) for column in (numbers, verifiers)):
        return _joined_arrays(numbers, verifiers, threads)
    numbers, verifiers = (
        column if isinstance(column, pyarrow.ChunkedArray) else pyarrow.chunked_array([column])
        for column in (numbers, verifiers)
    )
    if len(numbers) != len(verifiers):
        raise ValueError(
            f"the numbers and the verifiers differ in length: {len(numbers)} numbers, {len(verifiers)} verifiers"
        )
    chunks, start = [], 0
    for chunk in numbers.chunks:  # the numbers' chunks, each joined with the verifiers beside it
        beside = verifiers.slice(start, len(chunk)).combine_chunks()
        chunks.append(_joined_arrays(chunk, beside, threads))
        start += len(chunk)
    return pyarrow.chunked_array(chunks, type=pyarrow.string())


def _joined_arrays(numbers: Any, verifiers: Any, threads: int | None) -> Any:
    """The joined forms of two Arrow arrays (anything with ``__arrow_c_array__``), as a pyarrow array."""
    number_schema, number_array = numbers.__arrow_c_array__()
    verifier_schema, verifier_array = verifiers.__arrow_c_array__()
    return arrow_array(_native.rut_join_arrow(number_schema, number_array, verifier_schema, verifier_array, threads))


def _decoded(values: Any, pyarrow: Any) -> Any:
    """`values` as a pyarrow array or chunked array (an Arrow stream of another producer read whole),
    a dictionary-encoded one decoded."""
    if not isinstance(values, (pyarrow.Array, pyarrow.ChunkedArray)):
        if getattr(type(values), "__arrow_c_array__", None) is not None:
            return values
        values = pyarrow.chunked_array(values)
    if pyarrow.types.is_dictionary(values.type):
        if isinstance(values, pyarrow.ChunkedArray):
            return pyarrow.chunked_array(
                [chunk.dictionary_decode() for chunk in values.chunks], type=values.type.value_type
            )
        return values.dictionary_decode()
    return values


def _join_series(numbers: Any, verifiers: Any, threads: int | None) -> Any:
    pandas = sys.modules["pandas"]
    for column in (numbers, verifiers):
        if isinstance(column, pandas.DataFrame):
            raise TypeError("join_many() takes columns, Series, not a DataFrame: pass frame[name] for each")
    if not numbers.index.equals(verifiers.index):
        raise ValueError(
            "the numbers and the verifiers have different indexes: align them first "
            "(numbers.align(verifiers)) or reset them"
        )
    # A categorical column is read as its values, which a join reads once each anyway.
    numbers, verifiers = (
        column.astype(object) if isinstance(column.dtype, pandas.CategoricalDtype) else column
        for column in (numbers, verifiers)
    )
    number_column = _series.number_column(numbers, pandas, "join_many")
    verifier_column = _series.text_column(verifiers, pandas, "join_many")
    if hasattr(number_column, "chunks") and hasattr(verifier_column, "chunks"):
        forms = _join_arrow(number_column, verifier_column, threads)
    else:
        numpy = sys.modules["numpy"]
        if hasattr(number_column, "chunks"):  # beside verifiers that Arrow does not hold
            number_column = numpy.ma.masked_array(
                numbers.to_numpy(dtype="int64", na_value=0), mask=numbers.isna().to_numpy()
            )
        forms = _join_numpy(number_column, verifiers.to_numpy(dtype=object), numpy, threads)
    data, dtype = _series.texts_data(verifiers, forms, pandas)
    return pandas.Series(data, index=numbers.index, dtype=dtype)


def _publish(function: Any, name: str) -> None:
    """Names `function` `name` of tallador.rut, where it is re-exported."""
    for attribute, value in (("__module__", "tallador.rut"), ("__name__", name), ("__qualname__", name)):
        setattr(function, attribute, value)


_publish(rut_calc_check_digit_many, "calc_check_digit_many")
_publish(rut_join_many, "join_many")
_publish(rut_split_many, "split_many")
