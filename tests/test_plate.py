"""tallador.plate: plates read through their compact form, natively."""

import inspect
import math
import pickle
import random

import pytest

from tallador import plate
from tallador.core.impl import rs_text

FUNCTIONS = ["compact", "normalize", "validate", "is_valid", "calc_check_digit", "numeric"]
UNKNOWN_FORMAT = "PPU does not match any known format: '{}'."


@pytest.mark.parametrize("name", FUNCTIONS)
def test_functions_are_the_native_ones_and_pickle_by_reference(name):
    function = getattr(plate, name)
    assert function is getattr(rs_text.plate, name)
    assert function.__module__ == "tallador.plate"
    assert pickle.loads(pickle.dumps(function)) is function
    assert list(inspect.signature(function).parameters) == ["plate"]
    assert function.__doc__ and ">>>" in function.__doc__


def test_ppu_is_rs_verify_s(rv):
    assert plate.Ppu is rv.Ppu


@pytest.mark.parametrize(
    "text, compact",
    [
        ("BB-1234", "BB1234"),
        ("bb 1234", "BB1234"),
        ("BB\u00b71234", "BB1234"),
        ("bb.12.34", "BB1234"),
        ("\tb-c d\u00a012\u3000", "BCD12"),
        ("BB\u20281234\u0085", "BB1234"),
        ("BB_1234", "BB_1234"),
        ("\u00f1bc123", "\u00f1BC123"),
        ("BB\ud8001234", "BB\ud8001234"),
        ("", ""),
    ],
)
def test_compact(text, compact):
    assert plate.compact(text) == compact


@pytest.mark.parametrize(
    "text, normalized, numeric, verifier",
    [
        ("BB-1234", "BB1234", 5681234, "2"),
        ("bb 1234", "BB1234", 5681234, "2"),
        ("BB\u00b71234", "BB1234", 5681234, "2"),
        ("bcd12", "BCD012", 123012, "3"),
        ("BCD-012", "BCD012", 123012, "3"),
        ("bcdf-12", "BCDF12", 123412, "9"),
        ("AA.1000", "AA1000", 11000, "0"),
        ("BB 00 00", "BB0000", 5680000, "K"),
    ],
)
def test_a_plate_and_its_forms(text, normalized, numeric, verifier):
    assert plate.normalize(text) == normalized
    assert plate.validate(text) == normalized
    assert plate.validate(plate=text) == normalized
    assert plate.is_valid(text) is True
    assert plate.numeric(text) == numeric
    assert plate.calc_check_digit(text) == verifier


@pytest.mark.parametrize(
    "text, message, has_layout",
    [
        ("AEI-123", "Unknown letter: 'A'.", True),
        ("bae 123", "Unknown letter: 'A'.", True),
        ("QQ-1234", "Unknown digraph: 'QQ'.", True),
        ("AB-123", UNKNOWN_FORMAT.format("AB123"), False),
        ("BBB-1234", UNKNOWN_FORMAT.format("BBB1234"), False),
        ("B1C234", UNKNOWN_FORMAT.format("B1C234"), False),
        ("BB_1234", UNKNOWN_FORMAT.format("BB_1234"), False),
        ("\u00f1bc123", UNKNOWN_FORMAT.format("\u00f1BC123"), False),
        (" - ", UNKNOWN_FORMAT.format(""), False),
    ],
)
def test_invalid(text, message, has_layout):
    for function in (plate.validate, plate.numeric, plate.calc_check_digit):
        with pytest.raises(plate.InvalidPlate) as raised:
            function(text)
        assert str(raised.value) == message and raised.value.args == (message,)
        assert isinstance(raised.value, ValueError)
    assert plate.is_valid(text) is False
    if has_layout:
        assert plate.normalize(text) == plate.compact(text)  # normalize looks no letter up
    else:
        with pytest.raises(plate.InvalidPlate, match="does not match"):
            plate.normalize(text)


@pytest.mark.parametrize("value", [None, 1234, math.nan, b"BB1234", "BB\ud8001234"])
def test_is_valid_is_false_for_a_non_str_or_a_lone_surrogate(value):
    assert plate.is_valid(value) is False


@pytest.mark.parametrize("name", ["compact", "normalize", "validate", "calc_check_digit", "numeric"])
def test_a_non_str_raises_a_type_error_naming_its_type(name):
    with pytest.raises(TypeError, match="argument 'plate': 'int' object is not an instance of 'str'"):
        getattr(plate, name)(1234)


def test_normalize_ppu_stays_strict(rv):
    with pytest.raises(rv.UnknownFormat):
        rv.normalize_ppu("BB-1234")


def test_the_forms_are_those_of_ppu(rv):
    """Over plates of every layout written with separators: the same forms as Ppu of the compact form."""
    rng = random.Random(12)
    letters, digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"
    separators = ["", "", "-", " ", "\u00b7", ".", "\u00a0"]
    for _ in range(3000):
        layout = rng.choice(["LLLNN", "LLLNNN", "LLLLNN", "LLNNNN"])
        chars = [rng.choice(letters if c == "L" else digits) for c in layout]
        text = "".join(c.lower() if rng.random() < 0.3 else c for c in chars)
        cut = rng.randrange(1, len(text))
        text = text[:cut] + rng.choice(separators) + text[cut:]
        try:
            ppu = plate.Ppu(plate.compact(text))
        except rv.PpuException as error:
            assert not plate.is_valid(text), text
            with pytest.raises(plate.InvalidPlate) as raised:
                plate.validate(text)
            assert str(raised.value) == str(error)
            continue
        assert plate.is_valid(text), text
        assert plate.validate(text) == ppu.normalized
        assert plate.numeric(text) == ppu.numeric
        assert plate.calc_check_digit(text) == ppu.verifier


@pytest.mark.parametrize(
    "text, shown",
    [("BB\x1b[2J1234", "'BB\\x1b[2J1234'"), ("BB\u202e1234", "'BB\\u202e1234'"), ("BB\\1234", "'BB\\\\1234'")],
)
def test_messages_show_control_and_format_characters_escaped(rv, text, shown):
    with pytest.raises(plate.InvalidPlate) as raised:
        plate.validate(text)
    assert shown in str(raised.value) and str(raised.value).isprintable()
    assert raised.value.message == str(raised.value)
    with pytest.raises(rv.PpuException) as strict:
        rv.Ppu(text)
    assert text.upper() in str(strict.value)  # rs_verify's message keeps the text as it is


def test_the_argument_count_is_in_the_singular(rv):
    with pytest.raises(TypeError, match=r"^validate\(\) takes 1 positional argument but 2 were given$"):
        plate.validate("BB1234", "x")
    with pytest.raises(TypeError, match=r"^normalize_ppu\(\) takes 1 positional arguments but 2 were given$"):
        rv.normalize_ppu("BB1234", "x")
