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
from tallador._plate_layouts import LAYOUTS, plate_at, plates_in
from tallador._records import Rut
from tallador.core.impl.rs_tallador.rs_verify import calculate_verifier

__all__ = ["FORMS", "INVALID_KINDS", "invalid_ruts", "plates", "ruts"]

# The written forms of ruts(forms=...).
FORMS = ("compact", "hyphen", "dotted", "messy")
# Each kind of invalid_ruts(kind=...), with the exception that validate raises for it.
INVALID_KINDS: dict[str, type[_rut.InvalidRut]] = {
    "checksum": _rut.InvalidChecksum,
    "format": _rut.InvalidFormat,
    "length": _rut.InvalidLength,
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
# The kinds of character that have look-alikes in a messy text, each by one of its characters.
_ALIKE_KINDS = ("0", " ", "-", ".")

# Made once: strategies cost a little each time they are made.
_zeros = st.integers(0, 3)
_spacings = st.sampled_from(("none", "groups", "anywhere"))
_group_separators = st.sampled_from(_DIGIT_SEPARATORS[1:])
_digit_separators = st.sampled_from(_DIGIT_SEPARATORS)
_verifier_separators = st.sampled_from(_VERIFIER_SEPARATORS)
_prefixes = st.sampled_from(_PREFIXES)
_blanks = st.sampled_from(_BLANKS)
_lower = st.booleans()
_verifiers = st.sampled_from(_VERIFIERS)
_wrong_verifier_places = st.integers(0, len(_VERIFIERS) - 2)
_not_digits = st.sampled_from(_NOT_DIGITS)


class _LookAlikes:
    """The reader's own look-alike table, by the ASCII character each stands for, with
    the strategy of a style for each kind (made when first needed)."""

    def __init__(self) -> None:
        by_ascii: dict[str, list[str]] = {}
        for alike, ascii in sorted(_rut.look_alikes().items()):
            by_ascii.setdefault(ascii, []).append(alike)
        self.of = {ascii: tuple(alikes) for ascii, alikes in by_ascii.items()}
        # 0: ASCII; i: the i-th look-alike; one past them: a look-alike of its own for each character.
        self.styles = {kind: st.integers(0, len(self.of[kind]) + 1) for kind in _ALIKE_KINDS}
        self.each = {ascii: st.sampled_from((ascii, *alikes)) for ascii, alikes in self.of.items()}


_alikes: _LookAlikes | None = None


def _look_alikes() -> _LookAlikes:
    global _alikes
    if _alikes is None:
        _alikes = _LookAlikes()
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
        raise InvalidArgument(
            f"min_number and max_number must hold 1 <= min_number <= max_number <= "
            f"{_GREATEST_NUMBER}, not {min_number!r} and {max_number!r}"
        )
    return st.integers(min_number, max_number)


def _grouped(draw: st.DrawFn, digits: str) -> str:
    """`digits` with separators: none, one between each group of three, or any between any two."""
    spacing = draw(_spacings)
    if spacing == "none":
        return digits
    if spacing == "groups":
        separator: str = draw(_group_separators)
        head = len(digits) % 3 or 3
        return separator.join([digits[:head], *(digits[at : at + 3] for at in range(head, len(digits), 3))])
    return digits[0] + "".join(draw(_digit_separators) + digit for digit in digits[1:])


def _look_alike(draw: st.DrawFn, text: str) -> str:
    """`text` with each kind of character (digits, blanks, hyphens, dots) in one style: its
    ASCII, one look-alike that compact reads as it (for digits, those of one block:
    fullwidth, bold, ...), or a look-alike of its own for each character."""
    alikes = _look_alikes()
    styles = {kind: draw(alikes.styles[kind]) for kind in _ALIKE_KINDS}

    def styled(c: str) -> str:
        style = styles.get("0" if c.isdigit() else c, 0)
        if style == 0 or c not in alikes.of:
            return c
        if style > len(alikes.of[c]):
            each: str = draw(alikes.each[c])
            return each
        return alikes.of[c][style - 1]

    return "".join(map(styled, text))


def _messy(draw: st.DrawFn, number: int, verifier: str) -> str:
    """`number` and `verifier` written as a person might, in a way the reader takes."""
    text = _grouped(draw, "0" * draw(_zeros) + str(number)) + draw(_verifier_separators)
    text = draw(_prefixes) + _look_alike(draw, text + verifier)
    if draw(_lower):
        text = text[:-1] + text[-1].lower()
    return f"{draw(_blanks)}{text}{draw(_blanks)}"


# How each form writes a number and its verifier.
_WRITERS: dict[str, Callable[[st.DrawFn, int, str], str]] = {
    "compact": lambda draw, number, verifier: f"{number}{verifier}",
    "hyphen": lambda draw, number, verifier: f"{number}-{verifier}",
    "dotted": lambda draw, number, verifier: _rut.format(f"{number}{verifier}"),
    "messy": _messy,
}


@st.composite
def _written(draw: st.DrawFn, numbers: st.SearchStrategy[int], wrong: bool, form: str) -> str:
    """A text of `form`: a number of `numbers` with its verifier, or, if `wrong`, another."""
    number = draw(numbers)
    verifier = calculate_verifier(number)
    if wrong:
        others = _VERIFIERS.replace(verifier, "")
        verifier = others[draw(_wrong_verifier_places)]
    return _WRITERS[form](draw, number, verifier)


@overload
def ruts(*, forms: None = None, min_number: int = 1, max_number: int = _GREATEST_NUMBER) -> st.SearchStrategy[Rut]: ...
@overload
def ruts(
    *, forms: Form | Collection[Form], min_number: int = 1, max_number: int = _GREATEST_NUMBER
) -> st.SearchStrategy[str]: ...


def ruts(
    *, forms: Form | Collection[Form] | None = None, min_number: int = 1, max_number: int = _GREATEST_NUMBER
) -> st.SearchStrategy[Rut] | st.SearchStrategy[str]:
    """Valid RUTs whose numbers lie from min_number to max_number: ``Rut`` items, or, with
    `forms` (one of FORMS, or several), texts written in those forms, the first of them
    the one examples shrink to."""
    numbers = _numbers(min_number, max_number)
    if forms is None:
        return numbers.map(_rut_of)
    return st.one_of([_written(numbers, False, form) for form in _checked_forms(forms)])


def _checksum_errors() -> st.SearchStrategy[str]:
    numbers = st.integers(1, _GREATEST_NUMBER)
    return st.one_of([_written(numbers, True, form) for form in ("hyphen", "compact", "dotted", "messy")])


@st.composite
def _misspelt(draw: st.DrawFn) -> str:
    """A number with a character that is no digit where one of its digits was."""
    number = str(draw(st.integers(1, _GREATEST_NUMBER)))
    at = draw(st.integers(0, len(number) - 1))
    wrong = draw(_not_digits)
    return f"{number[:at]}{wrong}{number[at + 1 :]}-{draw(_verifiers)}"


def _format_errors() -> st.SearchStrategy[str]:
    zero = st.builds(lambda zeros, verifier: f"{'0' * zeros}-{verifier}", st.integers(1, 9), _verifiers)
    return st.one_of(_misspelt(), zero)


def _length_errors() -> st.SearchStrategy[str]:
    # Too many digits (whatever the check character); or no number at all.
    long = st.builds(lambda number, verifier: f"{number}-{verifier}", st.integers(10**9, 10**15), _verifiers)
    nothing = st.sampled_from(["", "5", "K", "-k", "CL", "CL-5", " ", ".-."])
    return st.one_of(long, nothing)


_INVALID: dict[str, Callable[[], st.SearchStrategy[str]]] = {
    "checksum": _checksum_errors,
    "format": _format_errors,
    "length": _length_errors,
}


def invalid_ruts(kind: str | type[_rut.InvalidRut] | None = None) -> st.SearchStrategy[str]:
    """Texts that tallador.rut.validate refuses with the exception of `kind` (a key of
    INVALID_KINDS or its class), or, for None, with any of them."""
    if kind is None:
        return st.one_of([make() for make in _INVALID.values()])
    named = next((name for name, error in INVALID_KINDS.items() if kind == name or kind is error), None)
    if named is None:
        raise InvalidArgument(
            f"kind must be one of {', '.join(map(repr, INVALID_KINDS))}, their classes or None, not {kind!r}"
        )
    return _INVALID[named]()


def _plates_of(layout: str) -> st.SearchStrategy[str]:
    # One integer a plate, the plate of that number: its letters shrink to the first ones, its number to 0.
    return st.integers(0, plates_in(layout) - 1).map(lambda index: plate_at(layout, index))


def plates(layout: str | None = None) -> st.SearchStrategy[str]:
    """Vehicle plates that tallador.plate.validate accepts, written without separators, of
    `layout` ("LLLNN", "LLLNNN", "LLLLNN" or "LLNNNN"), or, for None, of any of them."""
    if layout is None:
        return st.one_of([_plates_of(each) for each in LAYOUTS])
    if layout not in LAYOUTS:
        raise InvalidArgument(f"layout must be one of {', '.join(map(repr, LAYOUTS))} or None, not {layout!r}")
    return _plates_of(layout)


st.register_type_strategy(Rut, ruts())
