"""The one road of every bulk function, from the kind of its values to its
native entries and back to a result of the same kind.

A bulk call is a ``Bulk``: the native entries of one check or rewriting and
the ``Shape`` of what they give (``ANSWERS``, bools; ``TEXTS``, str or None;
``NUMBERS``, int or None, 64-bit integers in an array).  A Bulk reads texts,
or numbers where its readers of arrays say so (``Readers.integers``).
``run`` takes the values by kind:

- a list or tuple (a subclass too) to the list entry;
- a pandas Series to tallador._series, which hands its column back here;
- a NumPy array to the path of its dtype (tallador._numpy_texts);
- a dictionary-encoded pyarrow array by its dictionary, each text once;
- anything with ``__arrow_c_array__`` or ``__arrow_c_stream__`` to the Arrow
  entries, through the Arrow PyCapsule interface;

and raises TypeError, naming the public function, for anything else.  None
of NumPy, pyarrow or pandas is imported unless the caller hands over such
an object, which then is in ``sys.modules``.
"""

import sys
from collections.abc import Callable
from typing import Any, NamedTuple

from tallador import _series
from tallador._numpy_texts import Readers, objects_reader, read_texts, unmasked
from tallador.core.impl.rs_text import batch as _batch_native, transform as _transform_native

_check_threads = _batch_native.check_threads
_objects_into = _transform_native.objects_into


class Shape(NamedTuple):
    """What the entries of a bulk call give, and how it becomes each kind's result."""

    missing: Any  # the result for a masked item, a null index, a missing category
    numpy: Callable[[Any, Readers, str, Any, int | None], Any]  # (values, readers, public, numpy, threads)
    arrow: Callable[[Any], Any]  # the Arrow entry's result: a pyarrow array
    arrow_chunks: Callable[[list[Any]], Any]  # the stream entry's results: a pyarrow chunked array
    arrow_type: Callable[[Any], Any]  # of the results, given pyarrow
    series_data: _series.SeriesData  # the data and dtype of a Series of the results


class Bulk(NamedTuple):
    """The native entries of one bulk check or rewriting, and the public name it goes by."""

    public: str
    shape: Shape
    list: Callable[..., Any]
    arrays: Readers
    arrow: Callable[..., Any]
    arrow_stream: Callable[..., Any]
    series_column: _series.Column | None = None  # how a Series is read (None: as strings)


def run(values: Any, bulk: Bulk, threads: int | None) -> Any:
    """The result of `bulk` over `values`, of the values' own kind."""
    # Some values reach no native entry (an empty chunked array), which
    # would check `threads`: it is checked here first.
    if threads is not None:
        _check_threads(threads)
    if isinstance(values, (list, tuple)):
        return bulk.list(values, threads)
    if _series.is_pandas(values):
        return _series.series_result(
            values,
            lambda column: run(column, bulk, threads),
            bulk.public,
            bulk.shape.missing,
            bulk.shape.series_data,
            bulk.series_column,
        )
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(values, numpy.ndarray):
        return bulk.shape.numpy(values, bulk.arrays, bulk.public, numpy, threads)
    pyarrow = sys.modules.get("pyarrow")
    if (
        pyarrow is not None
        and isinstance(values, (pyarrow.Array, pyarrow.ChunkedArray))
        and pyarrow.types.is_dictionary(values.type)
    ):
        return _by_dictionary(values, bulk, pyarrow, threads)
    kind = type(values)
    if getattr(kind, "__arrow_c_array__", None) is not None:
        return bulk.shape.arrow(bulk.arrow(*values.__arrow_c_array__(), threads))
    if getattr(kind, "__arrow_c_stream__", None) is not None:
        return bulk.shape.arrow_chunks(bulk.arrow_stream(values.__arrow_c_stream__(), threads))
    items = "integers" if bulk.arrays.integers is not None else "strings"
    raise TypeError(
        f"{bulk.public}() takes a list or tuple, a NumPy array of {items}, an Arrow {items[:-1]} array "
        f"or a pandas Series, not {kind.__qualname__!r}"
    )


def _by_dictionary(values: Any, bulk: Bulk, pyarrow: Any, threads: int | None) -> Any:
    # Each distinct text is read once; its result is then taken for every
    # index that points at it, and a null index gets the shape's missing value.
    if isinstance(values, pyarrow.ChunkedArray):
        chunks = [_by_dictionary(chunk, bulk, pyarrow, threads) for chunk in values.chunks]
        return pyarrow.chunked_array(chunks, type=bulk.shape.arrow_type(pyarrow))
    import pyarrow.compute as compute

    taken = compute.take(run(values.dictionary, bulk, threads), values.indices)
    return taken if bulk.shape.missing is None else compute.fill_null(taken, bulk.shape.missing)


# ---- bools ------------------------------------------------------------------


def _numpy_answers(values: Any, readers: Readers, public: str, numpy: Any, threads: int | None) -> Any:
    values, mask = unmasked(values)
    answers = numpy.empty(values.shape, dtype=numpy.bool_)
    read_texts(values, numpy, public, readers, answers, threads)
    if mask is not None:
        answers[mask] = False
    return answers


def _boolean_array(bits: bytearray, length: int) -> Any:
    import pyarrow

    return pyarrow.Array.from_buffers(pyarrow.bool_(), length, [None, pyarrow.py_buffer(bits)], null_count=0)


def _boolean_chunks(chunks: list[Any]) -> Any:
    import pyarrow

    return pyarrow.chunked_array([_boolean_array(*chunk) for chunk in chunks], type=pyarrow.bool_())


ANSWERS = Shape(
    missing=False,
    numpy=_numpy_answers,
    arrow=lambda answers: _boolean_array(*answers),
    arrow_chunks=_boolean_chunks,
    arrow_type=lambda pyarrow: pyarrow.bool_(),
    series_data=_series.answers_data,
)


# ---- texts ------------------------------------------------------------------


def _numpy_texts(values: Any, readers: Readers, public: str, numpy: Any, threads: int | None) -> Any:
    values, mask = unmasked(values)
    result = numpy.empty(values.size, dtype=object)
    objects = objects_reader(values, numpy, readers)
    if objects is not None:
        objects(values, result, threads)  # the forms put in the result as they are made
    else:
        _objects_into(read_texts(values, numpy, public, readers, threads), result)  # a tenth of result[:] = texts
    if mask is not None:
        result[mask.ravel()] = None
    return result.reshape(values.shape)


class _Capsules:
    """The two capsules of a new Arrow array, handed to pyarrow.array once."""

    def __init__(self, schema: Any, array: Any) -> None:
        self._capsules = (schema, array)

    def __arrow_c_array__(self, requested_schema: Any = None) -> tuple[Any, Any]:
        return self._capsules


def arrow_array(capsules: tuple[Any, Any]) -> Any:
    """The pyarrow array of the two capsules of a new Arrow array, as a native entry returns them."""
    import pyarrow

    return pyarrow.array(_Capsules(*capsules))


def _string_chunks(chunks: list[Any]) -> Any:
    import pyarrow

    arrays = [arrow_array(chunk) for chunk in chunks]
    # A chunk whose texts pass 2 GiB comes back as large_string; the others follow it.
    large = any(array.type == pyarrow.large_string() for array in arrays)
    text_type = pyarrow.large_string() if large else pyarrow.string()
    return pyarrow.chunked_array([array.cast(text_type) for array in arrays], type=text_type)


TEXTS = Shape(
    missing=None,
    numpy=_numpy_texts,
    arrow=arrow_array,
    arrow_chunks=_string_chunks,
    arrow_type=lambda pyarrow: pyarrow.string(),
    series_data=_series.texts_data,
)


# ---- numbers ------------------------------------------------------------------


def _number_chunks(chunks: list[Any]) -> Any:
    import pyarrow

    return pyarrow.chunked_array([arrow_array(chunk) for chunk in chunks], type=pyarrow.int64())


# A NumPy array gives an object array of int or None, as the texts' does of str or None.
NUMBERS = Shape(
    missing=None,
    numpy=_numpy_texts,
    arrow=arrow_array,
    arrow_chunks=_number_chunks,
    arrow_type=lambda pyarrow: pyarrow.int64(),
    series_data=_series.numbers_data,
)
