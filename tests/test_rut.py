"""tallador.rut's stdnum-style functions: compact, calc_check_digit, validate, is_valid, format;
canonical; the messages of its errors and the facts that they carry."""

import inspect
import math
import pickle

import pytest

from tallador import plate, rut
from tallador.core.impl import rs_text

FUNCTIONS = ["compact", "calc_check_digit", "validate", "is_valid", "format", "canonical"]


class Text(str):
    """A str subclass, which every function takes as the str it is."""


@pytest.mark.parametrize("name", FUNCTIONS)
def test_functions_are_the_native_ones_and_pickle_by_reference(name):
    function = getattr(rut, name)
    assert function is getattr(rs_text.rut, name)
    assert function.__module__ == "tallador.rut"
    assert pickle.loads(pickle.dumps(function)) is function
    assert list(inspect.signature(function).parameters) == ["number"]
    assert function.__doc__ and ">>>" in function.__doc__


@pytest.mark.parametrize(
    "text, compact",
    [
        # The ways people write it that the strict reader refuses.
        ("12 345 678-5", "123456785"),
        ("CL12345678-5", "123456785"),
        ("cl 12.345.678-5", "123456785"),
        ("12345678\u20105", "123456785"),
        ("12.345.678 - 5", "123456785"),
        ("012.345.678-5", "0123456785"),
        ("12.345.6785", "123456785"),
        (" \t12.345.678-k\n", "12345678K"),
        ("\u300012\u2212345\u00b7678\u00a05\u2028", "123456785"),
        ("\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18-\uff15", "123456785"),
        ("\U0001d7cf\U0001d7d0-k", "12K"),
        # Read as stdnum reads them, even where that keeps junk.
        ("CL\t1", "\t1"),
        ("CLCL1", "CL1"),
        ("\u00df12", "SS12"),
        ("\ufb01-1", "FI1"),
        ("1\u200b2", "1\u200b2"),
        ("12\ud800", "12\ud800"),
        ("", ""),
    ],
)
def test_compact(text, compact):
    assert rut.compact(text) == compact
    assert rut.compact(Text(text)) == compact
    assert type(rut.compact(Text(text))) is str


@pytest.mark.parametrize(
    "text, compact",
    [
        ("12.345.678-5", "123456785"),
        ("12 345 678-5", "123456785"),
        ("CL12345678-5", "123456785"),
        ("12345678\u20105", "123456785"),
        ("12.345.678 - 5", "123456785"),
        ("12.345.6785", "123456785"),
        ("1.234.567-4", "12345674"),
        ("6-k", "6K"),
        ("72041-0", "720410"),
        ("1-9", "19"),
        ("100.000.000-7", "1000000007"),
        ("012.345.678-5", "0123456785"),
        ("0012345678-5", "00123456785"),  # leading zeros do not count toward the nine digits
        ("000.000.000.000.001-9", "0000000000000019"),
        ("999.999.999-6", "9999999996"),
    ],
)
def test_valid(text, compact):
    assert rut.validate(text) == compact
    assert rut.validate(number=text) == compact
    assert rut.is_valid(text) is True
    assert rut.is_valid(Text(text)) is True


@pytest.mark.parametrize(
    "text, error, message",
    [
        ("12.345.678-4", rut.InvalidChecksum, "the check character of 12345678 is '5', not '4'"),
        ("12345678-k", rut.InvalidChecksum, "the check character of 12345678 is '5', not 'K'"),
        ("1234567\u00f1", rut.InvalidChecksum, "the check character of 1234567 is '4', not '\u00d1'"),
        ("", rut.InvalidLength, "the text holds no RUT"),
        (" - . ", rut.InvalidLength, "the text holds no RUT"),
        ("5", rut.InvalidLength, "a RUT is 1 to 9 digits and a check character, but '5' has 1 character"),
        (
            "1.000.000.000-0",
            rut.InvalidLength,
            "a RUT is 1 to 9 digits and a check character, but '10000000000' has 11 characters",
        ),
        ("2741226k12", rut.InvalidFormat, "the number of a RUT is made of digits, but '2741226K12' holds 'K'"),
        ("12,345,6-5", rut.InvalidFormat, "the number of a RUT is made of digits, but '12,345,65' holds ','"),
        (
            "\u0661\u0662\u0663-4",
            rut.InvalidFormat,
            "the number of a RUT is made of digits, but '\u0661\u0662\u06634' holds '\u0661'",
        ),
        ("12\t345678-5", rut.InvalidFormat, "the number of a RUT is made of digits, but '12\\t3456785' holds '\\t'"),
        ("0-0", rut.InvalidFormat, "a RUT's number is at least 1, but the number of '00' is 0"),
        ("000-0", rut.InvalidFormat, "a RUT's number is at least 1, but the number of '0000' is 0"),
        ("00", rut.InvalidFormat, "a RUT's number is at least 1, but the number of '00' is 0"),
        ("0000000-0", rut.InvalidFormat, "a RUT's number is at least 1, but the number of '00000000' is 0"),
        ("0", rut.InvalidLength, "a RUT is 1 to 9 digits and a check character, but '0' has 1 character"),
        (
            "001.000.000.000-0",
            rut.InvalidLength,
            "a RUT is 1 to 9 digits and a check character, "
            "but '0010000000000' has 11 characters after its leading zeros",
        ),
        ("0012345678-4", rut.InvalidChecksum, "the check character of 12345678 is '5', not '4'"),
    ],
)
def test_invalid(text, error, message):
    with pytest.raises(error) as raised:
        rut.validate(text)
    assert str(raised.value) == message
    assert isinstance(raised.value, rut.InvalidRut) and isinstance(raised.value, ValueError)
    assert raised.value.args == (message,)
    assert rut.is_valid(text) is False


@pytest.mark.parametrize("value", [None, 123456785, 12.5, math.nan, b"123456785", ["1", "9"], object()])
def test_a_non_str_is_not_valid(value):
    assert rut.is_valid(value) is False


@pytest.mark.parametrize("name", ["compact", "calc_check_digit", "validate", "format"])
@pytest.mark.parametrize(
    "value, shown",
    [(None, "'None' is not"), (123456785, "'int' object"), (math.nan, "'float' object"), (b"19", "'bytes' object")],
)
def test_a_non_str_raises_a_type_error_naming_its_type(name, value, shown):
    with pytest.raises(TypeError, match=f"argument 'number': {shown}"):
        getattr(rut, name)(value)


def test_lone_surrogates():
    assert rut.is_valid("12345678-5\ud800") is False
    with pytest.raises(rut.InvalidChecksum):
        rut.validate("12\ud800")
    assert rut.format("1234\ud800") == "1.234-\ud800"
    with pytest.raises(rut.InvalidFormat, match="is not a digit"):
        rut.calc_check_digit("1\ud800")


@pytest.mark.parametrize(
    "text, written",
    [
        ("123456785", "12.345.678-5"),
        ("12.345.678-5", "12.345.678-5"),
        ("cl12345678k", "12.345.678-K"),
        ("12345674", "1.234.567-4"),
        ("1000000007", "100.000.000-7"),
        ("12345678901", "1234.567.890-1"),
        ("720410", "72.041-0"),
        ("1234567", "123.456-7"),
        ("19", "1-9"),
        ("5", "-5"),
        ("abc", "AB-C"),
        ("\u0661\u0662\u0663\u0664\u0665", "\u0661.\u0662\u0663\u0664-\u0665"),
    ],
)
def test_format(text, written):
    assert rut.format(text) == written


@pytest.mark.parametrize(
    "text, written",
    [
        ("012.345.678-5", "12.345.678-5"),  # valid, and refused by stdnum: its canonical form
        ("0012345678-5", "12.345.678-5"),
        ("0019", "1-9"),
        ("000720410", "00.072.041-0"),  # valid, and taken by stdnum: written as stdnum writes it
        ("0123456784", "012.345.678-4"),  # not valid: as it is
    ],
)
def test_format_of_leading_zeros(text, written):
    assert rut.format(text) == written


# The table of canonical forms: validate's compact form keeps the zeros, canonical drops them.
CANONICAL = [
    ("12.345.678-5", "123456785", "123456785"),
    ("012.345.678-5", "0123456785", "123456785"),
    ("0012345678-5", "00123456785", "123456785"),
    ("CL 000.072.041-0", "0000720410", "720410"),
    ("6-k", "6K", "6K"),
    ("\uff10\uff11-\uff19", "019", "19"),
    ("0-0", rut.InvalidFormat, rut.InvalidFormat),
    ("000-0", rut.InvalidFormat, rut.InvalidFormat),
    ("00", rut.InvalidFormat, rut.InvalidFormat),
    ("12.345.678-4", rut.InvalidChecksum, rut.InvalidChecksum),
    ("1.000.000.000-0", rut.InvalidLength, rut.InvalidLength),
    (12345678, TypeError, TypeError),
    (None, TypeError, TypeError),
]


def outcome(function, argument):
    try:
        return function(argument)
    except Exception as error:
        return type(error)


@pytest.mark.parametrize("text, validated, canonical", CANONICAL)
def test_canonical(text, validated, canonical):
    assert outcome(rut.validate, text) == validated
    assert outcome(rut.canonical, text) == canonical
    if isinstance(canonical, str):
        assert rut.canonical(Text(text)) == canonical and type(rut.canonical(Text(text))) is str
        assert rut.canonical(canonical) == canonical
        assert rut.format(canonical) == rut.format(rut.format(canonical))


def test_canonical_raises_what_validate_raises():
    for text in ["12.345.678-4", "0-0", "5", "12a5", "0012345678901"]:
        with pytest.raises(rut.InvalidRut) as by_validate:
            rut.validate(text)
        with pytest.raises(rut.InvalidRut) as by_canonical:
            rut.canonical(text)
        assert type(by_canonical.value) is type(by_validate.value)
        assert by_canonical.value.args == by_validate.value.args


@pytest.mark.parametrize(
    "text, shown",
    [
        ("12\x1b[2J34-5", "'12\\x1b[2J345' holds '\\x1b'"),
        ("12\x1b]0;pwned\x0734-5", "'12\\x1b]0;PWNED\\x07345' has 15 characters"),
        ("12\u202e345678-5", "'12\\u202e3456785' holds '\\u202e'"),
        ("12\n345678-5", "'12\\n3456785' holds '\\n'"),
        ("12\\345678-5", "'12\\\\3456785' holds '\\\\'"),  # a backslash, doubled as repr doubles it
        ("12\ud800-5", "'12\\ud8005' holds '\\ud800'"),
        ("1234567\x9b", "is '4', not '\\x9b'"),
        ("12\U000e0001-5", "'12\\U000e00015' holds '\\U000e0001'"),
    ],
)
def test_messages_show_control_and_format_characters_escaped(text, shown):
    with pytest.raises(rut.InvalidRut) as raised:
        rut.validate(text)
    message = str(raised.value)
    assert shown in message
    assert message.isprintable()


@pytest.mark.parametrize(
    "call",
    [lambda: rut.validate("1", "2"), lambda: rut.canonical("1", "2"), lambda: rut.compact("1", "2")],
)
def test_the_argument_count_is_in_the_singular(call):
    with pytest.raises(TypeError, match=r"\(\) takes 1 positional argument but 2 were given$"):
        call()


def test_errors_carry_their_message():
    for text, error in [("12.345.678-4", rut.InvalidChecksum), ("0-0", rut.InvalidFormat), ("5", rut.InvalidLength)]:
        with pytest.raises(error) as raised:
            rut.validate(text)
        assert raised.value.message == str(raised.value) == raised.value.args[0]
    assert rut.RutFormatError("the text is empty").message == "the text is empty"


def test_format_of_nothing():
    with pytest.raises(rut.InvalidLength, match="no RUT"):
        rut.format("CL")


@pytest.mark.parametrize(
    "digits, verifier",
    [
        ("12345678", "5"),
        ("6", "K"),
        ("", "0"),
        ("012345678", "5"),
        ("1234567890123", "K"),
        ("\u0661\u0662\u0663", "6"),
        ("\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18", "5"),
    ],
)
def test_calc_check_digit(digits, verifier):
    assert rut.calc_check_digit(digits) == verifier


@pytest.mark.parametrize(
    "digits, shown", [("12.345.678", "'.'"), ("12345678K", "'K'"), (" 1", "' '"), ("1\u00f1", "'\u00f1'")]
)
def test_calc_check_digit_takes_digits_only(digits, shown):
    with pytest.raises(rut.InvalidFormat, match=f"but {shown} is not a digit"):
        rut.calc_check_digit(digits)


def test_check_digits_agree_with_rs_verify(rv):
    for number in [0, 1, 6, 72041, 12345678, 100000000, 999999999, 4294967295]:
        assert rut.calc_check_digit(str(number)) == rv.calculate_verifier(number)


def test_the_strict_reader_stays():
    assert rut.parse_rut(" 12.345.678-k ") == rut.Rut(12345678, "K")
    with pytest.raises(rut.RutFormatError) as raised:
        rut.parse_rut("12 345 678-5")
    assert isinstance(raised.value, rut.InvalidFormat) and isinstance(raised.value, ValueError)
    assert rut.format_rut(12345678, "5", dotted=True) == "12.345.678-5"
    assert rut.parse_number("12.345.678") == 12345678
    with pytest.raises(TypeError, match="argument 'text': 'None' is not an instance of 'str'"):
        rut.parse_rut(None)


def test_errors_pickle_by_reference():
    error = rut.InvalidChecksum("the check character of 12345678 is '5', not '4'")
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is rut.InvalidChecksum and copy.args == error.args


def test_every_surface_reads_leading_zeros_and_the_number_0_alike():
    texts = ["0012345678-5", "00.012.345.678-5", "0-0", "000-0", "00", "0000000-0", "0001000000000-0"]
    expected = [True, True, False, False, False, False, False]
    assert [rut.is_valid(text) for text in texts] == expected
    assert list(rut.is_valid_many(texts)) == expected
    assert [isinstance(outcome(rut.validate, text), str) for text in texts] == expected
    assert [canonical is not None for canonical in rut.canonical_many(texts)] == expected


@pytest.mark.parametrize(
    "text, canonical",
    [
        ("12.345.678-5", "123456785"),
        ("012.345.678-5", "123456785"),
        ("0123456785", "123456785"),
        ("6-k", "6K"),
        ("06-K", "6K"),
        ("000000006-k", "6K"),
        ("0720410", "720410"),
        ("000720410", "720410"),
        ("100.000.000-7", "1000000007"),
        ("CL 012.345.678-5", "123456785"),
        (Text("012345678-5"), "123456785"),
        ("0012345678-5", "123456785"),
    ],
)
def test_canonical_is_the_compact_form_without_the_zeros_of_the_number(text, canonical):
    assert rut.canonical(text) == canonical
    assert rut.canonical(number=text) == canonical
    assert type(rut.canonical(text)) is str


@pytest.mark.parametrize("text", ["0-0", "000-0", "00", "0000000-0"])
def test_canonical_refuses_a_number_of_value_0(text):
    with pytest.raises(rut.InvalidFormat) as raised:
        rut.canonical(text)
    expected = f"a RUT's number is at least 1, but the number of {rut.compact(text)!r} is 0"
    assert raised.value.args == (expected,) and raised.value.character is None


@pytest.mark.parametrize("text", ["12.345.678-4", "", "5", "1.000.000.000-0", "12A4-5", "rut"])
def test_canonical_refuses_what_validate_refuses(text):
    with pytest.raises(rut.InvalidRut) as expected:
        rut.validate(text)
    with pytest.raises(type(expected.value)) as raised:
        rut.canonical(text)
    assert raised.value.args == expected.value.args and vars(raised.value) == vars(expected.value)


@pytest.mark.parametrize("value", [12345678, None, b"0123456785"])
def test_canonical_of_a_non_str_raises_a_type_error(value):
    with pytest.raises(TypeError, match="argument 'number'"):
        rut.canonical(value)


# (text, error class, the facts it carries) of the tallador.rut errors
FACTS = [
    ("12.345.678-4", rut.InvalidChecksum, {"number": 12345678, "expected": "5", "given": "4"}),
    ("6-0", rut.InvalidChecksum, {"number": 6, "expected": "K", "given": "0"}),
    ("1234567\u00f1", rut.InvalidChecksum, {"number": 1234567, "expected": "4", "given": "\u00d1"}),
    ("", rut.InvalidLength, {"length": 0}),
    ("5", rut.InvalidLength, {"length": 1}),
    ("1.000.000.000-0", rut.InvalidLength, {"length": 11}),
    ("12,345,6-5", rut.InvalidFormat, {"character": ","}),
    ("\u0661\u0662\u0663-4", rut.InvalidFormat, {"character": "\u0661"}),
    ("12\x1b34-5", rut.InvalidFormat, {"character": "\x1b"}),
]


@pytest.mark.parametrize("text, error, facts", FACTS)
def test_errors_carry_the_facts_of_their_message_and_the_message(text, error, facts):
    with pytest.raises(error) as raised:
        rut.validate(text)
    assert vars(raised.value) == facts
    assert raised.value.message == str(raised.value) == raised.value.args[0]
    copy = pickle.loads(pickle.dumps(raised.value))
    assert type(copy) is error and copy.args == raised.value.args and vars(copy) == facts


def test_calc_check_digit_names_the_character_that_is_not_a_digit():
    with pytest.raises(rut.InvalidFormat) as raised:
        rut.calc_check_digit("12.345")
    assert raised.value.character == "."


def test_errors_made_by_hand_have_no_facts():
    assert vars(rut.InvalidChecksum("c")) == {"number": None, "expected": None, "given": None}
    assert (rut.InvalidLength("l").length, rut.InvalidFormat("f").character) == (None, None)
    assert rut.RutFormatError("e").message == "e" and rut.InvalidRut("r").message == "r"
    assert plate.InvalidPlate("p").message == "p"


def test_look_alikes_is_the_table_compact_reads():
    assert rut.look_alikes is rs_text.rut.look_alikes
    table = rut.look_alikes()
    assert table is not rut.look_alikes() and len(table) == 187
    assert all(alike != ascii and len(ascii) == 1 and ascii.isascii() for alike, ascii in table.items())
    for alike, ascii in table.items():
        # Between digits: a separator's look-alike goes with the separators, any other is its ASCII.
        expected = "11" if ascii in " -." else f"1{ascii}1"
        assert rut.compact(f"1{alike}1") == expected, hex(ord(alike))
    assert rut.compact("1\u00e91") == "1\u00c91"  # a character outside the table is kept, upper-cased
