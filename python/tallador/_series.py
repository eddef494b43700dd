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


def is_pandas(values: Any) -> bool:
    """Whether `values` is a pandas Series or DataFrame."""
    pandas = sys.modules.get("pandas")
    return pandas is not None and isinstance(values, (pandas.Series, pandas.DataFrame))


def series_answers(values: Any, many: Many, function: str) -> Any:
    """The Series of bools of is_valid_many over `values`: missing values are False."""
    pandas, numpy = _modules(values, function)
    if isinstance(values.dtype, pandas.CategoricalDtype):
        answers = numpy.append(numpy.asarray(many(_category_objects(values.dtype, pandas, function)), dtype=bool), False)
        result = answers[values.cat.codes.to_numpy()]
    else:
        column = _column(values, pandas, function)
        answers = many(column)
        result = answers.to_numpy() if hasattr(answers, "chunks") else answers
    return pandas.Series(result, index=values.index, name=values.name, dtype=bool)


def series_forms(values: Any, many: Many, function: str) -> Any:
    """The Series of texts (None for none) of a bulk rewriting over `values`: of
    the input's dtype where it is a string dtype, otherwise of dtype object."""
    pandas, numpy = _modules(values, function)
    if isinstance(values.dtype, pandas.CategoricalDtype):
        forms = numpy.append(many(_category_objects(values.dtype, pandas, function)), None)
        return pandas.Series(forms[values.cat.codes.to_numpy()], index=values.index, name=values.name, dtype=object)
    column = _column(values, pandas, function)
    forms = many(column)
    if hasattr(forms, "chunks"):
        if isinstance(values.dtype, pandas.ArrowDtype):
            forms = forms.cast(values.dtype.pyarrow_dtype)  # large_string stays large_string
        return pandas.Series(values.dtype.construct_array_type()(forms), index=values.index, name=values.name)
    dtype = values.dtype if _is_string_dtype(values.dtype, pandas) else object
    return pandas.Series(forms, index=values.index, name=values.name, dtype=dtype)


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
