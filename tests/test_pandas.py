"""pandas Series through is_valid_many, the bulk rewritings and the .rut
accessor of tallador.pandas: real Series of every string dtype, with missing
values and an index of their own, against the functions of one value."""

import subprocess
import sys

import pytest

import tallador.plate
import tallador.rut
from conftest import third_party

pandas = third_party("pandas")
pyarrow = third_party("pyarrow")
import tallador.pandas  # noqa: E402  (registers .rut)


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


REWRITINGS = [
    pytest.param(tallador.rut.canonical_many, one_of(canonical), id="canonical"),
    pytest.param(tallador.rut.format_many, one_of(lambda text: tallador.rut.format(canonical(text))), id="format"),
    pytest.param(tallador.rut.compact_many, one_of(tallador.rut.compact), id="compact"),
    pytest.param(tallador.plate.normalize_many, one_of(tallador.plate.validate), id="normalize"),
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


def test_a_categorical_series_is_read_by_its_categories():
    values = pandas.Series(pandas.Categorical(["6-k", None, "6-k", "12.345.678-4"],
                                              categories=["6-k", "12.345.678-4", "unused"]))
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
    for method in (values.rut.is_valid, values.rut.canonical, values.rut.format):
        assert method(threads=2).equals(method())
        with pytest.raises(ValueError, match="argument 'threads'"):
            method(threads=0)
        with pytest.raises(TypeError, match="argument 'threads'"):
            method(threads=1.5)


@pytest.mark.parametrize("many", [tallador.rut.is_valid_many, tallador.rut.format_many, tallador.plate.normalize_many])
def test_a_dataframe_or_a_series_of_other_items_is_a_type_error(many):
    with pytest.raises(TypeError, match=r"takes one column, a Series, not a DataFrame"):
        many(pandas.DataFrame({"rut": ["12.345.678-5"]}))
    for values in (pandas.Series([12345678, 5]), pandas.Series(pandas.Categorical([1, 2]))):
        with pytest.raises(TypeError, match=r"takes a Series of strings .*, not one of dtype"):
            many(values)


def test_pandas_is_not_imported_by_tallador():
    code = "import sys, tallador.rut, tallador.plate, tallador._series\nprint('pandas' in sys.modules)\n"
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    assert out.split() == ["False"]
