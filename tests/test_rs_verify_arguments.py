"""Binding and converting arguments: counts, keywords, types and ranges."""

import operator
import re

import pytest

from conftest import interpreter_message


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda rv: rv.generate(1, 2), "generate() missing 1 required positional argument: 'max'"),
        (lambda rv: rv.generate(), "generate() missing 3 required positional arguments: 'n', 'min', and 'max'"),
        (
            lambda rv: rv.validate_rut(),
            "validate_rut() missing 2 required positional arguments: 'digits' and 'verifier'",
        ),
        (lambda rv: rv.normalize_ppu("AB", "CD"), "normalize_ppu() takes 1 positional arguments but 2 were given"),
        (lambda rv: rv.generate(1, 2, 3, 4, 5), "generate() takes from 3 to 4 positional arguments but 5 were given"),
        (lambda rv: rv.validate_rut(1, "2", "3"), "validate_rut() takes 2 positional arguments but 3 were given"),
        (
            lambda rv: rv.calculate_verifier(digits=1, x=2),
            "calculate_verifier() got an unexpected keyword argument 'x'",
        ),
        (lambda rv: rv.validate_rut(1, digits=1), "validate_rut() got multiple values for argument 'digits'"),
        (lambda rv: rv.generate(max=1, y=2), "generate() got an unexpected keyword argument 'y'"),
        (lambda rv: rv.Ppu(), "Ppu.__new__() missing 1 required positional argument: 'ppu'"),
        (lambda rv: rv.Ppu("AB1234", "x"), "Ppu.__new__() takes 1 positional arguments but 2 were given"),
        (lambda rv: rv.Ppu.__new__(rv.Ppu), "Ppu.__new__() missing 1 required positional argument: 'ppu'"),
        (lambda rv: rv.Ppu.__new__(rv.Ppu, ppu="BB1234", q=1), "Ppu.__new__() got an unexpected keyword argument 'q'"),
        (lambda rv: rv.normalize_ppu(None), "argument 'ppu': 'None' is not an instance of 'str'"),
        (lambda rv: rv.normalize_ppu(5), "argument 'ppu': 'int' object is not an instance of 'str'"),
        (lambda rv: rv.Ppu(ppu=b"AB1234"), "argument 'ppu': 'bytes' object is not an instance of 'str'"),
        (lambda rv: rv.validate_rut(1, 9), "argument 'verifier': 'int' object is not an instance of 'str'"),
        (lambda rv: rv.calculate_verifier("1"), "argument 'digits': 'str' object cannot be interpreted as an integer"),
        (
            lambda rv: rv.generate(1, 0, 10, seed=1.5),
            "argument 'seed': 'float' object cannot be interpreted as an integer",
        ),
        (
            lambda rv: rv.generate(0, 0, 10, seed="s"),
            "argument 'seed': 'str' object cannot be interpreted as an integer",
        ),
        (lambda rv: rv.generate(None, 0, 10), "argument 'n': 'NoneType' object cannot be interpreted as an integer"),
    ],
)
def test_type_errors(rv, call, message):
    with pytest.raises(TypeError) as info:
        call(rv)
    assert type(info.value) is TypeError
    assert str(info.value) == message


def test_keywords_bind_like_positions(rv):
    assert rv.validate_rut(verifier="5", digits=12345678) is True
    assert rv.generate(2, 0, 1, seed=3) == rv.generate(max=1, seed=3, n=2, min=0)
    assert rv.generate(1, 0, 10, seed=None)[0].keys() == {"correlative", "verifier"}


def test_unknown_keyword_wins_over_missing_argument(rv):
    with pytest.raises(TypeError, match="unexpected keyword argument 'x'"):
        rv.validate_rut(x=1)


def test_integer_conversions(rv):
    assert rv.calculate_verifier(True) == rv.calculate_verifier(1)
    assert rv.calculate_verifier(Index(6)) == "K"
    assert len(rv.generate(True, 0, 10)) == 1
    assert len(rv.generate(Index(2), Index(0), Index(1))) == 2


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda rv: rv.calculate_verifier(2**32), "out of range integral type conversion attempted"),
        (lambda rv: rv.calculate_verifier(2**64 - 1), "out of range integral type conversion attempted"),
        (lambda rv: rv.calculate_verifier(2**64), None),
        (lambda rv: rv.calculate_verifier(-1), None),
        (lambda rv: rv.validate_rut(-1, 5), None),
        (lambda rv: rv.validate_rut(-1, ""), None),
        (lambda rv: rv.generate(2**31, 0, 10), None),
        (lambda rv: rv.generate(1, -(2**31) - 1, 10), None),
        (lambda rv: rv.generate(1, 0, 10, seed=2**63), None),
    ],
)
def test_overflow_is_the_interpreters_without_parameter_name(rv, call, message):
    with pytest.raises(OverflowError) as info:
        call(rv)
    if message is not None:
        assert str(info.value) == message
    assert "argument '" not in str(info.value)


def test_other_conversion_errors_pass_unchanged(rv):
    class Broken:
        def __index__(self):
            raise ValueError("no index here")

    class Wrong:
        def __index__(self):
            return "1"

    with pytest.raises(ValueError, match="^no index here$"):
        rv.calculate_verifier(Broken())
    refusal = re.escape(interpreter_message(operator.index, Wrong()))
    with pytest.raises(TypeError, match=f"^argument 'digits': {refusal}$"):
        rv.calculate_verifier(Wrong())
    with pytest.raises(UnicodeEncodeError):
        rv.normalize_ppu("AB\ud800")


def test_type_error_rewrite_keeps_the_cause(rv):
    class Caused:
        def __index__(self):
            try:
                raise KeyError("inner")
            except KeyError as inner:
                raise TypeError("outer") from inner

    with pytest.raises(TypeError, match="^argument 'digits': outer$") as info:
        rv.calculate_verifier(Caused())
    assert isinstance(info.value.__cause__, KeyError)


def test_str_subclass_is_text(rv):
    class Plate(str):
        pass

    assert rv.normalize_ppu(Plate("bcd12")) == "BCD012"
