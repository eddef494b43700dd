"""Bad input of every kind: each call raises the module's or the interpreter's exception and the process lives on."""

import copy
import ctypes
import operator
import pickle
import re
import warnings

import pytest

from conftest import interpreter_message

MIB = 1 << 20
BLANKS = " \t\u3000"
UNKNOWN_FORMAT = "PPU does not match any known format: '{}'."
INVALID_VERIFIER = "Verifier must be single '0'..'9' or 'K', but '{}' was given."


@pytest.fixture(autouse=True)
def module_still_works(rv):
    yield
    assert rv.normalize_ppu(" bcd12 ") == "BCD012"
    assert rv.Ppu("BB1234").complete == "BB1234-2"


def text_calls(rv):
    """The callables that take a plate text, by name."""
    return {"normalize_ppu": rv.normalize_ppu, "ppu_to_numeric": rv.ppu_to_numeric, "Ppu": rv.Ppu}


# Text


@pytest.mark.parametrize(
    "text, shown",
    [
        ("", ""),
        ("A" * MIB, "A" * MIB),
        ("ñ" * (MIB // 2), "ñ" * (MIB // 2)),
        ("bb\x001234", "BB\x001234"),
        ("BB1234\x00", "BB1234\x00"),
        ("\x00", "\x00"),
        ("bcd12\U0001f697", "BCD12\U0001f697"),
        ("\U0001f697" * 6, "\U0001f697" * 6),
        ("\U0010ffff", "\U0010ffff"),
        ("bc'd12", "BC'D12"),
        (BLANKS * 1000 + "bcd 12" + BLANKS * 1000, "BCD 12"),
    ],
    ids=[
        "empty",
        "1MiB",
        "1MiB-non-ascii",
        "nul-inside",
        "nul-after",
        "nul",
        "astral-after",
        "astral",
        "highest-code-point",
        "apostrophe",
        "blanks-around-inner-blank",
    ],
)
def test_text_that_is_no_plate(rv, text, shown):
    for name, call in text_calls(rv).items():
        with pytest.raises(rv.UnknownFormat) as info:
            call(text)
        assert info.value.args == (UNKNOWN_FORMAT.format(shown),), name


# Byte lengths of the raw text (the nearest below them with a three-byte
# blank) around the sizes where repr() moves from a buffer to a larger one.
RAW_LENGTHS = [5, 6, 149, 150, 151, 152, 255, 256, 257, MIB]


@pytest.mark.parametrize("length", RAW_LENGTHS)
@pytest.mark.parametrize("blank", [" ", "\u3000"], ids=["space", "ideographic-space"])
def test_plate_between_many_blanks(rv, length, blank):
    padding = (length - 5) // len(blank.encode())
    raw = blank * (padding // 2) + "bcd12" + blank * (padding - padding // 2)
    assert rv.normalize_ppu(raw) == "BCD012"
    assert rv.ppu_to_numeric(raw) == 12312
    ppu = rv.Ppu(raw)
    assert ppu.raw == raw
    expected = (
        f"Ppu(raw='{raw}', normalized='BCD012', numeric='123012', verifier='3', complete='BCD012-3', format='LLLNN')"
    )
    assert repr(ppu) == expected
    assert str(ppu) == expected


@pytest.mark.parametrize("text", ["AB\ud800", "\udfff", "\ud83d\ude97", "BB1234\udc80"])
def test_lone_surrogates_raise_the_encoding_error(rv, text):
    for call in text_calls(rv).values():
        with pytest.raises(UnicodeEncodeError):
            call(text)
    with pytest.raises(UnicodeEncodeError):
        rv.validate_rut(1, text)


@pytest.mark.parametrize(
    "verifier, error, shown",
    [
        ("", "EmptyVerifier", None),
        (BLANKS * MIB, "EmptyVerifier", None),
        ("5" * MIB, "InvalidVerifier", "5" * MIB),
        ("\x00", "InvalidVerifier", "\x00"),
        ("5\x00", "InvalidVerifier", "5\x00"),
        ("\U0001f600", "InvalidVerifier", "\U0001f600"),
        ("k\u0301", "InvalidVerifier", "K\u0301"),
    ],
    ids=["empty", "1MiB-blanks", "1MiB-digits", "nul", "digit-nul", "astral", "combining-accent"],
)
def test_bad_verifiers(rv, verifier, error, shown):
    with pytest.raises(getattr(rv, error)) as info:
        rv.validate_rut(6, verifier)
    expected = "Verifier cannot be empty." if shown is None else INVALID_VERIFIER.format(shown)
    assert info.value.args == (expected,)


class OddStr(str):
    """A str whose conversions all lie: only its characters count as text."""

    def __str__(self):
        return "AB-123"

    def __repr__(self):
        raise RuntimeError("repr must not be called")

    def __index__(self):
        return 6

    def __len__(self):
        return 0

    def __eq__(self, other):
        return False

    __hash__ = str.__hash__


def test_str_subclass_is_read_by_its_characters(rv):
    assert rv.normalize_ppu(OddStr("bcd12")) == "BCD012"
    assert rv.ppu_to_numeric(OddStr("bcd12")) == 12312
    assert rv.Ppu(OddStr(" bb1234")).raw == " bb1234"
    assert rv.validate_rut(6, OddStr("k")) is True
    with pytest.raises(rv.UnknownFormat, match="'X'"):
        rv.normalize_ppu(OddStr("x"))


def test_str_subclass_with_index_is_an_integer(rv):
    assert rv.calculate_verifier(OddStr("1")) == "K"
    assert len(rv.generate(OddStr("x"), 0, 10, seed=OddStr("y"))) == 6


class Liar:
    """An object that claims to be a str."""

    @property
    def __class__(self):
        return str


def test_objects_that_are_no_str(rv):
    for value, shown in [
        (Liar(), "Liar"),
        (b"BB1234", "bytes"),
        (bytearray(b"x"), "bytearray"),
        (memoryview(b"x"), "memoryview"),
        (["BB1234"], "list"),
    ]:
        for name, call in text_calls(rv).items():
            with pytest.raises(TypeError) as info:
                call(value)
            assert str(info.value) == f"argument 'ppu': '{shown}' object is not an instance of 'str'", name


def test_type_names_of_every_kind_in_the_type_error(rv):
    unicode_name = type("Ünïcödé\U0001f697", (), {})
    with pytest.raises(TypeError, match="^argument 'ppu': 'Ünïcödé\U0001f697' object is not an instance of 'str'$"):
        rv.normalize_ppu(unicode_name())
    nul_name = type("Nul", (), {})
    nul_name.__qualname__ = "N\x00ul"
    with pytest.raises(TypeError) as info:
        rv.normalize_ppu(nul_name())
    assert str(info.value) == "argument 'ppu': 'N\x00ul' object is not an instance of 'str'"
    surrogate_name = type("Surrogate", (), {})
    surrogate_name.__qualname__ = "\udc80"
    with pytest.raises(TypeError, match="^argument 'ppu': '<failed to extract type name>' object is not an"):
        rv.normalize_ppu(surrogate_name())


# Integers


@pytest.mark.parametrize(
    "digits, verifier",
    [(0, "0"), (False, "0"), (True, "9"), (2**30 - 1, "0"), (2**30, "9"), (2**31, "4"), (2**32 - 1, "0")],
)
def test_digits_at_the_bounds(rv, digits, verifier):
    assert rv.calculate_verifier(digits) == verifier
    assert rv.validate_rut(digits, verifier) is True


@pytest.mark.parametrize(
    "digits, message",
    [
        (2**32, "out of range integral type conversion attempted"),
        (2**64 - 1, "out of range integral type conversion attempted"),
        (2**64, None),
        (10**100, None),
        (-1, None),
        (-(2**31), None),
        (-(2**64), None),
        (-(10**100), None),
    ],
)
def test_digits_beyond_the_bounds(rv, digits, message):
    for call in (lambda: rv.calculate_verifier(digits), lambda: rv.validate_rut(digits, "")):
        with pytest.raises(OverflowError) as info:
            call()
        if message is not None:
            assert str(info.value) == message
        assert "argument" not in str(info.value)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (
            (2**31 - 1, 0, 10),
            "InsufficientRange",
            "Range too small to generate '2147483647' unique RUTs: only '11' available.",
        ),
        ((-(2**31), 0, 10), "InvalidInput", "`n` must be greater than zero: '-2147483648' was given."),
        (
            (1, -(2**31), 2**31 - 1),
            "InvalidInput",
            "`min` and `max` must be non-negative: min='-2147483648', max='2147483647'.",
        ),
        (
            (1, 2**31 - 1, 2**31 - 1),
            "InvalidRange",
            "Invalid range: `min` '2147483647' must be less than `max` '2147483647'.",
        ),
        ((1, 2**31 - 1, 0), "InvalidRange", "Invalid range: `min` '2147483647' must be less than `max` '0'."),
        ((1, 0, 10, -(2**63)), "InvalidInput", "`seed` must be non-negative: '-9223372036854775808' was given."),
        ((1, 0, 10, -1), "InvalidInput", "`seed` must be non-negative: '-1' was given."),
    ],
)
def test_generate_at_the_bounds_fails_with_its_error(rv, arguments, error, message):
    with pytest.raises(getattr(rv, error)) as info:
        rv.generate(*arguments)
    assert info.value.args == (message,)


@pytest.mark.parametrize(
    "arguments",
    [(1, 0, 2**31 - 1, 2**63 - 1), (2, 2**31 - 2, 2**31 - 1, 0), (1, 0, 1, None), (True, False, True, True)],
)
def test_generate_at_the_bounds_draws(rv, arguments):
    n, low, high = (int(a) for a in arguments[:3])
    drawn = rv.generate(*arguments)
    assert len(drawn) == n
    assert all(low <= r["correlative"] <= high for r in drawn)
    assert len({r["correlative"] for r in drawn}) == n


@pytest.mark.parametrize(
    "arguments",
    [
        (2**31, 0, 10),
        (1, -(2**31) - 1, 10),
        (1, 0, 2**31),
        (1, 0, 10, 2**63),
        (1, 0, 10, -(2**63) - 1),
        (10**100, 0, 10),
        (1, 0, -(10**100)),
        (1, 0, 10, 10**100),
    ],
)
def test_generate_beyond_the_bounds_overflows(rv, arguments):
    with pytest.raises(OverflowError) as info:
        rv.generate(*arguments)
    assert "argument" not in str(info.value)


class Index:
    """Returns `result` from __index__, or raises a new one if `result` is an exception."""

    def __init__(self, result):
        self.result = result

    def __index__(self):
        if isinstance(self.result, BaseException):
            raise type(self.result)(*self.result.args)
        return self.result


class FancyTypeError(TypeError):
    pass


class Stop(BaseException):
    pass


def integer_calls(rv):
    """One call per integer parameter, with `value` in its place."""
    return {
        "digits": lambda value: rv.calculate_verifier(value),
        "n": lambda value: rv.generate(value, 0, 10),
        "min": lambda value: rv.generate(1, value, 10),
        "max": lambda value: rv.generate(1, 0, value),
        "seed": lambda value: rv.generate(1, 0, 10, seed=value),
    }


# The interpreter's own refusal of what __index__ returned, worded by each
# CPython in its own way, after the frame's "argument '...': ".
INDEX_REFUSAL = object()


@pytest.mark.parametrize(
    "result, error, message",
    [
        (ValueError("no index"), ValueError, "^no index$"),
        (Stop("stop"), Stop, "^stop$"),
        (FancyTypeError("fancy"), FancyTypeError, "^fancy$"),
        (TypeError("plain"), TypeError, "^argument '{}': plain$"),
        ("1", TypeError, INDEX_REFUSAL),
        (1.0, TypeError, INDEX_REFUSAL),
        (None, TypeError, INDEX_REFUSAL),
        (2**64, OverflowError, None),
        (-(2**64), OverflowError, None),
    ],
    ids=[
        "raises-ValueError",
        "raises-BaseException",
        "raises-TypeError-subclass",
        "raises-TypeError",
        "returns-str",
        "returns-float",
        "returns-None",
        "returns-huge",
        "returns-very-negative",
    ],
)
def test_odd_index(rv, result, error, message):
    if message is INDEX_REFUSAL:
        message = "^argument '{}': " + re.escape(interpreter_message(operator.index, Index(result))) + "$"
    for parameter, call in integer_calls(rv).items():
        with pytest.raises(error) as info:
            call(Index(result))
        if message is not None:
            assert info.match(message.format(parameter))
        if error is OverflowError:
            assert "argument" not in str(info.value)


def test_index_returning_a_bool_is_deprecated_but_taken(rv):
    with pytest.warns(DeprecationWarning):
        assert rv.calculate_verifier(Index(True)) == "9"
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        with pytest.raises(DeprecationWarning):
            rv.calculate_verifier(Index(True))


class SelfCalling:
    """An __index__ that calls the module again, with bad input of its own."""

    def __init__(self, rv):
        self.rv = rv

    def __index__(self):
        with pytest.raises(self.rv.UnknownFormat):
            self.rv.Ppu("AB-123")
        return int(self.rv.calculate_verifier(1))


def test_index_may_call_the_module_again(rv):
    assert rv.calculate_verifier(SelfCalling(rv)) == rv.calculate_verifier(9)


class IntWithIndex(int):
    def __index__(self):
        return 6


def test_int_subclass_is_read_by_its_value(rv):
    assert rv.calculate_verifier(IntWithIndex(1)) == "9"
    assert len(rv.generate(IntWithIndex(2), IntWithIndex(0), IntWithIndex(1))) == 2


@pytest.mark.parametrize("value", [1.5, 1.0, 1j, "1", b"1", None, [1], object()])
def test_no_integer_at_all(rv, value):
    for parameter, call in integer_calls(rv).items():
        if value is None and parameter == "seed":
            continue
        with pytest.raises(TypeError) as info:
            call(value)
        assert type(info.value) is TypeError
        assert str(info.value).startswith(f"argument '{parameter}': ")


# Keywords


@pytest.mark.parametrize("keyword", ["pp\x00u", "\U0001f697", "ñ", "p" * 1000])
def test_unexpected_keywords_are_named_in_full(rv, keyword):
    for name, call in text_calls(rv).items():
        with pytest.raises(TypeError) as info:
            call(**{keyword: "BB1234"})
        display = "Ppu.__new__" if name == "Ppu" else name
        assert str(info.value) == f"{display}() got an unexpected keyword argument '{keyword}'"


# A keyword with a lone surrogate has no UTF-8 form and so names no
# parameter: the unknown-keyword TypeError, as CPython's own functions give,
# on both binding paths (vectorcall, and Ppu.__new__'s tuple and dict).
@pytest.mark.parametrize("keyword", ["\udc80", "ppu\ud800", "\udfff\U0001f697"])
def test_surrogate_keyword_is_an_unexpected_keyword(rv, keyword):
    calls = {
        "calculate_verifier": rv.calculate_verifier,
        "validate_rut": rv.validate_rut,
        "generate": rv.generate,
        **text_calls(rv),
        "Ppu.__new__": lambda **kwargs: rv.Ppu.__new__(rv.Ppu, **kwargs),
    }
    for name, call in calls.items():
        with pytest.raises(TypeError) as info:
            call(**{keyword: "BB1234"})
        display = "Ppu.__new__" if name == "Ppu" else name
        assert type(info.value) is TypeError
        assert str(info.value) == f"{display}() got an unexpected keyword argument '{keyword}'"


# The C calls, with types of their own (the attributes of ctypes.pythonapi
# are shared by everyone in the process).
py = ctypes.py_object
PyObject_Vectorcall = ctypes.PYFUNCTYPE(py, py, ctypes.POINTER(py), ctypes.c_size_t, py)(
    ("PyObject_Vectorcall", ctypes.pythonapi)
)
PyObject_Call = ctypes.PYFUNCTYPE(py, py, py, py)(("PyObject_Call", ctypes.pythonapi))


def vectorcall(callable_, args, kwnames):
    """Calls through PyObject_Vectorcall, whose keyword names may be any objects."""
    values = (py * len(args))(*args)
    return PyObject_Vectorcall(callable_, values, len(args) - len(kwnames), kwnames)


def every_callable(rv):
    return [rv.calculate_verifier, rv.validate_rut, rv.generate, rv.normalize_ppu, rv.ppu_to_numeric, rv.Ppu]


@pytest.mark.parametrize("kwname", [1, b"ppu", None, 1.5, ("ppu",)], ids=repr)
def test_keyword_names_that_are_no_str(rv, kwname):
    for callable_ in every_callable(rv):
        with pytest.raises(TypeError, match="keywords must be strings"):
            vectorcall(callable_, ["BB1234"], (kwname,))


def test_vectorcall_keyword_names_bind_like_keywords(rv):
    class Name(str):
        pass

    assert vectorcall(rv.normalize_ppu, ["bcd12"], ("ppu",)) == "BCD012"
    assert vectorcall(rv.normalize_ppu, ["bcd12"], (Name("ppu"),)) == "BCD012"
    assert vectorcall(rv.Ppu, ["bcd12"], ("ppu",)).normalized == "BCD012"
    assert vectorcall(rv.validate_rut, [6, "k"], ("digits", "verifier")) is True
    with pytest.raises(TypeError, match="^normalize_ppu\\(\\) got multiple values for argument 'ppu'$"):
        vectorcall(rv.normalize_ppu, ["a", "b"], ("ppu", "ppu"))
    with pytest.raises(TypeError, match="^Ppu.__new__\\(\\) got multiple values for argument 'ppu'$"):
        vectorcall(rv.Ppu, ["a", "b"], ("ppu", "ppu"))


def interpreter_refusal_of_keywords(keywords):
    """The message with which the interpreter's __new__ wrapper refuses
    `keywords` before the type sees them (3.15 checks their names there), or
    None where it hands them on (3.13, 3.14)."""

    class Lenient:
        def __init__(self, *args, **kwargs):
            pass

    try:
        PyObject_Call(object.__new__, (Lenient,), keywords)
    except TypeError as error:
        return str(error)
    return None


def test_constructor_keyword_dict_with_no_str_key(rv):
    refusal = interpreter_refusal_of_keywords({1: "BB1234"})
    expected = "Ppu.__new__() keywords must be strings" if refusal is None else refusal
    with pytest.raises(TypeError, match=f"^{re.escape(expected)}$"):
        PyObject_Call(rv.Ppu.__new__, (rv.Ppu,), {1: "BB1234"})
    with pytest.raises(TypeError, match="keywords must be strings"):
        PyObject_Call(rv.Ppu, (), {b"ppu": "BB1234"})
    assert PyObject_Call(rv.Ppu.__new__, (rv.Ppu,), {"ppu": "BB1234"}).complete == "BB1234-2"


# Misused slots and descriptors: the interpreter's own errors.


def test_ppu_slots_on_other_objects(rv):
    with pytest.raises(TypeError):
        rv.Ppu.__new__(int, "BB1234")
    with pytest.raises(TypeError):
        rv.Ppu.__new__("BB1234")
    with pytest.raises(TypeError):
        object.__new__(rv.Ppu)
    with pytest.raises(TypeError):
        rv.Ppu.__repr__(5)
    for name in ("raw", "numeric", "normalized", "verifier", "format", "complete"):
        with pytest.raises(TypeError):
            getattr(rv.Ppu, name).__get__(5)
        with pytest.raises(AttributeError):
            getattr(rv.Ppu, name).__set__(rv.Ppu("BB1234"), "x")


def test_ppu_copies_and_pickles_fail_cleanly_or_agree(rv):
    ppu = rv.Ppu(" bcd12 ")
    for make in (copy.copy, copy.deepcopy, lambda p: pickle.loads(pickle.dumps(p))):
        try:
            made = make(ppu)
        except (TypeError, pickle.PicklingError):
            continue
        assert repr(made) == repr(ppu)
