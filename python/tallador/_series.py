"""pandas Series read by the bulk functions of tallador.rut and tallador.plate.

A Series of strings is handed to the native loops as it lies:

- one backed by Arrow (dtype ``string[pyarrow]``, or an ``ArrowDtype`` of
  strings) as its Arrow chunked array, which its ``.array`` gives through
  ``__arrow_array__``;
- one of dtype ``object`` or ``string`` (Python storage) as a NumPy object
  array, whose missing values (NaN, None, ``pd.NA``) are not str;
- a categorical one by its categories, each read once, then taken by codes
  (a missing value has code -1).

The answers come back as a Series with the Series' index and name.  pandas
is never imported here: a caller has one in hand, so it is in ``sys.modules``.
"""

import sys
from typing import Any, Callable

Many = Callable[[Any], Any]
SeriesData = Callable[[Any, Any, Any], tuple[Any, Any]]


def is_pandas(values: Any) -> bool:
    """Whether `values` is a pandas Series or DataFrame."""
    pandas = sys.modules.get("pandas")
    return pandas is not None and isinstance(values, (pandas.Series, pandas.DataFrame))


def series_result(values: Any, many: Many, function: str, missing: Any, data: SeriesData) -> Any:
    """The Series of a bulk call over `values`, with its index and name: `many` reads a column and gives
    its results, `missing` is the result of a missing category, and `data` makes the Series' data and
    dtype from the Series and the results (answers_data or texts_data)."""
    pandas, numpy = _modules(values, function)
    if isinstance(values.dtype, pandas.CategoricalDtype):
        dtype = object if missing is None else bool
        results = numpy.append(numpy.asarray(many(_category_objects(values.dtype, pandas, function)), dtype=dtype),
                               missing)
        return pandas.Series(results[values.cat.codes.to_numpy()], index=values.index, name=values.name, dtype=dtype)
    results, dtype = data(values, many(_column(values, pandas, function)), pandas)
    return pandas.Series(results, index=values.index, name=values.name, dtype=dtype)


def answers_data(values: Any, answers: Any, pandas: Any) -> tuple[Any, Any]:
    """Bools: a chunked array of them as NumPy's."""
    return (answers.to_numpy() if hasattr(answers, "chunks") else answers), bool


def texts_data(values: Any, texts: Any, pandas: Any) -> tuple[Any, Any]:
    """Texts (None for none): of the input's dtype where it is a string dtype, otherwise of dtype object."""
    if hasattr(texts, "chunks"):
        if isinstance(values.dtype, pandas.ArrowDtype):
            texts = texts.cast(values.dtype.pyarrow_dtype)  # large_string stays large_string
        return values.dtype.construct_array_type()(texts), None
    return texts, values.dtype if _is_string_dtype(values.dtype, pandas) else object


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
        return bool(pyarrow.types.is_string(kind) or pyarrow.types.is_large_string(kind)
                    or pyarrow.types.is_string_view(kind))
    return False


def _column(values: Any, pandas: Any, function: str) -> Any:
    """What the native loops read of the Series `values`."""
    dtype = values.dtype
    if isinstance(dtype, pandas.ArrowDtype) or getattr(dtype, "storage", None) in ("pyarrow", "pyarrow_numpy"):
        return values.array.__arrow_array__()
    if dtype == object or isinstance(dtype, pandas.StringDtype):
        return values.to_numpy(dtype=object)
    raise _not_strings(dtype, function)


def _not_strings(dtype: Any, function: str) -> TypeError:
    return TypeError(
        f"{function}() takes a Series of strings (dtype object, string or a category of strings), "
        f"not one of dtype {str(dtype)!r}"
    )


def _category_objects(dtype: Any, pandas: Any, function: str) -> Any:
    """The categories of a categorical dtype as a NumPy object array, once each."""
    categories = dtype.categories
    if not (categories.dtype == object or _is_string_dtype(categories.dtype, pandas)):
        raise _not_strings(dtype, function)
    return categories.to_numpy(dtype=object)
