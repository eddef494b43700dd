"""Hypothesis strategies for RUTs and vehicle plates: ``ruts()``, ``invalid_ruts()`` and ``plates()``.

    >>> from hypothesis import given
    >>> from tallador import rut
    >>> from tallador.hypothesis import invalid_ruts, ruts
    >>> @given(ruts(forms="messy"), invalid_ruts(kind="checksum"))
    ... def test_the_reader(text, wrong):
    ...     assert rut.is_valid(text) and not rut.is_valid(wrong)
    >>> test_the_reader()

``ruts()`` makes valid RUTs as ``tallador.rut.Rut(number, verifier)``, or,
given ``forms``, as text written in one of them:

    compact   "123456785"
    hyphen    "12345678-5", str() of a Rut
    dotted    "12.345.678-5"
    messy     whatever else the reader takes: blanks around, a lower-case
              "k", dots, blanks or hyphens between the digits, leading
              zeros, the "CL" prefix, and the look-alike characters that
              tallador.rut.compact reads as ASCII ("１２３４５６７８‐５")

Every text is one that tallador.rut.validate accepts and that
tallador.rut.canonical turns back into the RUT drawn.  ``invalid_ruts(kind)``
makes texts that validate refuses with the exception of `kind`:
"checksum" (InvalidChecksum: a check character that is not the number's),
"format" (InvalidFormat: a character of the number that is not a digit, or
the number 0) or "length" (InvalidLength: too many digits, or none), the
class itself being taken too; None mixes the three.  ``plates(layout)``
makes the vehicle plates that tallador.plate.validate accepts, of the layout
"LLLNN", "LLLNNN", "LLLLNN" or "LLNNNN", or of any.

Each strategy is built of integers and choices among fixed lists, so
Hypothesis shrinks a failing example toward the least number and the
plainest text: "1-9", "BBB00".  Importing this module registers ``ruts()``
as the strategy of ``tallador.rut.Rut``, for ``st.from_type`` and
``@given`` by annotation.

This module needs Hypothesis; the rest of tallador does not import it.
"""

from __future__ import annotations

from collections.abc import Callable, Collection
from typing import Literal, overload

from hypothesis import strategies as st
from hypothesis.errors import InvalidArgument

from tallador import rut as _rut
from tallador._plate_layouts import CODES, LAYOUTS, LETTERS
from tallador._records import Rut
from tallador.core.impl.rs_tallador.rs_verify import calculate_verifier
from tallador.core.impl.rs_text.rut import look_alikes

__all__ = ["FORMS", "INVALID_KINDS", "invalid_ruts", "plates", "ruts"]

# The written forms of ruts(forms=...).
FORMS = ("compact", "hyphen", "dotted", "messy")
# Each kind of invalid_ruts(kind=...), with the exception that validate raises for it.
INVALID_KINDS: dict[str, type[_rut.InvalidRut]] = {
    "checksum": _rut.InvalidChecksum, "format": _rut.InvalidFormat, "length": _rut.InvalidLength,
}
Form = Literal["compact", "hyphen", "dotted", "messy"]

_GREATEST_NUMBER = 999_999_999
_VERIFIERS = "0123456789K"

# The pieces of a messy text, the plainest first, which is what they shrink to.
_BLANKS = ("", " ", "  ", "\t", "\n", "\u00a0", "\u2003", "\u3000")  # stripped at both ends
_PREFIXES = ("", "CL", "cl", "CL ", "CL-", "Cl.")
_DIGIT_SEPARATORS = ("", ".", " ", "-")
_VERIFIER_SEPARATORS = ("-", "", " - ", " ", ".")
# The characters that validate finds out of place in a number: they are
# kept by compact (no separator, digit or look-alike), and upper-cased keep
# their length.
_NOT_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz,/:;*+#'ñÑçΩ١٣"

_alikes: dict[str, tuple[str, ...]] | None = None


def _look_alikes() -> dict[str, tuple[str, ...]]:
    """Each ASCII character of a messy text with the characters that compact reads as it (the reader's own table)."""
    global _alikes
    if _alikes is None:
        by_ascii: dict[str, list[str]] = {}
        for alike, ascii in sorted(look_alikes().items()):
            by_ascii.setdefault(ascii, []).append(alike)
        _alikes = {ascii: tuple(alikes) for ascii, alikes in by_ascii.items()}
    return _alikes


def _rut_of(number: int) -> Rut:
    return Rut(number, calculate_verifier(number))


def _checked_forms(forms: str | Collection[str]) -> tuple[str, ...]:
    chosen = (forms,) if isinstance(forms, str) else tuple(forms)
    unknown = [form for form in chosen if form not in FORMS]
    if unknown or not chosen:
        raise InvalidArgument(f"forms must be one or more of {', '.join(map(repr, FORMS))}, not {forms!r}")
    return chosen


def _numbers(min_number: int, max_number: int) -> st.SearchStrategy[int]:
    for name, value in (("min_number", min_number), ("max_number", max_number)):
        if not isinstance(value, int) or isinstance(value, bool):
            raise InvalidArgument(f"{name} must be an int, not {value!r}")
    if not 1 <= min_number <= max_number <= _GREATEST_NUMBER:
        raise InvalidArgument(f"min_number and max_number must hold 1 <= min_number <= max_number <= "
                              f"{_GREATEST_NUMBER}, not {min_number!r} and {max_number!r}")
    return st.integers(min_number, max_number)


def _grouped(draw: st.DrawFn, digits: str) -> str:
    """`digits` with separators: none, one between each group of three, or any between any two."""
    spacing = draw(st.sampled_from(("none", "groups", "anywhere")))
    if spacing == "none":
        return digits
    if spacing == "groups":
        separator = draw(st.sampled_from(_DIGIT_SEPARATORS[1:]))
        head = len(digits) % 3 or 3
        return separator.join([digits[:head], *(digits[at:at + 3] for at in range(head, len(digits), 3))])
    return digits[0] + "".join(draw(st.sampled_from(_DIGIT_SEPARATORS)) + digit for digit in digits[1:])


def _messy(draw: st.DrawFn, number: int, verifier: str) -> str:
    """`number` and `verifier` written as a person might, in a way the reader takes."""
    text = _grouped(draw, "0" * draw(st.integers(0, 3)) + str(number))
    text += draw(st.sampled_from(_VERIFIER_SEPARATORS)) + verifier
    if draw(st.booleans()):  # each digit and separator, or one of its look-alikes
        alikes = _look_alikes()
        text = "".join(draw(st.sampled_from((c, *alikes.get(c, ())))) for c in text)
    text = draw(st.sampled_from(_PREFIXES)) + text[:-1] + draw(st.sampled_from((text[-1], text[-1].lower())))
    return draw(st.sampled_from(_BLANKS)) + text + draw(st.sampled_from(_BLANKS))


# How each form writes a number and its verifier.
_WRITERS: dict[str, Callable[[st.DrawFn, int, str], str]] = {
    "compact": lambda draw, number, verifier: f"{number}{verifier}",
    "hyphen": lambda draw, number, verifier: f"{number}-{verifier}",
    "dotted": lambda draw, number, verifier: _rut.format(f"{number}{verifier}"),
    "messy": _messy,
}


@st.composite
def _written(draw: st.DrawFn, numbers: st.SearchStrategy[int], verifier_of: Callable[[int], st.SearchStrategy[str]],
             form: str) -> str:
    """A text of `form`: a number of `numbers` and a verifier of `verifier_of(number)`."""
    number = draw(numbers)
    return _WRITERS[form](draw, number, draw(verifier_of(number)))


def _right_verifier(number: int) -> st.SearchStrategy[str]:
    return st.just(calculate_verifier(number))


@overload
def ruts(*, forms: None = None, min_number: int = 1, max_number: int = _GREATEST_NUMBER) -> st.SearchStrategy[Rut]: ...
@overload
def ruts(*, forms: Form | Collection[Form], min_number: int = 1,
         max_number: int = _GREATEST_NUMBER) -> st.SearchStrategy[str]: ...


def ruts(*, forms: Form | Collection[Form] | None = None, min_number: int = 1,
         max_number: int = _GREATEST_NUMBER) -> st.SearchStrategy[Rut] | st.SearchStrategy[str]:
    """Valid RUTs whose numbers lie from min_number to max_number: ``Rut`` items, or, with
    `forms` (one of FORMS, or several), texts written in those forms, the first of them
    the one examples shrink to."""
    numbers = _numbers(min_number, max_number)
    if forms is None:
        return numbers.map(_rut_of)
    return st.one_of([_written(numbers, _right_verifier, form) for form in _checked_forms(forms)])


def _wrong_verifiers(number: int) -> st.SearchStrategy[str]:
    right = calculate_verifier(number)
    return st.sampled_from([verifier for verifier in _VERIFIERS if verifier != right])


def _checksum_errors() -> st.SearchStrategy[str]:
    numbers = st.integers(1, _GREATEST_NUMBER)
    return st.one_of([_written(numbers, _wrong_verifiers, form) for form in ("hyphen", "compact", "dotted", "messy")])


def _format_errors() -> st.SearchStrategy[str]:
    # A number with a character that is no digit where one of its digits was; or the number 0.
    def misspelt(number: str, at: int, character: str, verifier: str) -> str:
        return f"{number[:at]}{character}{number[at + 1:]}-{verifier}"

    digits = st.integers(1, _GREATEST_NUMBER).map(str)
    wrong = digits.flatmap(lambda number: st.builds(misspelt, st.just(number), st.integers(0, len(number) - 1),
                                                    st.sampled_from(_NOT_DIGITS), st.sampled_from(_VERIFIERS)))
    zero = st.builds(lambda zeros, verifier: f"{'0' * zeros}-{verifier}", st.integers(1, 9), st.sampled_from(_VERIFIERS))
    return st.one_of(wrong, zero)


def _length_errors() -> st.SearchStrategy[str]:
    # Too many digits (whatever the check character); or no number at all.
    long = st.builds(lambda number, verifier: f"{number}-{verifier}", st.integers(10**9, 10**15),
                     st.sampled_from(_VERIFIERS))
    nothing = st.sampled_from(["", "5", "K", "-k", "CL", "CL-5", " ", ".-."])
    return st.one_of(long, nothing)


_INVALID: dict[str, Callable[[], st.SearchStrategy[str]]] = {
    "checksum": _checksum_errors, "format": _format_errors, "length": _length_errors,
}


def invalid_ruts(kind: str | type[_rut.InvalidRut] | None = None) -> st.SearchStrategy[str]:
    """Texts that tallador.rut.validate refuses with the exception of `kind` (a key of
    INVALID_KINDS or its class), or, for None, with any of them."""
    if kind is None:
        return st.one_of([make() for make in _INVALID.values()])
    named = next((name for name, error in INVALID_KINDS.items() if kind == name or kind is error), None)
    if named is None:
        raise InvalidArgument(f"kind must be one of {', '.join(map(repr, INVALID_KINDS))}, their classes or None, "
                              f"not {kind!r}")
    return _INVALID[named]()


def _plates_of(layout: str) -> st.SearchStrategy[str]:
    letters = st.sampled_from(LETTERS)
    if layout == "LLNNNN":
        return st.builds(lambda code, number: f"{code}{number:04d}", st.sampled_from(CODES), st.integers(0, 9999))
    count = layout.count("L")
    width = len(layout) - count
    return st.builds(lambda head, number: f"{''.join(head)}{number:0{width}d}",
                     st.tuples(*[letters] * count), st.integers(0, 10**width - 1))


def plates(layout: str | None = None) -> st.SearchStrategy[str]:
    """Vehicle plates that tallador.plate.validate accepts, written without separators, of
    `layout` ("LLLNN", "LLLNNN", "LLLLNN" or "LLNNNN"), or, for None, of any of them."""
    if layout is None:
        return st.one_of([_plates_of(each) for each in LAYOUTS])
    if layout not in LAYOUTS:
        raise InvalidArgument(f"layout must be one of {', '.join(map(repr, LAYOUTS))} or None, not {layout!r}")
    return _plates_of(layout)


st.register_type_strategy(Rut, ruts())
