"""pandas Series read by the bulk functions of tallador.rut and tallador.plate.

A Series of strings (``text_column``) is handed to the native loops as it lies:

- one backed by Arrow (dtype ``string[pyarrow]``, or an ``ArrowDtype`` of
  strings) as its Arrow chunked array, which its ``.array`` gives through
  ``__arrow_array__``;
- one of dtype ``object`` or ``string`` (Python storage) as a NumPy object
  array, whose missing values (NaN, None, ``pd.NA``) are not str;
- a categorical one by its categories, each read once, then taken by codes
  (a missing value has code -1).

A Series of integers (``number_column``, for the functions of numbers): one
of a NumPy dtype as its array; a nullable one (``Int64``, ...) as a NumPy
masked array of its values; one backed by Arrow as its chunked array; one
of dtype ``object`` as its items, a missing one None; a categorical one by
its categories.  A float Series is a TypeError: pandas makes one of
integers with a missing value, which ``astype("Int64")`` turns back.

The answers come back as a Series with the Series' index and name: bools,
texts of the input's string dtype (else of dtype object), numbers of dtype
``Int64`` (``int64[pyarrow]`` where the input is backed by Arrow).  pandas
is never imported here: a caller has one in hand, so it is in ``sys.modules``.
"""

import sys
from collections.abc import Callable
from typing import Any

Many = Callable[[Any], Any]
SeriesData = Callable[[Any, Any, Any], tuple[Any, Any]]
Column = Callable[..., Any]  # (values, pandas, function, shown=None): what the native loops read


def is_pandas(values: Any) -> bool:
    """Whether `values` is a pandas Series or DataFrame."""
    pandas = sys.modules.get("pandas")
    return pandas is not None and isinstance(values, (pandas.Series, pandas.DataFrame))


def series_result(
    values: Any, many: Many, function: str, missing: Any, data: SeriesData, column: "Column | None" = None
) -> Any:
    """The Series of a bulk call over `values`, with its index and name: `many` reads a column and gives
    its results, `missing` is the result of a missing category, `data` makes the Series' data and
    dtype from the Series and the results (answers_data, texts_data or numbers_data), and `column`
    reads the Series (text_column, the default, or number_column)."""
    pandas, numpy = _modules(values, function)
    read = text_column if column is None else column
    if isinstance(values.dtype, pandas.CategoricalDtype):
        categories = values.cat.categories.to_series()
        if _is_arrow_backed(categories.dtype, pandas):  # read as objects, as the results are taken by codes
            categories = categories.astype(object)
        categories = read(categories, pandas, function, shown=values.dtype)
        results = numpy.append(numpy.asarray(many(categories), dtype=object if missing is None else bool), missing)
        results, dtype = data(values, results[values.cat.codes.to_numpy()], pandas)
        return pandas.Series(results, index=values.index, name=values.name, dtype=dtype)
    results, dtype = data(values, many(read(values, pandas, function)), pandas)
    return pandas.Series(results, index=values.index, name=values.name, dtype=dtype)


def answers_data(values: Any, answers: Any, pandas: Any) -> tuple[Any, Any]:
    """Bools: a chunked array of them as NumPy's."""
    return (answers.to_numpy() if hasattr(answers, "chunks") else answers), bool


def texts_data(values: Any, texts: Any, pandas: Any) -> tuple[Any, Any]:
    """Texts (None for none): of the input's dtype where it is a string dtype, otherwise of dtype object
    (a string ArrowDtype where the input is backed by Arrow)."""
    string = _is_string_dtype(values.dtype, pandas)
    if hasattr(texts, "chunks"):
        if string and isinstance(values.dtype, pandas.ArrowDtype):
            texts = texts.cast(values.dtype.pyarrow_dtype)  # large_string stays large_string
        if string:
            return values.dtype.construct_array_type()(texts), None
        return pandas.arrays.ArrowExtensionArray(texts), None
    return texts, values.dtype if string else object


def numbers_data(values: Any, numbers: Any, pandas: Any) -> tuple[Any, Any]:
    """Numbers (None for none): of dtype Int64, or int64[pyarrow] where the input is backed by Arrow."""
    if hasattr(numbers, "chunks"):
        return pandas.arrays.ArrowExtensionArray(numbers), None
    return pandas.array(numbers, dtype="Int64"), None


def _modules(values: Any, function: str) -> tuple[Any, Any]:
    pandas = sys.modules["pandas"]
    if isinstance(values, pandas.DataFrame):
        raise TypeError(
            f"{function}() takes one column, a Series, not a DataFrame: pass frame[name] for the column name"
        )
    return pandas, sys.modules["numpy"]  # pandas stands on NumPy


def _is_string_dtype(dtype: Any, pandas: Any) -> bool:
    if isinstance(dtype, pandas.StringDtype):
        return True
    if isinstance(dtype, pandas.ArrowDtype):
        pyarrow = sys.modules["pyarrow"]  # an ArrowDtype holds a pyarrow type
        kind = dtype.pyarrow_dtype
        return bool(
            pyarrow.types.is_string(kind) or pyarrow.types.is_large_string(kind) or pyarrow.types.is_string_view(kind)
        )
    return False


def text_column(values: Any, pandas: Any, function: str, shown: Any = None) -> Any:
    """What the native loops read of the Series of strings `values`; a TypeError names `shown`
    (default: its dtype) for a Series of anything else."""
    dtype = values.dtype
    if _is_arrow_backed(dtype, pandas):
        return values.array.__arrow_array__()
    if dtype == object or isinstance(dtype, pandas.StringDtype):  # noqa: E721 - a NumPy dtype equals object
        return values.to_numpy(dtype=object)
    raise _not_strings(dtype if shown is None else shown, function)


def number_column(values: Any, pandas: Any, function: str, shown: Any = None) -> Any:
    """What the native loops read of the Series of integers `values`, as text_column."""
    dtype = values.dtype
    if _is_arrow_backed(dtype, pandas):
        return values.array.__arrow_array__()
    numpy = sys.modules["numpy"]
    if isinstance(dtype, pandas.api.extensions.ExtensionDtype) and getattr(dtype, "kind", "") in ("i", "u"):
        return numpy.ma.masked_array(
            values.to_numpy(dtype=dtype.numpy_dtype, na_value=0), mask=values.isna().to_numpy()
        )
    if dtype.kind in "iu":
        return values.to_numpy()
    if dtype == object:  # noqa: E721 - a NumPy dtype equals object
        items = values.to_numpy(dtype=object, copy=True)
        items[values.isna().to_numpy()] = None
        return items
    hint = (
        ": a float Series holds integers with a missing value as NaN; astype('Int64') reads them"
        if dtype.kind == "f"
        else ""
    )
    raise TypeError(
        f"{function}() takes a Series of integers (a NumPy, nullable or Arrow integer dtype), "
        f"not one of dtype {str(dtype if shown is None else shown)!r}{hint}"
    )


def _is_arrow_backed(dtype: Any, pandas: Any) -> bool:
    return isinstance(dtype, pandas.ArrowDtype) or getattr(dtype, "storage", None) in ("pyarrow", "pyarrow_numpy")


def _not_strings(dtype: Any, function: str) -> TypeError:
    return TypeError(
        f"{function}() takes a Series of strings (dtype object, string or a category of strings), "
        f"not one of dtype {str(dtype)!r}"
    )
