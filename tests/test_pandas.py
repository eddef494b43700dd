"""pandas Series through is_valid_many, the bulk rewritings, the functions
of numbers and the .rut and .plate accessors of tallador.pandas: real
Series of every string and integer dtype, with missing values and an index
of their own, against the functions of one value."""

import subprocess
import sys

import pytest

import tallador.plate
import tallador.rut
from conftest import third_party
from tallador import _numbers, _transform

pandas = third_party("pandas")
pyarrow = third_party("pyarrow")
import tallador.pandas  # noqa: E402  (registers .rut and .plate)


@pytest.fixture(autouse=True)
def counted_apart(request):
    """pandas, NumPy and pyarrow count references apart from the debug interpreter."""
    if request.config.getoption("--leak-check", default=False):
        pytest.skip("pandas counts references apart from the debug interpreter")


TEXTS = ["12.345.678-5", None, "012.345.678-5", "12.345.678-4", "6-k", float("nan"), "", "ñ1-9", "0720410"]
INDEX = [f"row{i}" for i in range(len(TEXTS))]
MISSING = {1, 5}

# dtype, whether the rewritings keep it (else they give object)
DTYPES = [
    pytest.param(object, False, id="object"),
    pytest.param("string", True, id="string"),
    pytest.param("string[pyarrow]", True, id="string[pyarrow]"),
    pytest.param(pandas.ArrowDtype(pyarrow.string()), True, id="ArrowDtype(string)"),
    pytest.param(pandas.ArrowDtype(pyarrow.large_string()), True, id="ArrowDtype(large_string)"),
    pytest.param("category", False, id="category"),
]


def series(dtype):
    return pandas.Series(TEXTS, index=INDEX, dtype=dtype, name="rut")


def one_of(function):
    """The form of one value, None where it has none."""

    def one(value):
        try:
            return function(value) if isinstance(value, str) else None
        except ValueError:
            return None

    return one


def canonical(text):
    compact = tallador.rut.validate(text)
    return compact[:-1].lstrip("0") + compact[-1]


def hyphen_many(values, **keywords):
    return tallador.rut.format_many(values, style="hyphen", **keywords)


REWRITINGS = [
    pytest.param(tallador.rut.canonical_many, one_of(canonical), id="canonical"),
    pytest.param(tallador.rut.format_many, one_of(lambda text: tallador.rut.format(canonical(text))), id="format"),
    pytest.param(tallador.rut.compact_many, one_of(tallador.rut.compact), id="compact"),
    pytest.param(tallador.plate.normalize_many, one_of(tallador.plate.validate), id="normalize"),
    pytest.param(hyphen_many, one_of(lambda text: canonical(text)[:-1] + "-" + canonical(text)[-1]), id="hyphen"),
    pytest.param(_transform.rut_verifier_many, one_of(lambda text: canonical(text)[-1]), id="rut verifier"),
    pytest.param(_transform.plate_verifier_many, one_of(tallador.plate.calc_check_digit), id="plate verifier"),
]
# The numbers of texts: a Series of dtype Int64, or int64[pyarrow] for one backed by Arrow.
NUMBER_VERBS = [
    pytest.param(_numbers.rut_number_many, one_of(lambda text: int(canonical(text)[:-1])), id="rut number"),
    pytest.param(_numbers.plate_numeric_many, one_of(tallador.plate.numeric), id="plate numeric"),
]


def items(result):
    """The values of a result Series, a missing one as None."""
    return [None if pandas.isna(value) else value for value in result.tolist()]


@pytest.mark.parametrize(("dtype", "kept"), DTYPES)
def test_is_valid_many_gives_a_bool_series_with_the_index(dtype, kept):
    values = series(dtype)
    answers = tallador.rut.is_valid_many(values)
    assert isinstance(answers, pandas.Series) and answers.dtype == bool
    assert answers.index.equals(values.index) and answers.name == "rut"
    assert answers.tolist() == [i not in MISSING and tallador.rut.is_valid(text) for i, text in enumerate(TEXTS)]
    assert tallador.plate.is_valid_many(values).tolist() == [False] * len(TEXTS)


@pytest.mark.parametrize(("many", "one"), REWRITINGS)
@pytest.mark.parametrize(("dtype", "kept"), DTYPES)
def test_a_rewriting_gives_a_series_with_the_index_and_a_string_dtype_kept(dtype, kept, many, one):
    values = series(dtype)
    forms = many(values)
    assert isinstance(forms, pandas.Series)
    assert forms.index.equals(values.index) and forms.name == "rut"
    assert forms.dtype == (values.dtype if kept else object)
    assert items(forms) == [None if i in MISSING else one(text) for i, text in enumerate(TEXTS)]


@pytest.mark.parametrize(("many", "one"), NUMBER_VERBS)
@pytest.mark.parametrize(("dtype", "kept"), DTYPES)
def test_numbers_of_texts_are_a_nullable_integer_series_with_the_index(dtype, kept, many, one):
    values = series(dtype)
    numbers = many(values)
    assert isinstance(numbers, pandas.Series) and numbers.index.equals(values.index) and numbers.name == "rut"
    arrow = isinstance(values.dtype, pandas.ArrowDtype) or getattr(values.dtype, "storage", None) == "pyarrow"
    assert numbers.dtype == (pandas.ArrowDtype(pyarrow.int64()) if arrow else pandas.Int64Dtype())
    assert items(numbers) == [None if i in MISSING else one(text) for i, text in enumerate(TEXTS)]
    plates = pandas.Series(["bb-1234", None, "AEI-123", "bcd12"], dtype=dtype, index=[3, 1, 2, 0])
    assert items(_numbers.plate_numeric_many(plates)) == [5681234, None, None, 123012]


# An integer column of every dtype pandas has, with a missing value where the dtype holds one.
NUMBERS = [12345678, 6, 72041, 0, 1_000_000_000]
INTEGER_DTYPES = [
    pytest.param("int64", False, id="int64"),
    pytest.param("uint32", False, id="uint32"),
    pytest.param("Int64", True, id="Int64"),
    pytest.param("UInt32", True, id="UInt32"),
    pytest.param("int64[pyarrow]", True, id="int64[pyarrow]"),
    pytest.param("int16[pyarrow]", True, id="int16[pyarrow]"),
    pytest.param(object, True, id="object"),
    pytest.param("category", True, id="category"),
]


def number_series(dtype, nullable):
    numbers = [number for number in NUMBERS if dtype not in ("int16[pyarrow]",) or number < 2**15]
    values = numbers + [None] if nullable else numbers
    return pandas.Series(values, dtype=dtype, index=[f"n{i}" for i in range(len(values))], name="number")


def check_digit_one(number):
    return tallador.rut.calc_check_digit(str(number)) if number is not None and 1 <= number <= 999_999_999 else None


@pytest.mark.parametrize(("dtype", "nullable"), INTEGER_DTYPES)
def test_calc_check_digit_many_of_a_series_of_integers_of_every_dtype(dtype, nullable):
    numbers = number_series(dtype, nullable)
    verifiers = tallador.rut.calc_check_digit_many(numbers)
    assert verifiers.index.equals(numbers.index) and verifiers.name == "number"
    expected = [check_digit_one(None if pandas.isna(number) else int(number)) for number in numbers.tolist()]
    assert items(verifiers) == expected and "K" in expected and None in expected


@pytest.mark.parametrize(("dtype", "nullable"), INTEGER_DTYPES)
def test_join_many_and_split_many_of_series(dtype, nullable):
    numbers = number_series(dtype, nullable)
    for verifier_dtype in (object, "string", "string[pyarrow]", "category"):
        verifiers = pandas.Series(
            ["5", "k", "0", "0", "1", "5"][: len(numbers)], index=numbers.index, dtype=verifier_dtype
        )
        forms = tallador.rut.join_many(numbers, verifiers)
        assert forms.index.equals(numbers.index), verifier_dtype
        assert items(forms) == [
            f"{n}{v.upper()}" if check_digit_one(n) == v.upper() else None
            for n, v in zip(
                [None if pandas.isna(n) else int(n) for n in numbers.tolist()],
                verifiers.astype(object).tolist(),
                strict=True,
            )
        ], verifier_dtype
        split_numbers, split_verifiers = tallador.rut.split_many(forms)
        assert split_numbers.index.equals(numbers.index) and split_numbers.dtype in (
            pandas.Int64Dtype(),
            pandas.ArrowDtype(pyarrow.int64()),
        )
        assert items(tallador.rut.join_many(split_numbers, split_verifiers)) == items(forms)


def test_join_many_of_series_needs_one_index():
    numbers = pandas.Series([12345678, 6], index=["a", "b"])
    with pytest.raises(ValueError, match="different indexes: align them first"):
        tallador.rut.join_many(numbers, pandas.Series(["5", "k"], index=["b", "a"]))
    with pytest.raises(TypeError, match="takes columns, Series, not a DataFrame"):
        tallador.rut.join_many(numbers.to_frame(), pandas.Series(["5", "k"], index=["a", "b"]))
    aligned = tallador.rut.join_many(*numbers.align(pandas.Series(["k", "5"], index=["b", "a"])))
    assert aligned.tolist() == ["123456785", "6K"]


# (label, a Series that calc_check_digit_many refuses, the message)
BAD_NUMBER_SERIES = [
    ("float with NaN", lambda: pandas.Series([12345678, None]), r"not one of dtype 'float64': .*astype\('Int64'\)"),
    ("str", lambda: pandas.Series(["12345678"]), "item 0 is a 'str', not an int or None"),
    ("string", lambda: pandas.Series(["12345678"], dtype="string"), "Series of integers .* not one of dtype 'string'"),
    ("bool", lambda: pandas.Series([True]), "not one of dtype 'bool'"),
    ("boolean", lambda: pandas.Series([True], dtype="boolean"), "not one of dtype 'boolean'"),
    ("Float64", lambda: pandas.Series([6.0], dtype="Float64"), "not one of dtype 'Float64'"),
    ("double[pyarrow]", lambda: pandas.Series([6.0], dtype="double[pyarrow]"), "not one of Arrow format 'g'"),
    ("category of str", lambda: pandas.Series(["6"], dtype="category"), "item 0 is a 'str'"),
    ("a DataFrame", lambda: pandas.DataFrame({"n": [6]}), "takes one column, a Series, not a DataFrame"),
]


@pytest.mark.parametrize(
    ("make", "message"), [case[1:] for case in BAD_NUMBER_SERIES], ids=[case[0] for case in BAD_NUMBER_SERIES]
)
def test_calc_check_digit_many_refuses_a_series_of_anything_but_integers(make, message):
    with pytest.raises(TypeError, match=message):
        tallador.rut.calc_check_digit_many(make())


def test_a_categorical_series_is_read_by_its_categories():
    values = pandas.Series(
        pandas.Categorical(["6-k", None, "6-k", "12.345.678-4"], categories=["6-k", "12.345.678-4", "unused"])
    )
    assert tallador.rut.is_valid_many(values).tolist() == [True, False, True, False]
    assert tallador.rut.format_many(values).tolist() == ["6-K", None, "6-K", None]
    empty = pandas.Series(pandas.Categorical([None, None], categories=[]))
    assert tallador.rut.canonical_many(empty).tolist() == [None, None]


@pytest.mark.parametrize("dtype", [object, "string", "string[pyarrow]", "category"])
def test_an_empty_series(dtype):
    values = pandas.Series([], dtype=dtype)
    assert len(tallador.rut.is_valid_many(values)) == 0
    assert len(tallador.rut.format_many(values)) == 0


@pytest.mark.parametrize("threads", [None, 1, 3])
@pytest.mark.parametrize("dtype", [object, "string[pyarrow]"])
def test_a_long_series_keeps_its_order_on_any_number_of_threads(dtype, threads):
    texts = ["12.345.678-5", None, "0720410", "x"] * 20_000
    values = pandas.Series(texts, dtype=dtype)
    assert items(tallador.rut.format_many(values, threads=threads)) == ["12.345.678-5", None, "72.041-0", None] * 20_000
    assert tallador.rut.is_valid_many(values, threads=threads).tolist() == [True, False, True, False] * 20_000
    assert values.rut.is_valid(threads=threads).tolist() == [True, False, True, False] * 20_000


def test_the_accessor():
    values = series("string[pyarrow]")
    assert values.rut.is_valid().equals(tallador.rut.is_valid_many(values))
    assert values.rut.canonical().equals(tallador.rut.canonical_many(values))
    assert values.rut.format().equals(tallador.rut.format_many(values))
    assert items(values.rut.format())[:3] == ["12.345.678-5", None, "12.345.678-5"]
    assert values.rut.compact().equals(tallador.rut.compact_many(values))
    assert values.rut.format(style="hyphen").equals(tallador.rut.format_many(values, style="hyphen"))
    assert items(values.rut.format(style="hyphen"))[:3] == ["12345678-5", None, "12345678-5"]
    numbers, verifiers = tallador.rut.split_many(values)
    assert values.rut.number().equals(numbers) and values.rut.verifier().equals(verifiers)
    for method in (
        values.rut.is_valid,
        values.rut.canonical,
        values.rut.format,
        values.rut.compact,
        values.rut.number,
        values.rut.verifier,
        values.plate.is_valid,
        values.plate.normalize,
        values.plate.numeric,
        values.plate.verifier,
    ):
        assert method(threads=2).equals(method())
        with pytest.raises(ValueError, match="argument 'threads'"):
            method(threads=0)
        with pytest.raises(TypeError, match="argument 'threads'"):
            method(threads=1.5)


@pytest.mark.parametrize(
    "many",
    [
        tallador.rut.is_valid_many,
        tallador.rut.format_many,
        tallador.plate.normalize_many,
        tallador.rut.split_many,
        _numbers.rut_number_many,
        _numbers.plate_numeric_many,
        _transform.plate_verifier_many,
    ],
)
def test_a_dataframe_or_a_series_of_other_items_is_a_type_error(many):
    with pytest.raises(TypeError, match=r"takes one column, a Series, not a DataFrame"):
        many(pandas.DataFrame({"rut": ["12.345.678-5"]}))
    for values in (pandas.Series([12345678, 5]), pandas.Series(pandas.Categorical([1, 2]))):
        with pytest.raises(TypeError, match=r"takes a Series of strings .*, not one of dtype"):
            many(values)


def test_pandas_is_not_imported_by_tallador():
    code = (
        "import sys, tallador.rut, tallador.plate, tallador._series, tallador._numbers\n"
        "print('pandas' in sys.modules)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    assert out.split() == ["False"]


@pytest.mark.parametrize(("dtype", "kept"), DTYPES)
def test_the_plate_accessor_is_the_bulk_functions_of_plates(dtype, kept):
    plates = pandas.Series(
        ["bb-1234", None, "bcd12", "AEI-123", "AB-123", "BB·1234"], dtype=dtype, name="ppu", index=[9, 8, 7, 6, 5, 4]
    )
    assert plates.plate.is_valid().equals(tallador.plate.is_valid_many(plates))
    assert plates.plate.normalize().equals(tallador.plate.normalize_many(plates))
    assert items(plates.plate.normalize()) == ["BB1234", None, "BCD012", None, None, "BB1234"]
    assert items(plates.plate.numeric()) == [5681234, None, 123012, None, None, 5681234]
    assert items(plates.plate.verifier()) == ["2", None, "3", None, None, "2"]
    for result in (plates.plate.numeric(), plates.plate.verifier()):
        assert result.index.equals(plates.index) and result.name == "ppu"


@pytest.mark.parametrize("style", ["dotted ", "DOTTED", "", None, 1])
def test_a_format_style_other_than_dotted_or_hyphen_is_refused(style):
    values = series("string")
    error = TypeError if not isinstance(style, str) else ValueError
    with pytest.raises(error, match="argument 'style'"):
        values.rut.format(style=style)
    with pytest.raises(error, match="argument 'style'"):
        tallador.rut.format_many(["6-k"], style=style)


def test_a_category_of_arrow_strings_or_numbers_is_read_by_its_categories():
    categories = pandas.CategoricalDtype(pandas.Index(["6-k", "12.345.678-4", "1-9"], dtype="string[pyarrow]"))
    values = pandas.Series(["6-k", None, "12.345.678-4", "6-k", "1-9"], dtype=categories)
    assert items(values.rut.number()) == [6, None, None, 6, 1] and values.rut.number().dtype == pandas.Int64Dtype()
    assert items(values.rut.verifier()) == ["K", None, None, "K", "9"]
    assert values.rut.is_valid().tolist() == [True, False, False, True, True]
    numbers = pandas.Series(
        [6, None, 6, 1], dtype=pandas.CategoricalDtype(pandas.Index([6, 1], dtype="int64[pyarrow]"))
    )
    assert items(tallador.rut.calc_check_digit_many(numbers)) == ["K", None, "K", "9"]
