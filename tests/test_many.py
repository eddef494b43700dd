"""is_valid_many: many RUTs or plates checked in one call; and the bulk
rewritings (canonical_many, format_many, compact_many, normalize_many).

The oracle is is_valid itself: for every kind of collection, the answers
must be those of is_valid for each value alone (False for a non-str and for
an Arrow null).  The corpus mixes ASCII, Latin-1, two-byte and four-byte
texts, so that every way a str or an array holds its text is read.
"""

import array
import ctypes
import errno
import itertools
import json
import os
import pickle
import random
import re
import subprocess
import sys
import threading
import time

import pytest
from hypothesis import given, settings, strategies as st

import tallador.plate
import tallador.rut
from conftest import importable
from tallador import _batch, _numbers, _transform
from tallador.core.impl.rs_text import batch as native, transform as native_transform

# Each None where it cannot be had, with the reason its tests are skipped.
numpy, NO_NUMPY = importable("numpy")
pyarrow, NO_PYARROW = importable("pyarrow")


@pytest.fixture
def counted_apart(request):
    """Skips a test of NumPy or pyarrow objects under the reference-leak check:
    those release-built extensions count references apart from the debug
    interpreter, so its totals drift with every call into them."""
    if request.config.getoption("--leak-check", default=False):
        pytest.skip("NumPy and pyarrow count references apart from the debug interpreter")


def foreign(*missing):
    """Marks a test of NumPy or pyarrow objects: skipped under the leak check,
    and for the first reason in `missing` (NO_NUMPY, NO_PYARROW) that is set."""
    reasons = [reason for reason in missing if reason is not None]
    marks = [pytest.mark.usefixtures("counted_apart")]
    if reasons:
        marks.append(pytest.mark.skip(reason=reasons[0]))

    def mark(test):
        for each in marks:
            test = each(test)
        return test

    return mark


RUT_TEXTS = [
    "12.345.678-5",
    "12345678-5",
    "123456785",
    "12.345.678-4",
    "6-K",
    "6-k",
    "6k",
    "7-K",
    "  12.345.678-5 ",
    "1-9",
    "100.000.000-7",
    "",
    " ",
    "-",
    "K",
    "12.345.678-5-",
    "12,345,678-5",
    "CL12345678-5",
    "12.345.678‐5",  # a Unicode hyphen
    "１２３４５６７８-５",  # full-width digits
    "12.345.678-5\u00a0",
    "ñ12345678-5",
    "12345678-5\U0001f600",
    "12 345 678-5",
]
PLATE_TEXTS = [
    "BB-1234",
    "bb1234",
    "BCD12",
    "bcd-12",
    "BCDF12",
    "AB-123",
    "",
    "BB·1234",
    "BB 1234",
    " BB1234 ",
    "ÑB1234",
    "BB１２３４",
    "BB-1234\U0001f600",
    "AE1234",
    "HJKL23",
    # Each separator and blank that the compact form removes, anywhere; those beyond ASCII too.
    "BB.1234",
    "BB\t1234",
    "BB\n1234",
    "BB\r1234",
    "BB\x0b1234",
    "BB\x0c1234",
    "BB\u00a01234",
    "BB\u00851234",
    "BB\u20001234",
    "BB\u30001234",
    "BB\u202f1234",
    "BB\u16801234",
    "BB\u20281234",
    "B-B-1-2-3-4",
    "b.c.d.1.2",
    "--BB1234--",
    "BB··1234",
    "·bb1234·",
    "\u00a0BCD\u0085012",
    "Bc-Df 12",
    # Look-alikes and stray characters that it keeps.
    "BB‐1234",
    "BB–1234",
    "BB－1234",
    "BB・1234",
    "BB\u03871234",
    "ＢＢ1234",
    "BB\u200b1234",
    "BB\u00ad1234",
    "BB÷1234",
    "BBÿ1234",
    "BB\x001234",
    "BB_1234",
    "BB/1234",
    "@BB1234",
    "BB[123",
    "bb`123",
    "BB\xb71234",
    # Letters with no digit and digraphs with no code; letters after digits; lengths around the layouts'.
    "XM1234",
    "AA1000",
    "QQ1234",
    "MM-1234",
    "PR1234",
    "AEI123",
    "bce123",
    "BAE123",
    "1234BB",
    "B1B234",
    "BC1D12",
    "BCD1",
    "BCD1234",
    "BBBB1234",
    "BB12345",
    "B1234",
    "BCDFG1",
    # Sizes at the frame's 16 bytes: of UTF-8, and of code points.
    "BB1234----------",
    "BB1234-----------",
    "B·B·1·2·3·4",
    "B·B·1·2·3·4·",
    "   bcd 12   ····",
]
NOT_STR = [None, 12345678, b"12345678-5", 6.0, ("6-K",)]


class Str(str):
    """A str subclass, whose text a str does not hold in place."""


KINDS = [
    pytest.param(_batch.rut_is_valid_many, tallador.rut.is_valid, RUT_TEXTS, id="rut"),
    pytest.param(_batch.plate_is_valid_many, tallador.plate.is_valid, PLATE_TEXTS, id="plate"),
]


@pytest.mark.parametrize(("many", "one", "texts"), KINDS)
def test_a_list_answers_as_is_valid_does_item_by_item(many, one, texts):
    values = texts + NOT_STR + [Str(text) for text in texts]
    answers = many(values)
    assert type(answers) is list
    assert answers == [one(value) for value in values]
    assert all(answer is True or answer is False for answer in answers)
    assert any(answers) and not all(answers)


@pytest.mark.parametrize(("many", "one", "texts"), KINDS)
def test_a_tuple_gives_a_list(many, one, texts):
    assert many(tuple(texts)) == [one(text) for text in texts]


@pytest.mark.parametrize("values", [[], ()])
def test_nothing_gives_an_empty_list(values):
    assert _batch.rut_is_valid_many(values) == []


def test_a_lone_surrogate_is_not_valid():
    # is_valid cannot encode it; as one of many it is simply not a RUT.
    assert _batch.rut_is_valid_many(["12345678-5\ud800", "\udc00", "12345678-5"]) == [False, False, True]
    assert _batch.plate_is_valid_many(["BB1234\ud800"]) == [False]


def test_non_ascii_items_are_not_changed_by_being_read():
    text = "１２３４５６７８-５"
    before = sys.getsizeof(text)
    _batch.rut_is_valid_many([text])
    assert sys.getsizeof(text) == before  # no UTF-8 copy was cached on the str


# ---- NumPy ---------------------------------------------------------------


def numpy_arrays(texts):
    """The texts as every NumPy array of strings that is read."""
    unicode = numpy.array(texts)
    yield "U", unicode
    yield "U big-endian", unicode.astype(unicode.dtype.newbyteorder(">"))
    yield "U strided", numpy.array([t for text in texts for t in (text, "x")])[::2]
    yield "U wide", numpy.array(texts, dtype="U64")
    yield "object", numpy.array(texts, dtype=object)
    yield "StringDType", numpy.array(texts, dtype=numpy.dtypes.StringDType())


@pytest.mark.parametrize(("many", "one", "texts"), KINDS)
@foreign(NO_NUMPY)
def test_numpy_arrays_of_strings_give_bool_arrays(many, one, texts):
    expected = numpy.array([one(text) for text in texts])
    for label, values in numpy_arrays(texts):
        answers = many(values)
        assert isinstance(answers, numpy.ndarray) and answers.dtype == numpy.bool_, label
        assert (answers == expected).all(), label


@foreign(NO_NUMPY)
def test_a_numpy_answer_has_the_shape_of_its_values():
    values = numpy.array([["12.345.678-5", "x"], ["6-K", "7-K"], ["1-9", ""]])
    answers = _batch.rut_is_valid_many(values)
    assert answers.shape == (3, 2)
    assert answers.tolist() == [[True, False], [True, False], [True, False]]
    assert _batch.rut_is_valid_many(values.T).tolist() == [[True, True, True], [False, False, False]]
    assert _batch.rut_is_valid_many(numpy.array("6-K")).shape == ()


@foreign(NO_NUMPY)
def test_numpy_object_arrays_hold_anything():
    values = numpy.array(["12.345.678-5", None, 3, Str("6-K"), float("nan")], dtype=object)
    assert _batch.rut_is_valid_many(values).tolist() == [True, False, False, True, False]


@pytest.mark.parametrize(
    "shape",
    [
        lambda values: values,
        lambda values: values.reshape(-1, 5),
        lambda values: values.reshape(-1, 5).T,
        lambda values: values[::3],
        lambda values: values[::-1],
    ],
    ids=["1-D", "2-D", "Fortran order", "strided", "reversed"],
)
@pytest.mark.parametrize("threads", [1, 4])
@foreign(NO_NUMPY)
def test_numpy_object_arrays_answer_as_their_items_one_by_one(shape, threads):
    # In place (C order) and through their items (any other): long enough for threads to share them.
    texts = [
        "12.345.678-5",
        "12345678-4",
        None,
        "6-k",
        "BB-1234",
        "é-1",
        b"6-K",
        "6-K" + "x" * 70,
        "é" * 70,
        Str("6-K"),
        6,
    ]
    values = shape(numpy.array(texts * 10_000, dtype=object))
    for many, one in (
        (_batch.rut_is_valid_many, tallador.rut.is_valid),
        (_batch.plate_is_valid_many, tallador.plate.is_valid),
    ):
        expected = [isinstance(item, str) and one(item) for item in values.ravel().tolist()]
        assert many(values, threads=threads).ravel().tolist() == expected


def test_the_list_entries_read_a_buffer_only_of_objects():
    with pytest.raises(TypeError, match="'int' object is not an instance of 'list, tuple or buffer of objects'"):
        native.rut_list_into(3, bytearray(1))
    with pytest.raises(TypeError, match="a buffer of objects was expected, not of format 'B'"):
        native.plate_list_into(b"ab", bytearray(2))


OBJECT_REWRITINGS = [
    "rut_canonical",
    "rut_format",
    "rut_compact",
    "rut_hyphen",
    "rut_verifier",
    "plate_normalize",
    "plate_verifier",
]


@pytest.mark.parametrize("name", OBJECT_REWRITINGS)
@foreign(NO_NUMPY)
def test_the_object_rewritings_put_each_form_in_place_and_refuse_any_other_out(name):
    rewrite = getattr(native_transform, f"{name}_objects")
    texts = ["12.345.678-5", "12345678-4", None, "é-1", "0720410", "BB-1234", 6, "１２.３４５.６７８-５"]
    values = numpy.array(texts, dtype=object)
    placed = [object() for _ in texts]
    alone = [sys.getrefcount(item) for item in placed]
    out = numpy.array(placed, dtype=object)
    counts = [sys.getrefcount(item) for item in texts]
    assert rewrite(values, out) is None
    forms = out.tolist()
    assert forms == getattr(native_transform, f"{name}_list")(texts)
    # NumPy counts apart from the leak check, so the references are counted here: the items keep theirs,
    # the objects replaced are let go, and each new form is held by its slot, `forms` and `made` alone.
    assert [sys.getrefcount(item) for item in texts] == counts
    assert [sys.getrefcount(item) for item in placed] == alone
    made = [form for form in forms if isinstance(form, str) and len(form) > 1]  # not the cached one-character strs
    held_alike = numpy.array(["".join(["1", "2"])], dtype=object)  # a new str in a slot, held as the forms are
    alike_forms = held_alike.tolist()
    alike_made = list(alike_forms)
    assert {sys.getrefcount(form) for form in made} <= {sys.getrefcount(form) for form in alike_made}
    with pytest.raises(ValueError, match="argument 'out': room for 8 objects was expected, not 56 bytes"):
        rewrite(values, numpy.empty(7, dtype=object))
    with pytest.raises(TypeError, match="argument 'out': a buffer of objects was expected, not of format 'B'"):
        rewrite(values, bytearray(64))
    read_only = numpy.empty(8, dtype=object)
    read_only.flags.writeable = False
    with pytest.raises((BufferError, ValueError)):
        rewrite(values, read_only)
    with pytest.raises(TypeError, match="a buffer of objects was expected, not of format 'B'"):
        rewrite(b"ab", numpy.empty(2, dtype=object))
    with pytest.raises(TypeError, match="'int' object is not an instance of 'list, tuple or buffer of objects'"):
        rewrite(3, numpy.empty(1, dtype=object))


def another_thread_runs_during(call, attempts=20):
    """Whether a thread that notes the time whenever it has the interpreter notes one while call() runs,
    well inside its start and end: it can only if the call lets the interpreter go.  The call is tried
    again a few times, as the other thread may not be scheduled in time on a busy machine."""
    ticks, stop = [], threading.Event()

    def note():
        while not stop.is_set():
            ticks.append(time.perf_counter())

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)
    other = threading.Thread(target=note)
    other.start()
    try:
        for _ in range(attempts):
            start = time.perf_counter()
            call()
            end = time.perf_counter()
            margin = 4 * sys.getswitchinterval()
            if any(start + margin < tick < end - margin for tick in ticks):
                return True
            ticks.clear()
    finally:
        stop.set()
        other.join()
        sys.setswitchinterval(interval)
    return False


@foreign(NO_NUMPY)
def test_a_large_numpy_array_is_checked_while_other_threads_run():
    texts = numpy.array(["12.345.678-5", "12.345.678-4"] * 500_000)
    assert _batch.rut_is_valid_many(texts[:10_000]).tolist() == [True, False] * 5000
    assert another_thread_runs_during(lambda: _batch.rut_is_valid_many(texts, threads=1))


@pytest.mark.parametrize(
    "make",
    [
        lambda: numpy.array([], dtype="U1"),
        lambda: numpy.array([], dtype=object),
        lambda: numpy.empty((0, 3), dtype="U4"),
        lambda: numpy.array(["", ""], dtype="U0"),
    ],
    ids=["U1", "object", "0x3", "U0"],
)
@foreign(NO_NUMPY)
def test_empty_numpy_arrays(make):
    values = make()
    answers = _batch.rut_is_valid_many(values)
    assert answers.shape == values.shape and not answers.any()


# ---- NumPy StringDType ---------------------------------------------------
# Its items are packed strings that NumPy's own functions unpack: short ones
# lie in the item, longer ones in the array's arena or, once an item is
# replaced, in memory of its own; a missing item is the dtype's na_object.

NA = object()  # stands for a missing item in the tables below
LONG_RUTS = ["0" * 40 + "12.345.678-5", "  12.345.678-5" + " " * 30, "12.345.678-5" + "\u00a0" * 20]


def string_array(items, **na_object):
    """A StringDType array of `items`, with the dtype's na_object where one is NA."""
    dtype = numpy.dtypes.StringDType(**na_object)
    return numpy.array([na_object["na_object"] if item is NA else item for item in items], dtype=dtype)


def expected_of(one, items):
    return [item is not NA and one(item) for item in items]


def replaced_items(texts):
    """An array whose items were written after it was made, some longer than before."""
    values = string_array(["x"] * len(texts))
    for at, text in enumerate(texts):
        values[at] = text
    return values


STRING_ARRAYS = [  # (label, items in C order, make(items) -> array)
    ("inline and arena", RUT_TEXTS + PLATE_TEXTS + LONG_RUTS, string_array),
    ("empty texts", ["", "", "6-K", ""], string_array),
    ("NA as NaN", ["6-K", NA, "BB-1234", NA], lambda items: string_array(items, na_object=float("nan"))),
    ("NA as a str", [NA, "12.345.678-5", NA], lambda items: string_array(items, na_object="n/a")),
    ("NA as None", ["6-K", NA, NA], lambda items: string_array(items, na_object=None)),
    ("replaced", RUT_TEXTS + LONG_RUTS, replaced_items),
    ("reversed", (RUT_TEXTS + LONG_RUTS)[::-1], lambda items: string_array(items[::-1])[::-1]),
    ("strided", RUT_TEXTS[::3], lambda items: string_array([t for item in items for t in (item, "6-K", "x")])[::3]),
]


@pytest.mark.parametrize(
    ("many", "one"),
    [(_batch.rut_is_valid_many, tallador.rut.is_valid), (_batch.plate_is_valid_many, tallador.plate.is_valid)],
    ids=["rut", "plate"],
)
@pytest.mark.parametrize(
    ("items", "make"), [case[1:] for case in STRING_ARRAYS], ids=[case[0] for case in STRING_ARRAYS]
)
@foreign(NO_NUMPY)
def test_string_dtype_arrays_answer_item_by_item(many, one, items, make):
    values = make(items)
    answers = many(values)
    assert answers.dtype == numpy.bool_ and answers.shape == values.shape
    assert answers.tolist() == expected_of(one, items)


@pytest.mark.parametrize(
    "make",
    [
        lambda texts: texts.reshape(4, 9),
        lambda texts: texts.reshape(4, 9).T,
        lambda texts: texts.reshape(4, 9)[::2, 1::3],
        lambda texts: texts.reshape(3, 2, 6)[:, ::-1, ::5],
        lambda texts: texts.reshape(6, 6)[:, 2:3],
        lambda texts: numpy.broadcast_to(texts[:6], (3, 6)),
        lambda texts: numpy.broadcast_to(texts[5:6].reshape(1, 1), (4, 5)),
        lambda texts: texts[4:5].reshape(()),
    ],
    ids=["2-D", "transposed", "2-D strided", "3-D reversed", "one column", "broadcast rows", "broadcast item", "0-D"],
)
@foreign(NO_NUMPY)
def test_string_dtype_arrays_of_any_layout_agree_with_their_u_copy(make):
    texts = string_array((RUT_TEXTS + LONG_RUTS + ["6-K"] * 9)[:36])
    values = make(texts)
    answers = _batch.rut_is_valid_many(values)
    assert answers.shape == values.shape
    assert (answers == _batch.rut_is_valid_many(values.astype("U80"))).all()


@foreign(NO_NUMPY)
def test_a_string_dtype_array_long_enough_to_be_split_among_threads():
    items = ["12.345.678-5", NA, "0" * 30 + "6-K", "12.345.678-4"] * 40_000
    values = string_array(items, na_object=float("nan"))
    expected = [True, False, True, False] * 40_000
    assert _batch.rut_is_valid_many(values).tolist() == expected
    assert _batch.rut_is_valid_many(values[::-1]).tolist() == expected[::-1]
    masked = numpy.ma.masked_array(values, mask=[False, False, True, False] * 40_000)
    assert _batch.rut_is_valid_many(masked).tolist() == [True, False, False, False] * 40_000


@foreign(NO_NUMPY)
def test_a_string_dtype_array_rewritten_meanwhile_is_read_whole_item_by_item():
    # Each write replaces a long valid RUT by another of another length; the
    # allocator lock keeps a check from reading an item half replaced.
    forms = ["0" * 20 + "12.345.678-5", "  6-K" + " " * 30]
    values = string_array([forms[0]] * 70_000)
    answers = []
    checker = threading.Thread(target=lambda: answers.extend(_batch.rut_is_valid_many(values).all() for _ in range(20)))
    checker.start()
    for round_ in range(2000):
        values[round_ * 31 % len(values) :: 97] = forms[round_ % 2]
    checker.join()
    assert answers == [True] * 20


@pytest.mark.parametrize("shape", [(0,), (0, 3), (3, 0)])
@foreign(NO_NUMPY)
def test_empty_string_dtype_arrays(shape):
    values = numpy.empty(shape, dtype=numpy.dtypes.StringDType())
    answers = _batch.rut_is_valid_many(values)
    assert answers.shape == shape and not answers.any()


@foreign(NO_NUMPY)
def test_the_string_dtype_entries_refuse_what_they_cannot_read():
    strings = string_array(["6-K", "x"])
    for values in (numpy.array(["6-K", "x"]), numpy.array(["6-K", "x"], dtype=object), ["6-K", "x"]):
        with pytest.raises(TypeError, match="a NumPy array of StringDType was expected"):
            native.rut_numpy_strings(values, bytearray(2))
    with pytest.raises(ValueError, match="a buffer of 2 one-byte items was expected, not of 3 bytes"):
        native.plate_numpy_strings(strings, bytearray(3))
    out = bytearray(b"\7\7")
    assert native.rut_numpy_strings(strings, out) is True and out == b"\1\0"


# ---- Arrow ---------------------------------------------------------------


def arrow_arrays(texts):
    """The texts, with nulls between them, as every Arrow array that is read."""
    with_nulls = [value for text in texts for value in (text, None)]
    base = pyarrow.array(with_nulls, type=pyarrow.string())
    for kind in (pyarrow.string(), pyarrow.large_string(), pyarrow.string_view()):
        array = base.cast(kind)
        yield str(kind), array, with_nulls
        yield f"{kind} sliced", array.slice(3, len(with_nulls) - 5), with_nulls[3:-2]


@pytest.mark.parametrize(("many", "one", "texts"), KINDS)
@foreign(NO_PYARROW)
def test_arrow_string_arrays_give_boolean_arrays_without_nulls(many, one, texts):
    for label, values, items in arrow_arrays(texts):
        answers = many(values)
        assert isinstance(answers, pyarrow.BooleanArray), label
        assert answers.null_count == 0, label
        assert answers.to_pylist() == [one(item) for item in items], label


@foreign(NO_PYARROW)
def test_string_views_longer_than_twelve_bytes():
    texts = ["12.345.678-5", "   12.345.678-5   ", "x" * 40, "12.345.678-4     "]
    answers = _batch.rut_is_valid_many(pyarrow.array(texts, type=pyarrow.string_view()))
    assert answers.to_pylist() == [tallador.rut.is_valid(text) for text in texts]


@foreign(NO_PYARROW)
def test_a_chunked_array_gives_a_chunked_array_chunk_for_chunk():
    chunks = [["12.345.678-5", None], [], ["6-K", "6-J", "1-9"]]
    values = pyarrow.chunked_array(chunks, type=pyarrow.string())
    answers = _batch.rut_is_valid_many(values)
    assert isinstance(answers, pyarrow.ChunkedArray) and answers.type == pyarrow.bool_()
    assert [len(chunk) for chunk in answers.chunks] == [2, 0, 3]
    assert answers.to_pylist() == [True, False, True, False, True]


@foreign(NO_PYARROW)
def test_dictionary_encoded_strings_are_read_as_their_strings():
    texts = ["12.345.678-5", None, "6-K", "12.345.678-5", "6-J", "6-K"]
    values = pyarrow.array(texts).dictionary_encode()
    expected = [True, False, True, True, False, True]
    assert _batch.rut_is_valid_many(values).to_pylist() == expected
    assert _batch.rut_is_valid_many(values.slice(2)).to_pylist() == expected[2:]
    chunked = _batch.rut_is_valid_many(pyarrow.chunked_array([values, values.slice(4)]))
    assert chunked.type == pyarrow.bool_() and chunked.null_count == 0
    assert chunked.to_pylist() == expected + expected[4:]


@pytest.mark.parametrize(
    "make",
    [
        lambda: pyarrow.array([], type=pyarrow.string()),
        lambda: pyarrow.array([], type=pyarrow.string_view()),
        lambda: pyarrow.array([None, None], type=pyarrow.string()),
    ],
    ids=["string", "string_view", "nulls"],
)
@foreign(NO_PYARROW)
def test_empty_and_all_null_arrow_arrays(make):
    values = make()
    answers = _batch.rut_is_valid_many(values)
    assert answers.to_pylist() == [False] * len(values)


@foreign(NO_PYARROW)
def test_an_empty_chunked_array():
    answers = _batch.rut_is_valid_many(pyarrow.chunked_array([], type=pyarrow.large_string()))
    assert isinstance(answers, pyarrow.ChunkedArray) and len(answers) == 0


class Producer:
    """An Arrow producer that is not pyarrow's own: only the capsule methods."""

    def __init__(self, values):
        self.values = values

    def __arrow_c_array__(self, requested_schema=None):
        return self.values.__arrow_c_array__(requested_schema)


class StreamProducer(Producer):
    """A producer of a stream only: its __arrow_c_array__ is None, as the
    data model writes a method that a class does not offer."""

    def __arrow_c_stream__(self, requested_schema=None):
        return self.values.__arrow_c_stream__(requested_schema)

    __arrow_c_array__ = None


@foreign(NO_PYARROW)
def test_any_arrow_producer_is_read_through_its_capsules():
    texts = ["12.345.678-5", None, "6-k", "6-J"]
    answers = _batch.rut_is_valid_many(Producer(pyarrow.array(texts, type=pyarrow.large_string())))
    assert isinstance(answers, pyarrow.BooleanArray) and answers.to_pylist() == [True, False, True, False]
    chunked = pyarrow.chunked_array([texts, texts[1:]])
    answers = _batch.rut_is_valid_many(StreamProducer(chunked))
    assert isinstance(answers, pyarrow.ChunkedArray)
    assert answers.to_pylist() == [True, False, True, False] + [False, True, False]
    with pytest.raises(TypeError, match="not one of Arrow format 'l'"):
        _batch.rut_is_valid_many(Producer(pyarrow.array([1])))


@foreign(NO_PYARROW)
def test_a_long_stream_is_checked_in_runs():
    # More items than one run holds, in chunks of uneven lengths.
    texts = ["12.345.678-5", None, "6-k", "6-J", "x"] * 250_000
    lengths = [1, 99_999, 700_000, 0, 300_000, 149_993, 7, 0]
    starts = [sum(lengths[:k]) for k in range(len(lengths))]
    base = pyarrow.array(texts)
    chunked = pyarrow.chunked_array([base.slice(start, length) for start, length in zip(starts, lengths, strict=True)])
    answers = _batch.rut_is_valid_many(chunked)
    assert [len(chunk) for chunk in answers.chunks] == lengths
    assert answers.to_pylist() == [True, False, True, False, False] * 250_000


@foreign(NO_PYARROW)
def test_a_large_arrow_array_is_checked_while_other_threads_run():
    values = pyarrow.array(["12.345.678-5", "12.345.678-4", None] * 1_000_000)
    assert _batch.rut_is_valid_many(values.slice(0, 9000)).to_pylist() == [True, False, False] * 3000
    # The native entry alone, as pyarrow may let the interpreter go while it builds the answers' array.
    assert another_thread_runs_during(lambda: native.rut_arrow(*values.__arrow_c_array__(), 1))


# ---- every container alike -------------------------------------------------

TEXT = st.text(alphabet=st.sampled_from("0123456789kK.-  CLñ‐１５\u00a0BCDFGHJ·"), max_size=16)


@settings(max_examples=150, deadline=None)
@given(st.lists(st.one_of(TEXT, st.sampled_from(RUT_TEXTS + PLATE_TEXTS)), max_size=30))
@foreign(NO_NUMPY, NO_PYARROW)
def test_every_container_agrees_with_is_valid(texts):
    for many, one in (
        (_batch.rut_is_valid_many, tallador.rut.is_valid),
        (_batch.plate_is_valid_many, tallador.plate.is_valid),
    ):
        expected = [one(text) for text in texts]
        assert many(texts) == expected
        assert many(numpy.array(texts, dtype="U20")).tolist() == expected
        assert many(numpy.array(texts, dtype=object)).tolist() == expected
        assert many(numpy.array(texts, dtype=numpy.dtypes.StringDType())).tolist() == expected
        assert many(pyarrow.array(texts, type=pyarrow.string())).to_pylist() == expected
        assert many(pyarrow.array(texts, type=pyarrow.string_view())).to_pylist() == expected


def items_of(result):
    """The items of a bulk call's result, of whichever kind it is."""
    if isinstance(result, list):
        return result
    return result.to_pylist() if hasattr(result, "to_pylist") else result.tolist()


PLATE_ALPHABET = st.sampled_from(
    list("BCDFKLPWXYZbcdkzAEIMQUaeu0123456789-. \t·")
    + ["\u00a0", "\u0085", "\u2000", "\u3000", "‐", "・", "÷", "\x00", "_", "Ñ", "５"]
)


@settings(max_examples=100, deadline=None)
@given(st.lists(st.text(alphabet=PLATE_ALPHABET, min_size=4, max_size=12), min_size=30, max_size=70))
@foreign(NO_NUMPY, NO_PYARROW)
def test_every_container_of_written_plates_agrees_with_is_valid_and_validate(texts):
    # Many at once, so that the frame kernels read whole blocks of them.
    expected = [tallador.plate.is_valid(text) for text in texts]
    forms = [normalize_one(text) for text in texts]
    for values in (
        texts,
        tuple(texts),
        numpy.array(texts),
        numpy.array(texts, dtype=object),
        numpy.array(texts, dtype=numpy.dtypes.StringDType()),
        pyarrow.array(texts, type=pyarrow.string()),
        pyarrow.array(texts, type=pyarrow.large_string()),
        pyarrow.array(texts, type=pyarrow.string_view()),
    ):
        assert items_of(tallador.plate.is_valid_many(values)) == expected, type(values)
        assert items_of(tallador.plate.normalize_many(values)) == forms, type(values)


def mixed_plates(count, seed=5):
    """Plates of the four layouts written as people write them (either case,
    a separator or blank between letters and digits, or none), one in ten
    without a numeric form or a layout."""
    draw = random.Random(seed)
    letters = "BCDFGHJKLPRSTVWXYZ"
    layouts = [(3, 2), (3, 3), (4, 2), (2, 4)]
    texts = []
    for _ in range(count):
        head_size, digit_count = draw.choice(layouts)
        head = "".join(draw.choices(letters, k=head_size))
        digits = "".join(draw.choices("0123456789", k=digit_count))
        if draw.random() < 0.05:
            head = "A" + head[1:] if head_size > 2 else "QQ"
        elif draw.random() < 0.05:
            digits += "1"
        text = head + draw.choice(["", "-", " ", "·", ".", "\u00a0", "\u2000"]) + digits
        texts.append(text.lower() if draw.random() < 0.3 else text)
    return texts


@foreign(NO_NUMPY, NO_PYARROW)
def test_many_written_plates_in_every_container_answer_as_one_by_one():
    texts = mixed_plates(5000)
    expected = [tallador.plate.is_valid(text) for text in texts]
    assert 0.8 < sum(expected) / len(expected) < 0.95
    forms = [normalize_one(text) for text in texts]
    with_nulls = texts[:100] + [None] + texts[100:]
    arrow = pyarrow.array(with_nulls, type=pyarrow.string())
    for label, values in numpy_arrays(texts):
        assert tallador.plate.is_valid_many(values).tolist() == expected, label
    for label, values in [("list", texts), ("tuple", tuple(texts))]:
        assert tallador.plate.is_valid_many(values) == expected, label
        assert tallador.plate.normalize_many(values) == forms, label
    for kind in (pyarrow.string(), pyarrow.large_string(), pyarrow.string_view()):
        values = arrow.cast(kind)
        assert tallador.plate.is_valid_many(values).to_pylist() == expected[:100] + [False] + expected[100:], kind
        assert (
            tallador.plate.is_valid_many(values.slice(37)).to_pylist()
            == (expected[:100] + [False] + expected[100:])[37:]
        )
        assert tallador.plate.normalize_many(values).to_pylist() == forms[:100] + [None] + forms[100:], kind
    chunked = pyarrow.chunked_array([arrow.slice(0, 1001), arrow.slice(1001)])
    assert tallador.plate.is_valid_many(chunked).to_pylist() == expected[:100] + [False] + expected[100:]


# ---- refusals ------------------------------------------------------------


@pytest.mark.parametrize(
    "values",
    [
        "12.345.678-5",
        12345678,
        None,
        {"12.345.678-5": 1},
        {"12.345.678-5"},
        iter(["6-K"]),
        b"6-K",
        range(3),
    ],
    ids=repr,
)
def test_other_collections_are_a_type_error(values):
    with pytest.raises(TypeError, match=r"is_valid_many\(\) takes a list or tuple"):
        _batch.rut_is_valid_many(values)
    with pytest.raises(TypeError, match=r"is_valid_many\(\) takes a list or tuple"):
        _batch.plate_is_valid_many(values)


@pytest.mark.parametrize("items", [[1, 2], [b"6-K"], [1.5], [True]], ids=repr)
@foreign(NO_NUMPY)
def test_numpy_arrays_of_other_items_are_a_type_error(items):
    with pytest.raises(TypeError, match="NumPy array of strings, not one of dtype"):
        _batch.rut_is_valid_many(numpy.array(items))


@pytest.mark.parametrize(
    ("make", "format_"),
    [
        (lambda: pyarrow.array([1, 2]), "l"),
        (lambda: pyarrow.array([b"6-K"]), "z"),
        (lambda: pyarrow.array([1, 1]).dictionary_encode(), "l"),
        (lambda: pyarrow.chunked_array([[1.5]]), "g"),
        (lambda: pyarrow.table({"rut": ["6-K"]}), "+s"),
    ],
    ids=["int64", "binary", "dictionary of int64", "chunked double", "table"],
)
@foreign(NO_PYARROW)
def test_arrow_arrays_of_other_items_are_a_type_error(make, format_):
    with pytest.raises(TypeError, match=f"an Arrow array of strings .* not one of Arrow format '{re.escape(format_)}'"):
        _batch.rut_is_valid_many(make())


def test_the_native_entries_refuse_what_they_cannot_read():
    with pytest.raises(TypeError, match="'int' object is not an instance of 'list or tuple'"):
        native.rut_list(3)
    with pytest.raises(ValueError, match="a buffer of 2 one-byte items was expected, not of 3 bytes"):
        native.rut_list_into(["a", "b"], bytearray(3))
    with pytest.raises(BufferError):
        native.rut_list_into(["a"], b"\0")  # not writable
    with pytest.raises(TypeError, match="native-order UCS-4 text was expected, not of format 'B'"):
        native.rut_ucs4(b"abcd", bytearray(4))
    with pytest.raises(TypeError, match="argument 'schema': a PyCapsule named 'arrow_schema' was expected"):
        native.rut_arrow(None, None)
    with pytest.raises(TypeError, match=r"plate_list\(\) missing 1 required positional argument: 'values'"):
        native.plate_list()


def test_the_native_entries_write_into_buffers():
    out = bytearray(b"\7" * 4)
    assert native.rut_list_into(["12.345.678-5", None, "6-K", "6-J"], out) is None
    assert out == b"\1\0\1\0"
    ucs4 = array.array("w", "7K")  # items of one point each
    answers = bytearray(2)
    native.rut_ucs4(ucs4, answers)
    assert answers == b"\0\0"


@foreign(NO_PYARROW)
def test_the_arrow_entries_refuse_capsules_of_other_kinds():
    schema, array_ = pyarrow.array(["6-K"]).__arrow_c_array__()
    with pytest.raises(TypeError, match="argument 'schema': a PyCapsule named 'arrow_schema' was expected"):
        native.rut_arrow(array_, schema)
    with pytest.raises(TypeError, match="argument 'stream': a PyCapsule named 'arrow_array_stream' was expected"):
        native.plate_arrow_stream(schema)
    with pytest.raises(TypeError, match=r"rut_arrow\(\) missing 1 required positional argument: 'array'"):
        native.rut_arrow(schema)


def test_a_long_list_split_among_threads_keeps_its_long_non_ascii_items():
    # Long non-ASCII strs are left by the threads to the calling thread; a list is split from 2 * 4 Mi items.
    long_valid = " " * 70 + "１２.３４５.６７８-５"
    long_invalid = "ñ" * 80
    pattern = ["12.345.678-5", "12.345.678-4", long_valid, long_invalid, "１２345678-5", None]
    texts = pattern * (2 * 2**22 // len(pattern) + 1)
    expected = [tallador.rut.is_valid(text) for text in pattern] * (len(texts) // len(pattern))
    assert expected[2] and not expected[3]
    assert _batch.rut_is_valid_many(texts) == expected
    out = bytearray(len(texts))
    native.rut_list_into(texts, out)
    assert list(out) == expected
    assert _batch.rut_is_valid_many(tuple(texts), threads=3) == expected


# ---- nothing crashes -------------------------------------------------------


class Out:
    """An `out` whose buffer request first runs `effect` on the values."""

    def __init__(self, values, effect, size):
        self.values, self.effect, self.storage = values, effect, bytearray(size)

    def __buffer__(self, flags):
        self.effect(self.values)
        return memoryview(self.storage)


def refuse(values):
    raise RuntimeError("no buffer today")


# (what the buffer request does to the list, the size of its buffer, the
# error, or None where the answers are those of the items it left).
BUFFER_EFFECTS = [
    pytest.param(
        list.clear,
        1000,
        (ValueError, "a buffer of 0 one-byte items was expected, not of 1000 bytes"),
        id="clears the list",
    ),
    pytest.param(list.clear, 0, None, id="clears the list, buffer fits"),
    pytest.param(
        lambda values: values.extend(values),
        1000,
        (ValueError, "a buffer of 2000 one-byte items was expected"),
        id="grows the list",
    ),
    pytest.param(
        lambda values: values.__setitem__(slice(None), ["6-K", "BB-1234"] * 500), 1000, None, id="replaces the items"
    ),
    pytest.param(refuse, 1000, (RuntimeError, "no buffer today"), id="raises"),
]


@pytest.mark.parametrize(
    ("entry", "one"),
    [(native.rut_list_into, tallador.rut.is_valid), (native.plate_list_into, tallador.plate.is_valid)],
    ids=["rut", "plate"],
)
@pytest.mark.parametrize(("effect", "size", "error"), BUFFER_EFFECTS)
def test_a_buffer_request_that_changes_the_list_is_answered_after_it(entry, one, effect, size, error):
    # Items made here, so that emptying the list frees them.
    values = [f"{n:,}-{n % 11}".replace(",", ".") for n in range(1_000_000, 1_001_000)]
    out = Out(values, effect, size)
    if error is None:
        assert entry(values, out) is None
        assert list(out.storage) == [one(value) for value in values]
    else:
        with pytest.raises(error[0], match=error[1]):
            entry(values, out)


# The Arrow C data interface, made with ctypes: a producer written in Python.
class CSchema(ctypes.Structure):
    pass


class CArray(ctypes.Structure):
    pass


class CStream(ctypes.Structure):
    pass


SCHEMA_RELEASE = ctypes.CFUNCTYPE(None, ctypes.POINTER(CSchema))
ARRAY_RELEASE = ctypes.CFUNCTYPE(None, ctypes.POINTER(CArray))
CSchema._fields_ = [
    ("format", ctypes.c_char_p),
    ("name", ctypes.c_char_p),
    ("metadata", ctypes.c_char_p),
    ("flags", ctypes.c_int64),
    ("n_children", ctypes.c_int64),
    ("children", ctypes.c_void_p),
    ("dictionary", ctypes.c_void_p),
    ("release", SCHEMA_RELEASE),
    ("private_data", ctypes.c_void_p),
]
CArray._fields_ = [
    ("length", ctypes.c_int64),
    ("null_count", ctypes.c_int64),
    ("offset", ctypes.c_int64),
    ("n_buffers", ctypes.c_int64),
    ("n_children", ctypes.c_int64),
    ("buffers", ctypes.POINTER(ctypes.c_void_p)),
    ("children", ctypes.c_void_p),
    ("dictionary", ctypes.c_void_p),
    ("release", ARRAY_RELEASE),
    ("private_data", ctypes.c_void_p),
]
GET_SCHEMA = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(CStream), ctypes.POINTER(CSchema))
GET_NEXT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(CStream), ctypes.POINTER(CArray))
GET_LAST_ERROR = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.POINTER(CStream))
STREAM_RELEASE = ctypes.CFUNCTYPE(None, ctypes.POINTER(CStream))
CStream._fields_ = [
    ("get_schema", GET_SCHEMA),
    ("get_next", GET_NEXT),
    ("get_last_error", GET_LAST_ERROR),
    ("release", STREAM_RELEASE),
    ("private_data", ctypes.c_void_p),
]
NEW_CAPSULE = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p)(
    ("PyCapsule_New", ctypes.pythonapi)
)
CAPSULE_NAMES = {CSchema: b"arrow_schema", CArray: b"arrow_array", CStream: b"arrow_array_stream"}


class CProducer:
    """Arrow structs whose callbacks are Python functions.  Every struct
    handed over notes in `released` that it was released."""

    def __init__(self):
        self.released = []
        self.kept = []  # what the structs point at
        self.message = ctypes.create_string_buffer(b"the producer gave up")

    def keep(self, *objects):
        self.kept.extend(objects)
        return objects[0]

    def release(self, prototype, name):
        def release(pointer):
            self.released.append(name)
            pointer.contents.release = prototype()  # null: released

        return self.keep(prototype(release))

    def capsule(self, struct):
        self.keep(struct)
        return NEW_CAPSULE(ctypes.addressof(struct), CAPSULE_NAMES[type(struct)], None)

    def schema(self, format_=b"u"):
        return CSchema(format=format_, release=self.release(SCHEMA_RELEASE, "schema"))

    def array(self, texts, **fields):
        data = self.keep(ctypes.create_string_buffer("".join(texts).encode()))
        ends = itertools.accumulate((len(text.encode()) for text in texts), initial=0)
        offsets = self.keep((ctypes.c_int32 * (len(texts) + 1))(*ends))
        buffers = self.keep((ctypes.c_void_p * 3)(None, ctypes.addressof(offsets), ctypes.addressof(data)))
        array_ = CArray(length=len(texts), n_buffers=3, buffers=buffers, release=self.release(ARRAY_RELEASE, "array"))
        for name, value in fields.items():
            setattr(array_, name, value)
        return array_

    def stream(self, format_=b"u", chunks=(), schema_error=0):
        """A stream of `chunks`, each an array or an error code to fail with."""
        pending = iter(chunks)

        def get_schema(stream, out):
            if not schema_error:
                out[0] = self.schema(format_)
            return schema_error

        def get_next(stream, out):
            chunk = next(pending, CArray())  # a released array ends the stream
            if isinstance(chunk, int):
                return chunk
            out[0] = chunk
            return 0

        callbacks = (
            GET_SCHEMA(get_schema),
            GET_NEXT(get_next),
            GET_LAST_ERROR(lambda stream: ctypes.addressof(self.message)),
            self.release(STREAM_RELEASE, "stream"),
        )
        self.keep(*callbacks)
        return self.capsule(CStream(*callbacks))


STREAM_FAULT = r"the Arrow stream failed \(error 5\): the producer gave up"
TOO_LONG = r"length \(9223372036854775807\) and offset \(0\) are more items than its offsets could hold in memory"

# (the stream's schema and chunks, the error, the structs handed over): on
# every path each of those, and the stream, is released once, and the error
# is the reader's.
STREAM_PATHS = [
    pytest.param(dict(schema_error=errno.EIO), OSError, STREAM_FAULT, [], id="get_schema fails"),
    pytest.param(dict(format_=b"l"), TypeError, "not one of Arrow format 'l'", ["schema"], id="not strings"),
    pytest.param(dict(chunks=[errno.EIO]), OSError, STREAM_FAULT, ["schema"], id="get_next fails at once"),
    pytest.param(
        dict(chunks=["6-K", errno.EIO]), OSError, STREAM_FAULT, ["array", "schema"], id="get_next fails after a chunk"
    ),
    pytest.param(
        dict(chunks=["6-K", {"n_buffers": 2}]),
        ValueError,
        "has 2 buffers, not the 3 of its type",
        ["array", "array", "schema"],
        id="a chunk lacks buffers",
    ),
    pytest.param(
        dict(chunks=[{"length": 2**63 - 1}]), ValueError, TOO_LONG, ["array", "schema"], id="a chunk too long"
    ),
]


def stream_of(producer, chunks=(), **settings):
    def made(chunk):
        if isinstance(chunk, int):
            return chunk
        return producer.array(["6-K"], **chunk) if isinstance(chunk, dict) else producer.array([chunk])

    return producer.stream(chunks=[made(chunk) for chunk in chunks], **settings)


@pytest.mark.parametrize(
    "entry",
    [
        native.rut_arrow_stream,
        native.plate_arrow_stream,
        native_transform.rut_hyphen_arrow_stream,
        native_transform.rut_number_arrow_stream,
        native_transform.plate_verifier_arrow_stream,
    ],
    ids=["rut", "plate", "rut_hyphen", "rut_number", "plate_verifier"],
)
@pytest.mark.parametrize(("settings", "error", "message", "released"), STREAM_PATHS)
def test_every_error_path_of_a_stream_releases_what_it_was_handed(entry, settings, error, message, released):
    producer = CProducer()
    with pytest.raises(error, match=message):
        entry(stream_of(producer, **settings))
    assert sorted(producer.released) == sorted(released + ["stream"])


def test_a_stream_of_a_python_producer_is_read_and_released():
    producer = CProducer()
    capsule = producer.stream(
        chunks=[producer.array(["12.345.678-5", "x"]), producer.array([]), producer.array(["6-k"])]
    )
    assert native.rut_arrow_stream(capsule) == [(bytearray(b"\1"), 2), (bytearray(), 0), (bytearray(b"\1"), 1)]
    assert sorted(producer.released) == ["array"] * 3 + ["schema", "stream"]
    # The stream was taken out of its capsule, as a consumer does: once.
    with pytest.raises(ValueError, match="argument 'stream': the Arrow arrow_array_stream was already released"):
        native.rut_arrow_stream(capsule)


class CapsuleProducer:
    """Anything with __arrow_c_array__, here the capsules of a CProducer."""

    def __init__(self, capsules):
        self.capsules = capsules

    def __arrow_c_array__(self, requested_schema=None):
        return self.capsules


# Counts that do not fit, each a ValueError that names it.
ARRAY_FAULTS = [
    pytest.param({"length": 2**63 - 1}, TOO_LONG, id="length 2**63-1"),
    pytest.param({"length": -1}, r"length is negative \(-1\)", id="negative length"),
    pytest.param({"offset": 2**62}, r"length \(1\) and offset \(4611686018427387904\)", id="offset"),
    pytest.param({"null_count": -3}, r"null count is negative \(-3\)", id="null count"),
    pytest.param({"n_buffers": 4}, "has 4 buffers, not the 3 of its type", id="buffers"),
    pytest.param({"buffers": None}, "has no buffers", id="no buffers"),
]


@pytest.mark.parametrize(
    "check",
    [
        pytest.param(lambda capsules: native.rut_arrow(*capsules), id="rut_arrow"),
        pytest.param(lambda capsules: tallador.plate.is_valid_many(CapsuleProducer(capsules)), id="is_valid_many"),
        pytest.param(lambda capsules: native_transform.rut_number_arrow(*capsules), id="rut_number_arrow"),
        pytest.param(lambda capsules: tallador.rut.split_many(CapsuleProducer(capsules)), id="split_many"),
    ],
)
@pytest.mark.parametrize(("fields", "message"), ARRAY_FAULTS)
def test_an_arrow_array_whose_counts_do_not_fit_is_a_value_error(check, fields, message):
    producer = CProducer()
    capsules = producer.capsule(producer.schema()), producer.capsule(producer.array(["6-K"], **fields))
    with pytest.raises(ValueError, match=message):
        check(capsules)
    assert sorted(producer.released) == ["array", "schema"]


def test_arrow_capsules_are_taken_once_and_a_wrong_one_takes_none():
    producer = CProducer()
    schema, array_ = producer.capsule(producer.schema()), producer.capsule(producer.array(["6-K", "x"]))
    with pytest.raises(TypeError, match="argument 'array': a PyCapsule named 'arrow_array' was expected"):
        native.rut_arrow(schema, schema)
    assert producer.released == []
    assert native.rut_arrow(schema, array_) == (bytearray(b"\1"), 2)
    assert sorted(producer.released) == ["array", "schema"]
    with pytest.raises(ValueError, match="argument 'schema': the Arrow arrow_schema was already released"):
        native.rut_arrow(schema, array_)


MASKED = [
    pytest.param(["12.345.678-5", "6-K", "x"], [False, True, False], "U", id="U"),
    pytest.param(["12.345.678-5", "6-K", None], [True, False, False], object, id="object"),
    pytest.param([["6-K", "7-K"], ["1-9", "6-K"]], [[False, False], [True, False]], "U", id="2-D"),
    pytest.param(["6-K", "x"], "nomask", "U", id="no mask"),  # numpy.ma.nomask
    pytest.param(["6-K", "1-9"], True, "U", id="all masked"),
]


@pytest.mark.parametrize(("texts", "mask", "dtype"), MASKED)
@foreign(NO_NUMPY)
def test_the_masked_items_of_a_masked_array_are_false(texts, mask, dtype):
    values = numpy.ma.array(texts, mask=numpy.ma.nomask if mask == "nomask" else mask, dtype=dtype)
    answers = tallador.rut.is_valid_many(values)
    expected = numpy.vectorize(tallador.rut.is_valid, otypes=[bool])(numpy.array(texts, dtype=dtype))
    assert type(answers) is numpy.ndarray and answers.dtype == numpy.bool_
    assert (answers == (expected & ~numpy.ma.getmaskarray(values))).all()


# ---- as a library ----------------------------------------------------------


@pytest.mark.parametrize("function", [_batch.rut_is_valid_many, _batch.plate_is_valid_many])
def test_the_functions_pickle_by_reference(function):
    assert pickle.loads(pickle.dumps(function)) is function
    assert function.__doc__ and "list or tuple" in function.__doc__


@pytest.mark.parametrize("module", [native, native_transform], ids=["batch", "transform"])
def test_the_native_entries_live_where_their_module_says(module):
    entries = [value for name, value in vars(module).items() if not name.startswith("__")]
    assert entries and all(callable(entry) for entry in entries)
    for entry in entries:
        assert entry.__module__ == module.__name__
        assert pickle.loads(pickle.dumps(entry)) is entry


@pytest.mark.skipif(NO_NUMPY is not None, reason=NO_NUMPY or "")
def test_neither_numpy_nor_pyarrow_is_imported_for_a_list():
    code = (
        "import sys, tallador, tallador._batch as b\n"
        "assert b.rut_is_valid_many(['12.345.678-5']) == [True]\n"
        "assert b.plate_is_valid_many(('BB-1234',)) == [True]\n"
        "print(sorted({'numpy', 'pyarrow'} & set(sys.modules)))\n"
        "import numpy\n"
        "assert b.rut_is_valid_many(numpy.array(['6-K'])).tolist() == [True]\n"
        "print('numpy.ma' in sys.modules)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    assert out.split() == ["[]", "False"]  # numpy.ma is left unloaded unless a masked array is passed


@foreign(NO_NUMPY, NO_PYARROW)
def test_threads_check_arrays_side_by_side():
    from concurrent.futures import ThreadPoolExecutor

    texts = RUT_TEXTS * 200
    expected = [tallador.rut.is_valid(text) for text in texts]
    arrow, unicode = pyarrow.array(texts), numpy.array(texts)

    def work(i):
        return (
            _batch.rut_is_valid_many(arrow).to_pylist(),
            _batch.rut_is_valid_many(unicode).tolist(),
            _batch.rut_is_valid_many(texts),
        )

    with ThreadPoolExecutor(8) as pool:
        for result in pool.map(work, range(32)):
            assert result == (expected, expected, expected)


# Samples the process's threads while a large NumPy array is checked
# detached, under the affinity (all processors, or the first N), environment
# and `threads` argument of the case.
THREAD_COUNT_PROBE = """
import os, sys, threading, numpy
from tallador import rut
cpus = sorted(os.sched_getaffinity(0))
os.sched_setaffinity(0, cpus if sys.argv[1] == "all" else cpus[:int(sys.argv[1])])
threads = None if sys.argv[2] == "None" else int(sys.argv[2])
values = numpy.array(["12.345.678-5", "9.334.748-K"] * 2_000_000)
most, done = 0, threading.Event()
def sample():
    global most
    while not done.is_set():
        most = max(most, len(os.listdir("/proc/self/task")))
sampler = threading.Thread(target=sample)
sampler.start()
for _ in range(5):
    rut.is_valid_many(values, threads=threads)
done.set()
sampler.join()
print(most - 2)  # beyond the main thread and the sampler
"""


def extra_threads(affinity, environment, threads):
    """The most threads beyond its own that the probe saw is_valid_many start."""
    needed = 1 if affinity == "all" else int(affinity)
    if len(os.sched_getaffinity(0)) < needed:
        pytest.skip(f"needs {needed} processors")
    env = {k: v for k, v in os.environ.items() if k not in ("TALLADOR_NUM_THREADS", "OMP_NUM_THREADS")}
    result = subprocess.run(
        [sys.executable, "-c", THREAD_COUNT_PROBE, affinity, str(threads)],
        env=env | environment,
        capture_output=True,
        text=True,
        check=True,
        timeout=120,
    )
    return int(result.stdout)


# (processors kept, environment, threads=, most threads started beyond the caller's)
@pytest.mark.parametrize(
    ("affinity", "environment", "threads", "most"),
    [
        ("1", {}, None, 0),
        ("all", {"TALLADOR_NUM_THREADS": "1"}, None, 0),
        ("all", {"OMP_NUM_THREADS": "1"}, None, 0),
        ("all", {"TALLADOR_NUM_THREADS": "2", "OMP_NUM_THREADS": "1"}, None, 1),
        ("2", {"TALLADOR_NUM_THREADS": "8"}, None, 1),  # the environment's count is capped too
        ("3", {}, None, 2),
        ("all", {}, 1, 0),  # the calling thread alone
        ("all", {"TALLADOR_NUM_THREADS": "8"}, 1, 0),  # the caller's count over the environment's
        ("all", {"OMP_NUM_THREADS": "1"}, 3, 2),
        ("all", {"OMP_NUM_THREADS": "1,4"}, None, 0),  # OpenMP's nested form: its first count
        ("all", {"TALLADOR_NUM_THREADS": "", "OMP_NUM_THREADS": "1"}, None, 0),  # empty: unset
        ("all", {"TALLADOR_NUM_THREADS": "two", "OMP_NUM_THREADS": "1"}, None, 0),  # no count: the next source
        ("all", {}, 2, 1),
        ("1", {}, 8, 0),  # no more than the usable processors
        ("2", {}, 8, 1),
    ],
)
@foreign(NO_NUMPY)
def test_no_thread_beyond_the_usable_processors_or_the_set_count(affinity, environment, threads, most):
    assert extra_threads(affinity, environment, threads) <= most


@foreign(NO_NUMPY)
def test_a_caller_may_ask_for_more_threads_than_the_automatic_four():
    assert 4 <= extra_threads("6", {}, 6) <= 5


# Calls that split their work (from 64 Ki values of an array) read the environment's thread count; a small
# one does not, nor does a list of fewer objects than it splits.
WARNING_PROBE = """
import json, sys, warnings
import numpy
from tallador import rut
values = numpy.array(["6-K"] * 100_000, dtype=numpy.dtypes.StringDType())
warnings.simplefilter(sys.argv[1])
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter(sys.argv[1])
    for many in (rut.is_valid_many, rut.canonical_many, rut.is_valid_many):
        try:
            many(values)
        except RuntimeWarning as error:
            print(json.dumps(["raised", str(error)]))
    rut.is_valid_many(["6-K"])
    rut.is_valid_many(["6-K"] * 100_000)
for warning in caught:
    print(json.dumps([warning.category.__name__, str(warning.message), warning.filename]))
"""

NOT_A_COUNT = "is not a thread count (a decimal integer from 1): it is ignored"


@pytest.mark.parametrize(
    ("environment", "warned"),
    [
        ({"TALLADOR_NUM_THREADS": "abc"}, ["TALLADOR_NUM_THREADS='abc'"]),
        ({"TALLADOR_NUM_THREADS": "0", "OMP_NUM_THREADS": "2x"}, ["TALLADOR_NUM_THREADS='0'", "OMP_NUM_THREADS='2x'"]),
        ({"TALLADOR_NUM_THREADS": "-1", "OMP_NUM_THREADS": "3"}, ["TALLADOR_NUM_THREADS='-1'"]),
        ({"OMP_NUM_THREADS": "2,x"}, ["OMP_NUM_THREADS='2,x'"]),
        ({"TALLADOR_NUM_THREADS": "3", "OMP_NUM_THREADS": "x"}, []),  # not read: the first source sets the count
        ({"OMP_NUM_THREADS": "2,3"}, []),
        ({"TALLADOR_NUM_THREADS": "", "OMP_NUM_THREADS": " "}, []),
    ],
)
@foreign(NO_NUMPY)
def test_an_environment_thread_count_that_is_no_count_is_warned_of_once_per_variable(environment, warned):
    env = {k: v for k, v in os.environ.items() if k not in ("TALLADOR_NUM_THREADS", "OMP_NUM_THREADS")}
    done = subprocess.run(
        [sys.executable, "-c", WARNING_PROBE, "always"],
        env=env | environment,
        capture_output=True,
        text=True,
        check=True,
        timeout=120,
    )
    seen = [json.loads(line) for line in done.stdout.splitlines()]
    assert seen == [["RuntimeWarning", f"{setting} {NOT_A_COUNT}", "<string>"] for setting in warned]


@foreign(NO_NUMPY)
def test_a_thread_count_warning_made_an_error_is_raised_by_every_call_that_reads_it():
    env = {k: v for k, v in os.environ.items() if k not in ("TALLADOR_NUM_THREADS", "OMP_NUM_THREADS")}
    done = subprocess.run(
        [sys.executable, "-c", WARNING_PROBE, "error"],
        env=env | {"OMP_NUM_THREADS": "x"},
        capture_output=True,
        text=True,
        check=True,
        timeout=120,
    )
    assert [json.loads(line) for line in done.stdout.splitlines()] == [
        ["raised", f"OMP_NUM_THREADS='x' {NOT_A_COUNT}"]
    ] * 3


def hyphen_many(values, **keywords):
    return tallador.rut.format_many(values, style="hyphen", **keywords)


BATCH_FUNCTIONS = [
    pytest.param(tallador.rut.is_valid_many, id="rut.is_valid_many"),
    pytest.param(tallador.plate.is_valid_many, id="plate.is_valid_many"),
    pytest.param(tallador.rut.canonical_many, id="canonical_many"),
    pytest.param(tallador.rut.format_many, id="format_many"),
    pytest.param(hyphen_many, id="format_many hyphen"),
    pytest.param(tallador.rut.compact_many, id="compact_many"),
    pytest.param(tallador.plate.normalize_many, id="normalize_many"),
    pytest.param(_transform.rut_verifier_many, id="rut verifier"),
    pytest.param(_transform.plate_verifier_many, id="plate verifier"),
    pytest.param(_numbers.rut_number_many, id="rut number"),
    pytest.param(_numbers.plate_numeric_many, id="plate numeric"),
]


class Index:
    """An object that is an int only through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("many", BATCH_FUNCTIONS)
@pytest.mark.parametrize(
    ("threads", "error", "message"),
    [
        (0, ValueError, "argument 'threads': a count of threads is at least 1 .*, not 0"),
        (-3, ValueError, "argument 'threads': a count of threads is at least 1 .*, not -3"),
        (-(10**30), ValueError, "argument 'threads': .* not -1000000000000000000000000000000"),
        (Index(0), ValueError, "argument 'threads': .* not 0"),
        (True, TypeError, "argument 'threads': a count of threads is an int, not a bool"),
        (False, TypeError, "argument 'threads': a count of threads is an int, not a bool"),
        (2.0, TypeError, "argument 'threads': 'float' object is not an instance of 'int'"),
        ("2", TypeError, "argument 'threads': 'str' object is not an instance of 'int'"),
        ([2], TypeError, "argument 'threads': 'list' object is not an instance of 'int'"),
    ],
)
@pytest.mark.parametrize("values", [[], ("6-K", None)], ids=["empty", "tuple"])
def test_a_thread_count_below_one_or_not_an_int_is_refused(many, threads, error, message, values):
    with pytest.raises(error, match=message):
        many(values, threads=threads)


@pytest.mark.parametrize("many", BATCH_FUNCTIONS)
def test_the_thread_count_is_a_keyword(many):
    assert many(["6-K"], threads=2) == many(["6-K"])
    with pytest.raises(TypeError, match="positional argument"):
        many(["6-K"], 2)


@foreign(NO_NUMPY, NO_PYARROW)
@pytest.mark.parametrize("many", BATCH_FUNCTIONS)
def test_every_kind_of_collection_refuses_a_bad_thread_count(many):
    kinds = [
        numpy.array(["6-K"]),
        numpy.array(["6-K"], dtype=object),
        numpy.array(["", ""], dtype="U0"),
        pyarrow.array(["6-K"]),
        pyarrow.chunked_array([["6-K"]]),
        pyarrow.chunked_array([], type=pyarrow.dictionary(pyarrow.int32(), pyarrow.string())),
    ]
    for values in kinds:
        with pytest.raises(ValueError, match="argument 'threads'"):
            many(values, threads=0)
        with pytest.raises(TypeError, match="argument 'threads'"):
            many(values, threads="1")


@pytest.mark.parametrize(
    "entry",
    [
        native.rut_list,
        native.plate_list,
        native_transform.rut_canonical_list,
        native_transform.plate_normalize_list,
    ],
)
def test_the_native_entries_take_the_thread_count_last_by_position_or_keyword(entry):
    assert entry(["6-K"], 1) == entry(["6-K"], threads=2) == entry(["6-K"], None)
    with pytest.raises(ValueError, match="argument 'threads'"):
        entry(["6-K"], threads=0)
    assert native.check_threads(None) is None and native.check_threads(3) is None
    with pytest.raises(TypeError, match="argument 'threads': 'float'"):
        native.check_threads(1.0)


# More items than three parts hold (a part holds at least 32 Ki of them),
# so that every count but 1 splits them.
SPLIT_TEXTS = (RUT_TEXTS + PLATE_TEXTS + ["012.345.678-5", "0720410"] + [None, 7]) * 3300
THREAD_COUNTS = [None, 1, 2, 3, 7, Index(5), 10**30]


@pytest.mark.parametrize("many", BATCH_FUNCTIONS)
def test_the_answers_are_the_same_for_every_thread_count(many):
    expected = many(SPLIT_TEXTS, threads=1)
    assert len(expected) > 3 * 2**15
    for threads in THREAD_COUNTS:
        assert many(SPLIT_TEXTS, threads=threads) == expected, threads
        assert many(tuple(SPLIT_TEXTS), threads=threads) == expected, threads


@foreign(NO_NUMPY, NO_PYARROW)
@pytest.mark.parametrize("many", BATCH_FUNCTIONS)
def test_the_answers_of_arrays_are_the_same_for_every_thread_count(many):
    texts = [text if isinstance(text, str) else None for text in SPLIT_TEXTS]
    expected = many(texts, threads=1)
    expected_of_blanks = many([text or "" for text in texts], threads=1)
    arrays = [
        pyarrow.array(texts),
        pyarrow.chunked_array([texts[:40_000], texts[40_000:]]),
        pyarrow.array(texts, type=pyarrow.string_view()),
        numpy.array(texts, dtype=object),
        numpy.array([text or "" for text in texts]),
    ]
    for values in arrays:
        for threads in THREAD_COUNTS:
            answers = many(values, threads=threads)
            answers = answers.to_pylist() if hasattr(answers, "to_pylist") else answers.tolist()
            if values is arrays[-1]:  # a 'U' array holds "" where the others hold None
                assert answers == expected_of_blanks, threads
            else:
                assert answers == expected, (type(values), threads)


# ---- bulk rewritings -------------------------------------------------------
# canonical_many, format_many, compact_many and plate.normalize_many: the
# oracle is the function of one value, None where it raises (or, for
# compact_many, where the value is not a str).


def canonical_one(value):
    if not tallador.rut.is_valid(value):
        return None
    compact = tallador.rut.validate(value)
    return compact[:-1].lstrip("0") + compact[-1]


def format_one(value):
    canonical = canonical_one(value)
    return None if canonical is None else tallador.rut.format(canonical)


def compact_one(value):
    return tallador.rut.compact(value) if isinstance(value, str) else None


def normalize_one(value):
    return tallador.plate.validate(value) if tallador.plate.is_valid(value) else None


def hyphen_one(value):
    canonical = canonical_one(value)
    return None if canonical is None else f"{canonical[:-1]}-{canonical[-1]}"


def rut_verifier_one(value):
    canonical = canonical_one(value)
    return None if canonical is None else canonical[-1]


def plate_verifier_one(value):
    return tallador.plate.calc_check_digit(value) if tallador.plate.is_valid(value) else None


def rut_number_one(value):
    canonical = canonical_one(value)
    return None if canonical is None else int(canonical[:-1])


def plate_numeric_one(value):
    return tallador.plate.numeric(value) if tallador.plate.is_valid(value) else None


LEADING_ZEROS = ["012.345.678-5", "0123456785", "0720410", "06-K"]
# A plate whose compact form fits a layout but has no numeric form: normalize gives a form, the verifier none.
NO_NUMERIC = ["AEI-123", "QQ1234"]
TRANSFORMS = [
    pytest.param(tallador.rut.canonical_many, canonical_one, RUT_TEXTS + LEADING_ZEROS, id="canonical"),
    pytest.param(tallador.rut.format_many, format_one, RUT_TEXTS + LEADING_ZEROS, id="format"),
    pytest.param(tallador.rut.compact_many, compact_one, RUT_TEXTS + ["ñu-1", "é"], id="compact"),
    pytest.param(tallador.plate.normalize_many, normalize_one, PLATE_TEXTS, id="normalize"),
    pytest.param(hyphen_many, hyphen_one, RUT_TEXTS + LEADING_ZEROS, id="format hyphen"),
    pytest.param(_transform.rut_verifier_many, rut_verifier_one, RUT_TEXTS + LEADING_ZEROS, id="rut verifier"),
    pytest.param(_transform.plate_verifier_many, plate_verifier_one, PLATE_TEXTS + NO_NUMERIC, id="plate verifier"),
    pytest.param(_numbers.rut_number_many, rut_number_one, RUT_TEXTS + LEADING_ZEROS, id="rut number"),
    pytest.param(_numbers.plate_numeric_many, plate_numeric_one, PLATE_TEXTS + NO_NUMERIC, id="plate numeric"),
]
# The Arrow array of a verb's results, where it is not a string array.
NUMBER_VERBS = {_numbers.rut_number_many, _numbers.plate_numeric_many}


def arrow_kind(many):
    """The pyarrow array class and type of the results of `many`."""
    return (pyarrow.Int64Array, pyarrow.int64()) if many in NUMBER_VERBS else (pyarrow.StringArray, pyarrow.string())


@pytest.mark.parametrize(
    ("text", "canonical", "dotted"),
    [
        ("12.345.678-5", "123456785", "12.345.678-5"),
        ("012.345.678-5", "123456785", "12.345.678-5"),
        ("0720410", "720410", "72.041-0"),
        ("6-k", "6K", "6-K"),
        ("12.345.678-4", None, None),
        ("", None, None),
    ],
)
def test_canonical_and_dotted_forms(text, canonical, dotted):
    assert tallador.rut.canonical_many([text]) == [canonical]
    assert tallador.rut.format_many([text]) == [dotted]


@pytest.mark.parametrize(("many", "one", "texts"), TRANSFORMS)
def test_a_list_or_tuple_gives_each_items_form_or_none(many, one, texts):
    values = texts + NOT_STR + [Str(text) for text in texts] + ["12345678-5\ud800", "\udc00"]
    expected = [one(value) for value in values]
    assert many(values) == expected
    assert many(tuple(values)) == expected
    assert None in expected and any(form is not None for form in expected)
    assert many([]) == []


def arrow_inputs(texts):
    """The texts, with nulls between them, as every Arrow array that is rewritten."""
    items = [value for text in texts for value in (text, None)]
    base = pyarrow.array(items, type=pyarrow.string())
    for kind in (pyarrow.string(), pyarrow.large_string(), pyarrow.string_view()):
        yield str(kind), base.cast(kind), items
        yield f"{kind} sliced", base.cast(kind).slice(3, len(items) - 5), items[3:-2]
    yield "dictionary", base.dictionary_encode(), items
    yield "producer", Producer(base.cast(pyarrow.large_string())), items


@pytest.mark.parametrize(("many", "one", "texts"), TRANSFORMS)
@foreign(NO_PYARROW)
def test_an_arrow_array_gives_a_string_array_null_where_none(many, one, texts):
    array_class, array_type = arrow_kind(many)
    for label, values, items in arrow_inputs(texts):
        forms = many(values)
        assert isinstance(forms, array_class) and forms.type == array_type, label
        assert forms.to_pylist() == [one(item) for item in items], label
        forms.validate(full=True)


@pytest.mark.parametrize(("many", "one", "texts"), TRANSFORMS)
@foreign(NO_PYARROW)
def test_a_transform_of_a_chunked_array_gives_a_chunked_array_chunk_for_chunk(many, one, texts):
    chunks = [texts[:3], [], [None], texts[3:]]
    expected = [one(text) for chunk in chunks for text in chunk]
    for values in (
        pyarrow.chunked_array(chunks, type=pyarrow.string()),
        StreamProducer(pyarrow.chunked_array(chunks, type=pyarrow.string_view())),
        pyarrow.chunked_array([pyarrow.array(chunk, type=pyarrow.string()).dictionary_encode() for chunk in chunks]),
    ):
        forms = many(values)
        assert isinstance(forms, pyarrow.ChunkedArray) and forms.type == arrow_kind(many)[1]
        assert [len(chunk) for chunk in forms.chunks] == [len(chunk) for chunk in chunks]
        assert forms.to_pylist() == expected
    assert len(many(pyarrow.chunked_array([], type=pyarrow.large_string()))) == 0


@pytest.mark.parametrize(("many", "one", "texts"), TRANSFORMS)
@foreign(NO_NUMPY)
def test_a_numpy_array_gives_an_object_array_of_its_shape(many, one, texts):
    expected = [one(text) for text in texts]
    for label, values in numpy_arrays(texts):
        forms = many(values)
        assert isinstance(forms, numpy.ndarray) and forms.dtype == object, label
        assert forms.shape == values.shape and forms.tolist() == expected, label
    grid = many(numpy.array([texts[:2], texts[2:4]]))
    assert grid.shape == (2, 2) and grid.tolist() == [expected[:2], expected[2:4]]
    masked = many(numpy.ma.masked_array(texts[:3], mask=[False, True, False]))
    assert masked.tolist() == [expected[0], None, expected[2]]


@pytest.mark.parametrize(("many", "one", "texts"), TRANSFORMS)
@foreign(NO_NUMPY)
def test_string_dtype_arrays_are_rewritten_item_by_item_none_where_missing(many, one, texts):
    items = [NA] + texts + LONG_RUTS + ["ß-1", NA]
    present = [item for item in items if item is not NA]
    for label, values, held in (
        ("NA as NaN", string_array(items, na_object=float("nan")), items),
        ("NA as a str", string_array(items, na_object="n/a"), items),
        ("replaced", replaced_items(present), present),
    ):
        expected = [None if item is NA else one(item) for item in held]
        forms = many(values)
        assert forms.dtype == object and forms.tolist() == expected, label
        assert many(values[::-1]).tolist() == expected[::-1], label
    expected = [None if item is NA else one(item) for item in items]
    grid = string_array(items * 2, na_object=None).reshape(2, -1).T
    assert many(grid).tolist() == [[form, form] for form in expected]
    long = string_array(items * 20_000, na_object=None)
    assert many(long[::2]).tolist() == (expected * 20_000)[::2]


@foreign(NO_PYARROW)
def test_long_columns_split_among_threads_keep_every_item_in_place():
    texts = (RUT_TEXTS + LEADING_ZEROS + [None]) * 4000
    for many, one in (
        (tallador.rut.canonical_many, canonical_one),
        (tallador.rut.format_many, format_one),
        (tallador.rut.compact_many, compact_one),
        (hyphen_many, hyphen_one),
        (_transform.rut_verifier_many, rut_verifier_one),
        (_numbers.rut_number_many, rut_number_one),
    ):
        expected = [one(text) for text in texts]
        assert many(texts) == expected
        assert many(pyarrow.array(texts)).to_pylist() == expected
        assert many(pyarrow.array(texts, type=pyarrow.string_view())).to_pylist() == expected


@settings(max_examples=100, deadline=None)
@given(st.lists(st.one_of(TEXT, st.sampled_from(RUT_TEXTS + PLATE_TEXTS + LEADING_ZEROS)), max_size=30))
@foreign(NO_NUMPY, NO_PYARROW)
def test_every_collection_agrees_with_the_function_of_one_value(texts):
    for many, one in (
        (tallador.rut.canonical_many, canonical_one),
        (tallador.rut.format_many, format_one),
        (tallador.rut.compact_many, compact_one),
        (tallador.plate.normalize_many, normalize_one),
        (hyphen_many, hyphen_one),
        (_transform.rut_verifier_many, rut_verifier_one),
        (_transform.plate_verifier_many, plate_verifier_one),
        (_numbers.rut_number_many, rut_number_one),
        (_numbers.plate_numeric_many, plate_numeric_one),
    ):
        expected = [one(text) for text in texts]
        assert many(texts) == expected
        assert many(numpy.array(texts, dtype=object)).tolist() == expected
        assert many(numpy.array(texts, dtype=numpy.dtypes.StringDType())).tolist() == expected
        assert many(pyarrow.array(texts, type=pyarrow.string())).to_pylist() == expected


@pytest.mark.parametrize(
    "many",
    [
        tallador.rut.canonical_many,
        tallador.rut.format_many,
        tallador.rut.compact_many,
        tallador.plate.normalize_many,
        tallador.rut.split_many,
    ],
)
@foreign(NO_NUMPY, NO_PYARROW)
def test_other_collections_are_a_type_error_naming_the_function(many):
    for values in ("12.345.678-5", None, {"6-K"}, iter(["6-K"]), range(3)):
        with pytest.raises(TypeError, match=rf"{many.__name__}\(\) takes a list or tuple"):
            many(values)
    with pytest.raises(TypeError, match="NumPy array of strings, not one of dtype 'int64'"):
        many(numpy.array([1, 2]))
    with pytest.raises(TypeError, match="not one of Arrow format 'l'"):
        many(pyarrow.array([1, 2]))


@foreign(NO_PYARROW)
def test_the_arrow_entries_hand_over_capsules_that_are_taken_once():
    schema, array = native_transform.rut_format_arrow(*pyarrow.array(["6-k", None]).__arrow_c_array__())
    forms = pyarrow.Array._import_from_c_capsule(schema, array)
    assert forms.to_pylist() == ["6-K", None]
    with pytest.raises(ValueError):
        pyarrow.Array._import_from_c_capsule(schema, array)
    native_transform.rut_canonical_arrow(*pyarrow.array(["6-k"]).__arrow_c_array__())  # dropped untaken: freed
    with pytest.raises(TypeError, match="argument 'schema': a PyCapsule named 'arrow_schema' was expected"):
        native_transform.rut_canonical_arrow(array, schema)
    with pytest.raises(TypeError, match="argument 'stream': a PyCapsule named 'arrow_array_stream' was expected"):
        native_transform.plate_normalize_arrow_stream(schema)
    with pytest.raises(TypeError, match="'int' object is not an instance of 'list or tuple'"):
        native_transform.rut_compact_list(3)


@pytest.mark.parametrize(
    "function",
    [
        tallador.rut.canonical_many,
        tallador.rut.format_many,
        tallador.rut.compact_many,
        tallador.plate.normalize_many,
        tallador.rut.calc_check_digit_many,
        tallador.rut.join_many,
        tallador.rut.split_many,
    ],
)
def test_the_rewritings_pickle_by_reference_and_live_where_they_say(function):
    assert pickle.loads(pickle.dumps(function)) is function
    assert function.__doc__ and "None" in function.__doc__
    for name in dir(native_transform):
        if not name.startswith("_"):
            entry = getattr(native_transform, name)
            assert entry.__module__ == "tallador.core.impl.rs_text.transform"
            assert pickle.loads(pickle.dumps(entry)) is entry


def test_no_array_library_is_imported_for_a_list():
    code = (
        "import sys, tallador.rut, tallador.plate\n"
        "assert tallador.rut.format_many(['123456785']) == ['12.345.678-5']\n"
        "assert tallador.plate.normalize_many(('bcd12',)) == ['BCD012']\n"
        "assert tallador.rut.is_valid_many(['6-K']) == [True]\n"
        "print(sorted({'numpy', 'pyarrow', 'pandas'} & set(sys.modules)))\n"
    )
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    assert out.split() == ["[]"]


@pytest.mark.parametrize("style", ["dotted", "hyphen"])
def test_each_written_style_is_what_the_command_lines_normalize_writes(tmp_path, style):
    valid = [text for text in RUT_TEXTS + LEADING_ZEROS if tallador.rut.is_valid(text)]
    path = tmp_path / "ruts.txt"
    path.write_text("\n".join(valid) + "\n", encoding="utf-8")
    done = subprocess.run(
        [sys.executable, "-m", "tallador", "normalize", "--to", style, "--file", str(path)],
        check=True,
        capture_output=True,
        text=True,
    )
    assert tallador.rut.format_many(valid, style=style) == done.stdout.splitlines()


class Counted:
    """An object that notes its release."""

    released = 0

    def __del__(self):
        Counted.released += 1


@foreign(NO_NUMPY)
def test_objects_into_puts_a_lists_items_in_a_numpy_object_array_and_releases_what_it_held():
    out = numpy.empty(3, dtype=object)
    items = ["6-K", None, 7]
    native_transform.objects_into(items, out)
    assert out.tolist() == items and all(a is b for a, b in zip(out, items, strict=True))
    Counted.released = 0
    held = numpy.array([Counted(), Counted()], dtype=object)
    native_transform.objects_into(["a", "b"], held)
    assert Counted.released == 2 and held.tolist() == ["a", "b"]
    del held
    for args, error, message in [
        ((("a",), out), TypeError, "argument 'values': 'tuple' object is not an instance of 'list'"),
        ((["a"], out), ValueError, "argument 'out': room for 1 objects was expected, not 24 bytes"),
        ((["a"], bytearray(8)), TypeError, "argument 'out': a buffer of objects was expected, not of format 'B'"),
        ((["a"], (ctypes.py_object * 1)()), TypeError, "a buffer of objects was expected, not of format '<O'"),
        ((["a", "b"], numpy.empty(4, dtype=object)[::2]), ValueError, "not C-contiguous"),
        ((["a"], b"12345678"), BufferError, None),
    ]:
        with pytest.raises(error, match=message):
            native_transform.objects_into(*args)
