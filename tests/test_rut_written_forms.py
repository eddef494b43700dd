"""Reading and writing RUTs in their usual written forms (tallador.rut)."""

import pytest
from hypothesis import given, strategies as st

from tallador.rut import (
    InvalidChecksum,
    InvalidFormat,
    InvalidLength,
    Rut,
    RutFormatError,
    calc_check_digit,
    format_rut,
    parse_number,
    parse_rut,
)


@pytest.mark.parametrize(
    "text, number, verifier",
    [
        ("12.345.678-5", 12345678, "5"),
        ("12345678-5", 12345678, "5"),
        ("123456785", 12345678, "5"),
        ("6-k", 6, "K"),
        ("6k", 6, "K"),
        (" 12.345.678-K\t\n", 12345678, "K"),
        ("\u300012345678-5\u00a0", 12345678, "5"),
        ("72041-0", 72041, "0"),
        ("72.041-0", 72041, "0"),
        ("720410", 72041, "0"),
        ("100.000.000-7", 100000000, "7"),
        ("1000000007", 100000000, "7"),
        ("999.999.999-9", 999999999, "9"),
        ("1-9", 1, "9"),
        ("19", 1, "9"),
        ("1.000-4", 1000, "4"),
        # The notation is read, not checked: a wrong verifier is still a RUT written well.
        ("12.345.678-4", 12345678, "4"),
    ],
)
def test_parse_rut(text, number, verifier):
    assert parse_rut(text) == Rut(number, verifier)


@pytest.mark.parametrize(
    "text, reason",
    [
        ("", "empty"),
        (" \t\u3000", "empty"),
        ("27412265k12", "the number"),  # a check character inside the number
        ("174.273.74k-k", "the number"),  # a check character in a dotted group
        ("12.345.6785", "needs a hyphen"),  # dots but no hyphen: not repaired
        ("12.34.5678-5", "the number"),
        ("1234.567-8", "the number"),
        ("12.345.678.-5", "the number"),
        (".345.678-5", "the number"),
        ("12,345,678-5", "the number"),
        ("12 345 678-5", "the number"),
        ("12345678 -5", "the number"),
        ("12345678--5", "the number"),
        ("012345678-5", "the number"),  # leading zero
        ("0-0", "the number"),
        ("1.000.000.000-1", "the number"),  # ten digits
        ("1234567890-1", "the number"),
        ("-5", "the number"),
        ("k", "the number"),
        ("\u0661\u0662\u0663-4", "the number"),  # digits of another script
        ("12345678-", "check character"),
        ("12345678- 5", "check character"),
        ("12345678-55", "check character"),
        ("12345678-x", "check character"),
        ("12.345.678-5.", "check character"),
        ("1234567X", "check character"),
    ],
)
def test_parse_rut_refuses(text, reason):
    with pytest.raises(RutFormatError, match=reason):
        parse_rut(text)


def test_format_error_is_a_value_error():
    assert issubclass(RutFormatError, ValueError)


@pytest.mark.parametrize(
    "text, number",
    [("12.345.678", 12345678), ("12345678", 12345678), (" 72041\n", 72041), ("100.000.000", 100000000)],
)
def test_parse_number(text, number):
    assert parse_number(text) == number


@pytest.mark.parametrize("text", ["", "12345678-5", "12.3456", "0", "1234567890", "1e3", "+5"])
def test_parse_number_refuses(text):
    with pytest.raises(RutFormatError):
        parse_number(text)


@pytest.mark.parametrize(
    "number, verifier, dotted, written",
    [
        (12345678, "5", False, "12345678-5"),
        (12345678, "5", True, "12.345.678-5"),
        (72041, "0", True, "72.041-0"),
        (100000000, "7", True, "100.000.000-7"),
        (999, "7", True, "999-7"),
        (1000, "6", True, "1.000-6"),
        (6, "k", False, "6-K"),
    ],
)
def test_format_rut(number, verifier, dotted, written):
    assert format_rut(number, verifier, dotted=dotted) == written


@pytest.mark.parametrize(
    "number, verifier, error, message",
    [
        (12345678, "X", InvalidFormat, "the check character must be one of 0 to 9 or K, not 'X'"),
        (12345678, "", InvalidFormat, "the check character must be one of 0 to 9 or K, not ''"),
        (12345678, "55", InvalidFormat, "the check character must be one of 0 to 9 or K, not '55'"),
        (12345678, "\x1b", InvalidFormat, "the check character must be one of 0 to 9 or K, not '\\x1b'"),
        (12345678, "4", InvalidChecksum, "the check character of 12345678 is '5', not '4'"),
        (-1, "5", InvalidFormat, "a RUT's number is at least 1, not -1"),
        (0, "0", InvalidFormat, "a RUT's number is at least 1, not 0"),
        (
            1_000_000_000,
            "0",
            InvalidLength,
            "a RUT is 1 to 9 digits and a check character, but '10000000000' has 11 characters",
        ),
        (12345678.0, "5", TypeError, "argument 'number': 'float' object is not an instance of 'int'"),
        ("12345678", "5", TypeError, "argument 'number': 'str' object is not an instance of 'int'"),
        (12345678, 5, TypeError, "argument 'text': 'int' object is not an instance of 'str'"),
    ],
)
def test_format_rut_refuses_what_is_not_a_rut(number, verifier, error, message):
    with pytest.raises(error) as raised:
        format_rut(number, verifier)
    assert type(raised.value) is error and str(raised.value) == message


@pytest.mark.parametrize("function", [parse_rut, parse_number])
@pytest.mark.parametrize(
    "value, shown",
    [
        (None, "'None' is"),
        (b"12345678-5", "'bytes' object is"),
        (12345678, "'int' object is"),
        (bytearray(b"1"), "'bytearray' object is"),
    ],
)
def test_a_non_str_raises_a_type_error_naming_its_type(function, value, shown):
    with pytest.raises(TypeError) as raised:
        function(value)
    assert str(raised.value) == f"argument 'text': {shown} not an instance of 'str'"


@given(st.integers(1, 999_999_999), st.booleans())
def test_written_rut_reads_back(number, dotted):
    verifier = calc_check_digit(str(number))
    written = format_rut(number, verifier, dotted=dotted)
    assert parse_rut(written) == (number, verifier)
    assert parse_rut(written.lower()) == (number, verifier)
    if not dotted:
        assert parse_rut(written.replace("-", "")) == (number, verifier)
