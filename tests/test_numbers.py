"""RUTs as numbers and verifiers, many at once: calc_check_digit_many,
join_many and split_many over every kind of column, against the functions
of one value (calc_check_digit, rs_verify.validate_rut, canonical), with
nulls, masked items, slices, chunks and dictionaries; and the failure of
each kind of bad input."""

import pickle

import pytest
from hypothesis import given, settings, strategies as st

import tallador.rut
from conftest import importable
from tallador.core.impl.rs_tallador import rs_verify
from tallador.core.impl.rs_text import transform as native

numpy, NO_NUMPY = importable("numpy")
pyarrow, NO_PYARROW = importable("pyarrow")


@pytest.fixture
def counted_apart(request):
    """NumPy and pyarrow count references apart from the debug interpreter: see test_many."""
    if request.config.getoption("--leak-check", default=False):
        pytest.skip("NumPy and pyarrow count references apart from the debug interpreter")


def needs(*missing):
    """Marks a test of NumPy or pyarrow objects: skipped under the leak check and where one is missing."""
    reasons = [reason for reason in missing if reason is not None]

    def mark(test):
        test = pytest.mark.usefixtures("counted_apart")(test)
        return pytest.mark.skip(reason=reasons[0])(test) if reasons else test

    return mark


MOST = 999_999_999
NUMBERS = [12345678, 72041, 6, 7, 1, MOST, MOST + 1, 0, -1, -(2**63), 2**63 - 1, 10**30, -(10**30), None, 100_000_000]
VERIFIERS = ["5", "0", "k", "K", " k ", "\u00a05\u2003", "", "55", "x", "5-", "-5", None, 5, "k\ud800", "\ud800"]
INT64_NUMBERS = [number for number in NUMBERS if number is None or -(2**63) <= number < 2**63]
ENCODABLE = [verifier for verifier in VERIFIERS if isinstance(verifier, str) and "\ud800" not in verifier]


def check_digit_one(number):
    """The verifier of a RUT's number, by the function of one value; None for any other number."""
    if not isinstance(number, int) or not 1 <= number <= MOST:
        return None
    return tallador.rut.calc_check_digit(str(number))


def join_one(number, verifier):
    """The canonical form of the pair where rs_verify.validate_rut accepts it; None otherwise."""
    if not isinstance(number, int) or not 1 <= number <= MOST or not isinstance(verifier, str):
        return None
    try:
        valid = rs_verify.validate_rut(number, verifier)
    except (rs_verify.VerifierException, UnicodeEncodeError):
        return None
    return f"{number}{tallador.rut.calc_check_digit(str(number))}" if valid else None


def split_one(value):
    canonical = tallador.rut.canonical(value) if tallador.rut.is_valid(value) else None
    return (None, None) if canonical is None else (int(canonical[:-1]), canonical[-1])


def pairs():
    """Every number beside every verifier, and the numbers beside their own verifiers."""
    numbers = [number for number in NUMBERS for _ in VERIFIERS] + NUMBERS
    verifiers = VERIFIERS * len(NUMBERS) + [check_digit_one(number) for number in NUMBERS]
    return numbers, verifiers


# ---- calc_check_digit_many --------------------------------------------------


def test_calc_check_digit_many_of_a_list_or_tuple():
    expected = [check_digit_one(number) for number in NUMBERS]
    assert "K" in expected and None in expected
    assert tallador.rut.calc_check_digit_many(NUMBERS) == expected
    assert tallador.rut.calc_check_digit_many(tuple(NUMBERS)) == expected
    assert tallador.rut.calc_check_digit_many([]) == []


@needs(NO_NUMPY)
@pytest.mark.parametrize("dtype", ["int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"])
def test_calc_check_digit_many_of_every_numpy_integer_dtype(dtype):
    info = numpy.iinfo(dtype)
    numbers = [number for number in NUMBERS if number is not None and info.min <= number <= info.max] + [info.max]
    values = numpy.array(numbers, dtype=dtype)
    verifiers = tallador.rut.calc_check_digit_many(values)
    assert verifiers.dtype == object and verifiers.tolist() == [check_digit_one(number) for number in numbers]
    strided = numpy.array(numbers * 2, dtype=dtype).reshape(2, -1).T  # Fortran order, two dimensions
    assert tallador.rut.calc_check_digit_many(strided).tolist() == [[check_digit_one(n)] * 2 for n in numbers]


@needs(NO_NUMPY)
def test_calc_check_digit_many_of_numpy_masked_and_object_arrays():
    masked = numpy.ma.masked_array([12345678, 6, 72041], mask=[False, True, False])
    assert tallador.rut.calc_check_digit_many(masked).tolist() == ["5", None, "0"]
    objects = numpy.array([12345678, None, 6, 10**30], dtype=object)
    assert tallador.rut.calc_check_digit_many(objects).tolist() == ["5", None, "K", None]
    assert tallador.rut.calc_check_digit_many(numpy.array([], dtype="int64")).tolist() == []


def arrow_numbers(numbers):
    """The numbers (None a null) as every Arrow integer array that is read, with the numbers each holds."""
    present = [number for number in numbers if number is None or -(2**63) <= number < 2**63]
    base = pyarrow.array(present, type=pyarrow.int64())
    yield "int64", base, present
    yield "int64 sliced", base.slice(2, len(present) - 4), present[2:-2]
    small = [number for number in present if number is None or 0 <= number < 2**31]
    for kind in (pyarrow.int32(), pyarrow.uint32(), pyarrow.uint64()):
        yield str(kind), pyarrow.array(small, type=kind), small
    yield "uint64 past int64", pyarrow.array([2**64 - 1, 6, None], type=pyarrow.uint64()), [2**64 - 1, 6, None]
    yield "int8", pyarrow.array([6, None, -1, 127], type=pyarrow.int8()), [6, None, -1, 127]
    yield "dictionary", base.dictionary_encode(), present


@needs(NO_PYARROW)
def test_calc_check_digit_many_of_every_arrow_integer_array():
    for label, values, numbers in arrow_numbers(NUMBERS):
        verifiers = tallador.rut.calc_check_digit_many(values)
        assert verifiers.type == pyarrow.string(), label
        assert verifiers.to_pylist() == [check_digit_one(number) for number in numbers], label
        verifiers.validate(full=True)
    chunked = pyarrow.chunked_array([[12345678, None], [], [6]], type=pyarrow.int32())
    verifiers = tallador.rut.calc_check_digit_many(chunked)
    assert [len(chunk) for chunk in verifiers.chunks] == [2, 0, 1] and verifiers.to_pylist() == ["5", None, "K"]


def test_calc_check_digit_many_is_the_same_on_any_number_of_threads():
    numbers = (NUMBERS * 8000)[:100_000]
    expected = [check_digit_one(number) for number in numbers]
    for threads in (1, 2, 5, None):
        assert tallador.rut.calc_check_digit_many(numbers, threads=threads) == expected


# ---- join_many ----------------------------------------------------------------


def test_join_many_of_lists_and_tuples():
    numbers, verifiers = pairs()
    expected = [join_one(number, verifier) for number, verifier in zip(numbers, verifiers, strict=True)]
    assert sum(form is not None for form in expected) > 10  # valid pairs, some of them by " k " or NBSP
    assert tallador.rut.join_many(numbers, verifiers) == expected
    assert tallador.rut.join_many(tuple(numbers), verifiers) == expected
    assert tallador.rut.join_many([], ()) == []


@needs(NO_NUMPY)
def test_join_many_of_numpy_arrays():
    numbers, verifiers = pairs()
    present = [(n, v) for n, v in zip(numbers, verifiers, strict=True) if n is not None and -(2**63) <= n < 2**63]
    expected = [join_one(n, v) for n, v in present]
    ints = numpy.array([n for n, _ in present], dtype="int64")
    for label, texts in (
        ("object", numpy.array([v for _, v in present], dtype=object)),
        (
            "StringDType",
            numpy.array(
                [v if v in ENCODABLE else None for _, v in present], dtype=numpy.dtypes.StringDType(na_object=None)
            ),
        ),
    ):
        forms = tallador.rut.join_many(ints, texts)
        held = texts.tolist()
        assert forms.dtype == object and forms.tolist() == [
            join_one(n, v) for (n, _), v in zip(present, held, strict=True)
        ], label
    assert any(form is not None for form in expected)
    grid = tallador.rut.join_many(numpy.array([[12345678, 6], [6, 7]]), numpy.array([["5", "k"], ["1", "k"]]))
    assert grid.tolist() == [["123456785", "6K"], [None, None]]
    masked = tallador.rut.join_many(
        numpy.ma.masked_array([12345678, 6], mask=[True, False]), numpy.ma.masked_array(["5", "k"], mask=[False, False])
    )
    assert masked.tolist() == [None, "6K"]


@needs(NO_PYARROW)
def test_join_many_of_arrow_arrays_chunked_sliced_and_encoded():
    numbers, verifiers = pairs()
    present = [
        (n, v if v in ENCODABLE else None)
        for n, v in zip(numbers, verifiers, strict=True)
        if n is None or -(2**63) <= n < 2**63
    ]
    expected = [join_one(n, v) for n, v in present]
    ints = pyarrow.array([n for n, _ in present], type=pyarrow.int64())
    texts = pyarrow.array([v for _, v in present], type=pyarrow.string())
    for label, values, beside, held in (
        ("arrays", ints, texts, expected),
        ("large and view", ints, texts.cast(pyarrow.string_view()), expected),
        ("sliced", ints.slice(3, 40), texts.slice(3, 40), expected[3:43]),
        ("dictionary", ints, texts.dictionary_encode(), expected),
    ):
        forms = tallador.rut.join_many(values, beside)
        assert isinstance(forms, pyarrow.StringArray) and forms.to_pylist() == held, label
    chunked = tallador.rut.join_many(
        pyarrow.chunked_array([ints[:10], ints[10:]]), pyarrow.chunked_array([texts[:3], texts[3:50], texts[50:]])
    )
    assert [len(chunk) for chunk in chunked.chunks] == [10, len(ints) - 10]  # the numbers' chunks
    assert chunked.to_pylist() == expected
    assert tallador.rut.join_many(pyarrow.chunked_array([ints]), texts).to_pylist() == expected


@settings(max_examples=100, deadline=None)
@given(
    st.lists(
        st.tuples(
            st.one_of(st.none(), st.integers(-10, 2 * MOST), st.sampled_from(INT64_NUMBERS)),
            st.one_of(st.none(), st.sampled_from(ENCODABLE), st.text("0123456789kK -\u00a0", max_size=3)),
        ),
        max_size=30,
    )
)
@needs(NO_NUMPY, NO_PYARROW)
def test_every_kind_of_join_and_check_digit_agrees_with_the_functions_of_one_value(pairs):
    numbers = [number for number, _ in pairs]
    verifiers = [verifier for _, verifier in pairs]
    expected = [join_one(number, verifier) for number, verifier in pairs]
    digits = [check_digit_one(number) for number in numbers]
    assert tallador.rut.join_many(numbers, verifiers) == expected
    assert tallador.rut.calc_check_digit_many(numbers) == digits
    arrow_numbers, arrow_verifiers = (
        pyarrow.array(numbers, type=pyarrow.int64()),
        pyarrow.array(verifiers, type=pyarrow.string()),
    )
    assert tallador.rut.join_many(arrow_numbers, arrow_verifiers).to_pylist() == expected
    assert tallador.rut.calc_check_digit_many(arrow_numbers).to_pylist() == digits
    masked = numpy.ma.masked_array(
        [number or 0 for number in numbers], mask=[number is None for number in numbers], dtype="int64"
    )
    assert tallador.rut.calc_check_digit_many(masked).tolist() == digits
    assert tallador.rut.join_many(masked, numpy.array(verifiers, dtype=object)).tolist() == expected
    # A number's own verifier joins it into its canonical form.
    assert tallador.rut.join_many(numbers, digits) == [
        None if d is None else f"{n}{d}" for n, d in zip(numbers, digits, strict=True)
    ]


# ---- split_many ---------------------------------------------------------------

SPLIT = ["12.345.678-5", "0720410", "6-k", "1-1", None, 12345678, "", "100.000.000-7", "CL 12 345 678-5", "\udc00"]


def test_split_many_gives_the_number_and_verifier_of_the_canonical_form():
    numbers, verifiers = tallador.rut.split_many(SPLIT)
    assert list(zip(numbers, verifiers, strict=True)) == [split_one(value) for value in SPLIT]
    assert tallador.rut.join_many(numbers, verifiers) == [
        tallador.rut.canonical(value) if tallador.rut.is_valid(value) else None for value in SPLIT
    ]
    assert tallador.rut.split_many(()) == ([], [])


@needs(NO_NUMPY, NO_PYARROW)
def test_split_many_gives_a_pair_of_the_values_kind():
    texts = [value if isinstance(value, str) and value != "\udc00" else None for value in SPLIT]
    expected = [split_one(value) for value in texts]
    numbers, verifiers = tallador.rut.split_many(numpy.array(texts, dtype=object))
    assert numbers.dtype == verifiers.dtype == object
    assert list(zip(numbers.tolist(), verifiers.tolist(), strict=True)) == expected
    numbers, verifiers = tallador.rut.split_many(pyarrow.chunked_array([texts[:4], texts[4:]]))
    assert numbers.type == pyarrow.int64() and verifiers.type == pyarrow.string()
    assert [len(chunk) for chunk in numbers.chunks] == [4, len(texts) - 4]
    assert list(zip(numbers.to_pylist(), verifiers.to_pylist(), strict=True)) == expected


# ---- refusals -------------------------------------------------------------------


class numpy_or_arrow:  # noqa: N801 - read as a function in the tables
    """Makes a value by make(numpy, pyarrow): a skip where either is missing, or under the leak check."""

    def __init__(self, make):
        self.make = make

    def __call__(self, request):
        for reason in (NO_NUMPY, NO_PYARROW):
            if reason is not None:
                pytest.skip(reason)
        if request.config.getoption("--leak-check", default=False):
            pytest.skip("NumPy and pyarrow count references apart from the debug interpreter")
        return self.make(numpy, pyarrow)


def made(make, request):
    """The value of a table's `make`: a plain callable, or a numpy_or_arrow."""
    return make(request) if isinstance(make, numpy_or_arrow) else make()


# (label, make() -> the numbers, error, message)
BAD_NUMBERS = [
    (
        "a str",
        lambda: "12345678",
        TypeError,
        r"calc_check_digit_many\(\) takes a list or tuple, a NumPy array of integers",
    ),
    ("a set", lambda: {1, 2}, TypeError, "takes a list or tuple"),
    ("a str item", lambda: [12345678, "6"], TypeError, "argument 'values': item 1 is a 'str', not an int or None"),
    ("a float item", lambda: [6.0], TypeError, "item 0 is a 'float', not an int or None"),
    ("a bool item", lambda: (True,), TypeError, "item 0 is a 'bool', not an int or None"),
    (
        "a float array",
        numpy_or_arrow(lambda np, pa: np.array([6.0])),
        TypeError,
        "takes a NumPy array of integers, not one of dtype 'float64'",
    ),
    ("a str array", numpy_or_arrow(lambda np, pa: np.array(["6"])), TypeError, "not one of dtype '<U1'"),
    ("a bool array", numpy_or_arrow(lambda np, pa: np.array([True])), TypeError, "not one of dtype 'bool'"),
    (
        "an object array of floats",
        numpy_or_arrow(lambda np, pa: np.array([6, float("nan")], dtype=object)),
        TypeError,
        "item 1 is a 'float'",
    ),
    (
        "an Arrow float array",
        numpy_or_arrow(lambda np, pa: pa.array([6.0])),
        TypeError,
        "an Arrow array of integers .* was expected, not one of Arrow format 'g'",
    ),
    (
        "an Arrow string array",
        numpy_or_arrow(lambda np, pa: pa.chunked_array([["6"]])),
        TypeError,
        "not one of Arrow format 'u'",
    ),
]


@pytest.mark.parametrize(
    ("make", "error", "message"), [case[1:] for case in BAD_NUMBERS], ids=[case[0] for case in BAD_NUMBERS]
)
def test_calc_check_digit_many_refuses_what_is_no_column_of_integers(request, make, error, message):
    values = made(make, request)
    with pytest.raises(error, match=message):
        tallador.rut.calc_check_digit_many(values)


# (label, make() -> (numbers, verifiers), error, message)
BAD_PAIRS = [
    ("lengths", lambda: ([1, 2], ["1"]), ValueError, "differ in length: 2 numbers, 1 verifiers"),
    (
        "two kinds",
        lambda: ([1], "1"),
        TypeError,
        r"join_many\(\) takes two columns of one kind .* not 'list' and 'str'",
    ),
    ("a str number", lambda: (["1"], ["9"]), TypeError, "argument 'numbers': item 0 is a 'str'"),
    (
        "a numpy shape",
        numpy_or_arrow(lambda np, pa: (np.array([1, 2]), np.array(["9"]))),
        ValueError,
        r"differ in shape: \(2,\) and \(1,\)",
    ),
    (
        "numpy floats",
        numpy_or_arrow(lambda np, pa: (np.array([1.0]), np.array(["9"]))),
        TypeError,
        "NumPy array of integers, not one of dtype 'float64'",
    ),
    (
        "numpy verifiers of ints",
        numpy_or_arrow(lambda np, pa: (np.array([1]), np.array([9]))),
        TypeError,
        "NumPy array of strings, not one of dtype 'int64'",
    ),
    ("numpy and a list", numpy_or_arrow(lambda np, pa: (np.array([1]), ["9"])), TypeError, "two columns of one kind"),
    (
        "Arrow lengths",
        numpy_or_arrow(lambda np, pa: (pa.array([1, 2]), pa.array(["9"]))),
        ValueError,
        "differ in length: 2 numbers, 1 verifiers",
    ),
    (
        "Arrow chunked lengths",
        numpy_or_arrow(lambda np, pa: (pa.chunked_array([[1, 2]]), pa.array(["9"]))),
        ValueError,
        "differ in length: 2 numbers, 1 verifiers",
    ),
    (
        "Arrow swapped",
        numpy_or_arrow(lambda np, pa: (pa.array(["9"]), pa.array([1]))),
        TypeError,
        "an Arrow array of integers .* not one of Arrow format 'u'",
    ),
]


@pytest.mark.parametrize(
    ("make", "error", "message"), [case[1:] for case in BAD_PAIRS], ids=[case[0] for case in BAD_PAIRS]
)
def test_join_many_refuses_columns_that_do_not_pair(request, make, error, message):
    numbers, verifiers = made(make, request)
    with pytest.raises(error, match=message):
        tallador.rut.join_many(numbers, verifiers)


@pytest.mark.parametrize(
    "call",
    [
        lambda threads: tallador.rut.calc_check_digit_many([6], threads=threads),
        lambda threads: tallador.rut.join_many([6], ["k"], threads=threads),
        lambda threads: tallador.rut.split_many(["6-k"], threads=threads),
    ],
    ids=["calc_check_digit_many", "join_many", "split_many"],
)
def test_a_bad_thread_count_is_refused(call):
    assert call(2) == call(None)
    with pytest.raises(ValueError, match="argument 'threads': a count of threads is at least 1"):
        call(0)
    with pytest.raises(TypeError, match="argument 'threads': 'float' object is not an instance of 'int'"):
        call(1.5)


@needs(NO_PYARROW)
def test_the_native_entries_over_numbers_refuse_what_they_cannot_read():
    with pytest.raises(TypeError, match="argument 'values': a buffer of int64 was expected, not of format 'd'"):
        native.rut_check_digit_int64(memoryview(bytes(8)).cast("d"))
    with pytest.raises(TypeError, match="'list' object is not an instance of 'buffer of int64'"):
        native.rut_check_digit_int64([1])
    with pytest.raises(TypeError, match="argument 'verifiers': 'str' object is not an instance of 'list or tuple'"):
        native.rut_join_list([1], "1")
    schema, array = pyarrow.array([1]).__arrow_c_array__()
    with pytest.raises(TypeError, match="argument 'verifiers_schema': a PyCapsule named 'arrow_schema' was expected"):
        native.rut_join_arrow(schema, array, array, schema)
    forms = native.rut_join_arrow(schema, array, *pyarrow.array(["9"]).__arrow_c_array__())
    assert pyarrow.Array._import_from_c_capsule(*forms).to_pylist() == ["19"]
    with pytest.raises(ValueError, match="argument 'numbers_schema': the Arrow arrow_schema was already released"):
        native.rut_join_arrow(schema, array, *pyarrow.array(["9"]).__arrow_c_array__())


@pytest.mark.parametrize(
    "function", [tallador.rut.calc_check_digit_many, tallador.rut.join_many, tallador.rut.split_many]
)
def test_the_functions_pickle_by_reference(function):
    assert pickle.loads(pickle.dumps(function)) is function
    assert function.__module__ == "tallador.rut" and function.__doc__
