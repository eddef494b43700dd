"""tallador.rut against python-stdnum's stdnum.cl.rut itself, over 100 000 generated texts.

Equal results wherever stdnum accepts a text; elsewhere only the differences
that the README lists ("Differences from python-stdnum"):
  - compact forms of 2 to 10 characters once the number's leading zeros are
    set aside (numbers of 1 to 6 and of 9 digits, and any zeros before them),
    which stdnum refuses by their length, are read and checked;
  - a number of value 0 is refused with InvalidFormat, where stdnum takes
    "0000000-0";
  - format writes a valid RUT whose compact form stdnum refuses in its
    canonical form, groups a compact form shorter than 8 characters without
    leading dots, and refuses an empty one with InvalidLength (stdnum: IndexError);
  - calc_check_digit refuses a non-digit with InvalidFormat, a ValueError
    (stdnum: the ValueError of int()).
"""

import random

import pytest

from conftest import third_party
from tallador import rut

stdnum_rut = third_party("stdnum.cl.rut")
from stdnum import exceptions as stdnum_errors  # noqa: E402

SEED = 20261218
COUNT = 100_000

DIGITS = "0123456789"
LOOK_ALIKE_DIGITS = [chr(0xFF10 + d) for d in range(10)] + [chr(0x1D7CE + d) for d in range(50)]
OTHER_DIGITS = [chr(0x0660 + d) for d in range(10)] + [chr(0x0966 + d) for d in range(10)]  # kept as they are
SEPARATORS = [
    ".",
    "-",
    " ",
    "\u2010",
    "\u2011",
    "\u2013",
    "\u2014",
    "\u2212",
    "\u00b7",
    "\u2024",
    "\uff0e",
    "\uff0d",
    "\u00a0",
    "\u2009",
    "\u3000",
    "\u1680",
    "\u02d7",
    "\u058a",
]
BLANKS = ["\t", "\n", "\r", "\x0b", "\x0c", "\x1c", "\x1f", "\u0085", "\u2028", "\u2029", "\u00a0", "\u2003"]
JUNK = [
    "*",
    ",",
    "'",
    "`",
    "/",
    ":",
    "_",
    "a",
    "x",
    "C",
    "L",
    "c",
    "l",
    "K",
    "k",
    "\u00df",
    "\ufb01",
    "\u0131",
    "\u017f",
    "\u00f1",
    "\u212a",
    "\uff2b",
    "\u200b",
    "\x00",
    "\U0001f697",
    "\ud800",
    "\udfff",
]
PREFIXES = ["", "", "", "CL", "cl", "Cl", "C L", "C-L", "CL ", "CLCL", "\tCL", "CL\t"]


def written(rng):
    """A RUT as a person might type it: right or wrong, dotted or not, with its noise."""
    length = rng.choice([1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 9, 9, 10])
    number = "".join(rng.choice(DIGITS) for _ in range(length))
    verifier = rut.calc_check_digit(number) if rng.random() < 0.6 else rng.choice(DIGITS + "Kk")
    if verifier == "K" and rng.random() < 0.5:
        verifier = "k"
    if rng.random() < 0.4:
        groups = []
        while number:
            groups.insert(0, number[-3:])
            number = number[:-3]
        number = rng.choice([".", " ", "", "\u00b7"]).join(groups)
    text = number + rng.choice(["-", "-", "", " - ", "\u2010", "\u2212", " "]) + verifier
    text = rng.choice(PREFIXES) + text
    chars = list(text)
    for i, c in enumerate(chars):
        roll = rng.random()
        if c in DIGITS and roll < 0.05:
            chars[i] = rng.choice(LOOK_ALIKE_DIGITS)
        elif c in DIGITS and roll < 0.06:
            chars[i] = rng.choice(OTHER_DIGITS)
        elif c in ".- " and roll < 0.2:
            chars[i] = rng.choice(SEPARATORS)
        elif roll < 0.01:
            chars[i] = rng.choice(JUNK)
    text = "".join(chars)
    if rng.random() < 0.2:
        text = rng.choice(BLANKS) + text
    if rng.random() < 0.2:
        text = text + rng.choice(BLANKS)
    return text


def junk(rng):
    """Random text of 1 to 12 characters from every kind above."""
    alphabet = [DIGITS, LOOK_ALIKE_DIGITS, OTHER_DIGITS, SEPARATORS, BLANKS, JUNK, ["K", "k", "CL"]]
    return "".join(rng.choice(rng.choice(alphabet)) for _ in range(rng.randint(1, 12)))


def texts():
    rng = random.Random(SEED)
    for i in range(COUNT):
        yield written(rng) if i % 3 else junk(rng)


def outcome(function, text):
    try:
        return function(text)
    except Exception as error:  # the class is compared, and its family
        return error


def grouped(compact):
    """The documented written form of a compact form shorter than 8 characters, and of a canonical form."""
    number, verifier = compact[:-1], compact[-1]
    parts = [number[:-6], number[-6:-3], number[-3:]]
    return ".".join(part for part in parts if part) + "-" + verifier


def counted_length(compact):
    """The length of a compact form as tallador judges it: the number's leading zeros aside, but one digit
    kept of a number of zeros."""
    number = compact[:-1]
    return len(number.lstrip("0") or number[:1]) + len(compact[-1:])


def is_number_zero(compact):
    return compact[:-1] != "" and set(compact[:-1]) == {"0"}


def test_against_stdnum():
    counts = {"valid": 0, "read only by tallador": 0, "refused by both": 0}
    for text in texts():
        agrees_with_stdnum(text, counts)
    assert min(counts.values()) > COUNT // 10, counts


def layout_texts():
    """The usual layouts (plain, hyphen, dotted) of 1 to 10 digits, which the native calls read as words
    from 8 to 13 characters, with every verifier, and each character in turn replaced by one out of place."""
    for number in [
        "7",
        "12345",
        "123456",
        "1234567",
        "12345678",
        "123456789",
        "1234567890",
        "0012345678",
        "000000000",
        "99999999",
    ]:
        dotted = grouped(number + "0")[:-2]
        for verifier in {rut.calc_check_digit(number), "k", "K", "0", "5"}:
            for body in (number, number + "-", dotted + "-"):
                text = body + verifier
                yield text
                for i in range(len(text)):
                    for stray in ("a", ".", "-", " ", "\t", "\u00e9", "9"):
                        yield text[:i] + stray + text[i + 1 :]


def test_usual_layouts_at_every_length_against_stdnum():
    counts = {"valid": 0, "read only by tallador": 0, "refused by both": 0}
    for text in layout_texts():
        agrees_with_stdnum(text, counts)
    assert min(counts.values()) > 0, counts


def agrees_with_stdnum(text, counts):
    """Asserts that compact, validate, is_valid and format of `text` are stdnum's, but for the
    documented differences; counts the verdict."""
    shown = ascii(text)
    compact = stdnum_rut.compact(text)
    assert rut.compact(text) == compact, shown

    theirs, ours = outcome(stdnum_rut.validate, text), outcome(rut.validate, text)
    if is_number_zero(compact) and not isinstance(theirs, stdnum_errors.InvalidFormat):
        # The number 0, which stdnum takes at 8 or 9 characters: refused by its value.
        assert isinstance(ours, rut.InvalidFormat) and rut.is_valid(text) is False, shown
    elif isinstance(theirs, str):
        assert ours == theirs, shown
        assert rut.is_valid(text) is True, shown
        counts["valid"] += 1
    elif isinstance(theirs, stdnum_errors.InvalidLength) and 2 <= counted_length(compact) <= 10:
        # Lengths that tallador reads: its own verdict, the one it gives the strict digits.
        assert isinstance(ours, (str, rut.InvalidFormat, rut.InvalidChecksum)), shown
        assert rut.is_valid(text) is isinstance(ours, str), shown
        counts["read only by tallador"] += 1
    else:
        assert type(ours).__name__ == type(theirs).__name__, (shown, theirs, ours)
        assert isinstance(ours, rut.InvalidRut), shown
        assert rut.is_valid(text) is False, shown
        counts["refused by both"] += 1

    theirs, ours = outcome(stdnum_rut.format, text), outcome(rut.format, text)
    if rut.is_valid(text) and len(compact) not in (8, 9):
        assert ours == grouped(compact[:-1].lstrip("0") + compact[-1]), shown
    elif len(compact) >= 8:
        assert ours == theirs, shown
    elif compact:
        assert ours == grouped(compact), shown
    else:
        assert isinstance(theirs, IndexError) and isinstance(ours, rut.InvalidLength), shown


def check_digit_texts():
    """Random texts of 0 to 14 characters, mostly digits, then 0 to 10 digits (the native call reads 8
    and 9 as a word) with each in turn replaced by a character just outside the digits or beyond ASCII."""
    rng = random.Random(SEED + 1)
    alphabet = [DIGITS] * 6 + [LOOK_ALIKE_DIGITS, OTHER_DIGITS, [".", " ", "K", "a", "\u00b2", "\ud800"]]
    for _ in range(20_000):
        yield "".join(rng.choice(rng.choice(alphabet)) for _ in range(rng.randint(0, 14)))
    for length in range(11):
        digits = "9876543210"[:length]
        yield digits
        for i in range(length):
            for stray in ("/", ":", " ", "\x00", "\uff11", "\u0661"):
                yield digits[:i] + stray + digits[i + 1 :]


def test_check_digits_against_stdnum():
    for digits in check_digit_texts():
        theirs, ours = outcome(stdnum_rut.calc_check_digit, digits), outcome(rut.calc_check_digit, digits)
        if isinstance(theirs, str):
            assert ours == theirs, ascii(digits)
        else:
            assert isinstance(theirs, ValueError) and isinstance(ours, rut.InvalidFormat), ascii(digits)


@pytest.mark.parametrize("text", ["", "abc", "12.345.678-5", "\ud800"])
def test_is_valid_agrees_for_every_non_str_and_str(text):
    for value in (text, None, 123456785, 1.5, b"123456785"):
        assert rut.is_valid(value) is stdnum_rut.is_valid(value) or (
            isinstance(value, str) and 2 <= counted_length(rut.compact(value)) <= 10
        )


def stdnum_outcome(function, *args):
    try:
        return function(*args)
    except Exception as error:
        return type(error)


# The rows of the README's "Differences from python-stdnum", one example each:
# function, argument, stdnum's result (a value or an exception class), tallador's.
DIFFERENCES = [
    ("validate", "72041-0", stdnum_errors.InvalidLength, "720410"),
    ("validate", "100.000.000-7", stdnum_errors.InvalidLength, "1000000007"),
    ("validate", "012.345.678-5", stdnum_errors.InvalidLength, "0123456785"),
    ("validate", "0012345678-5", stdnum_errors.InvalidLength, "00123456785"),
    ("validate", "0000000-0", "00000000", rut.InvalidFormat),
    ("validate", "0-0", stdnum_errors.InvalidLength, rut.InvalidFormat),
    ("is_valid", "0000000-0", True, False),
    ("format", "012.345.678-5", "012.345.678-5", "12.345.678-5"),
    ("validate", "72041-1", stdnum_errors.InvalidLength, rut.InvalidChecksum),
    ("validate", "720a1-0", stdnum_errors.InvalidLength, rut.InvalidFormat),
    ("is_valid", "72041-0", False, True),
    ("format", "720410", ".72.041-0", "72.041-0"),
    ("format", "5", "..-5", "-5"),
    ("format", "CL", IndexError, rut.InvalidLength),
    ("validate", None, stdnum_errors.InvalidFormat, TypeError),
    ("compact", ["1", "9"], "19", TypeError),
    ("format", 123456785, stdnum_errors.InvalidFormat, TypeError),
    ("calc_check_digit", 12345678, TypeError, TypeError),
    ("calc_check_digit", b"1", "1", TypeError),  # stdnum weighs the byte value 49
    ("calc_check_digit", ["1"], "9", TypeError),
    ("calc_check_digit", "12.345.678", ValueError, rut.InvalidFormat),
    ("validate", "12.345.678-4", stdnum_errors.InvalidChecksum, rut.InvalidChecksum),
]


@pytest.mark.parametrize("name, argument, theirs, ours", DIFFERENCES)
def test_documented_difference(name, argument, theirs, ours):
    assert stdnum_outcome(getattr(stdnum_rut, name), argument) == theirs
    assert stdnum_outcome(getattr(rut, name), argument) == ours
    if isinstance(ours, type) and issubclass(ours, rut.InvalidRut):
        assert issubclass(ours, ValueError)


def test_messages_differ_but_say_what_was_wrong():
    with pytest.raises(stdnum_errors.InvalidChecksum, match="checksum or check digit is invalid"):
        stdnum_rut.validate("12.345.678-4")
    with pytest.raises(rut.InvalidChecksum, match="^the check character of 12345678 is '5', not '4'$"):
        rut.validate("12.345.678-4")
