"""The RUT check digit and the validation of a typed verifier."""

import pytest

WHITE_SPACE = "\t\n\v\f\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) + "\u2028\u2029\u202f\u205f\u3000"


def reference_verifier(digits):
    total = sum(int(d) * (2 + i % 6) for i, d in enumerate(reversed(str(digits))))
    return {0: "0", 1: "K"}.get(total % 11, str(11 - total % 11))


@pytest.mark.parametrize(
    "digits, verifier",
    [(0, "0"), (1, "9"), (6, "K"), (10, "8"), (12345678, "5"), (4294967295, "0"), (72041, "0"), (100000000, "7")],
)
def test_calculate_verifier(rv, digits, verifier):
    assert rv.calculate_verifier(digits) == verifier


def test_calculate_verifier_matches_the_modulus_eleven_rule(rv):
    for digits in [*range(0, 3000), *range(4294964000, 4294967296, 7), *(7**k for k in range(12))]:
        assert rv.calculate_verifier(digits) == reference_verifier(digits)


@pytest.mark.parametrize(
    "digits, verifier, valid",
    [
        (12345678, "5", True),
        (12345678, " 5\n", True),
        (12345678, "4", False),
        (6, "k", True),
        (6, "K", True),
        (0, "0", True),
        (1, "K", False),
        (6, WHITE_SPACE + "k" + WHITE_SPACE, True),
    ],
)
def test_validate_rut(rv, digits, verifier, valid):
    assert rv.validate_rut(digits, verifier) is valid


@pytest.mark.parametrize("verifier", ["", " \t\u3000", WHITE_SPACE])
def test_empty_verifier(rv, verifier):
    with pytest.raises(rv.EmptyVerifier) as info:
        rv.validate_rut(12345678, verifier)
    assert info.value.args == ("Verifier cannot be empty.",)


@pytest.mark.parametrize(
    "verifier, shown",
    [
        ("10", "10"),
        (" x ", "X"),
        ("é", "é"),
        ("5-", "5-"),
        ("K5", "K5"),
        ("\u200b5", "\u200b5"),
        ("5\ufeff", "5\ufeff"),
        ("a b", "A B"),
        ("ß", "ß"),
        ("\U0001f600", "\U0001f600"),
        ("'", "'"),
        ("\x00", "\x00"),
    ],
)
def test_invalid_verifier(rv, verifier, shown):
    with pytest.raises(rv.InvalidVerifier) as info:
        rv.validate_rut(12345678, verifier)
    assert str(info.value) == f"Verifier must be single '0'..'9' or 'K', but '{shown}' was given."
