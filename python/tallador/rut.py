"""Reading, checking and writing RUTs as people type them.

The functions of python-stdnum's ``stdnum.cl.rut``, with the same names,
arguments and results, computed natively::

    >>> from tallador import rut
    >>> rut.is_valid("12.345.678-5")
    True
    >>> rut.validate("CL 12 345 678-5")
    '123456785'
    >>> rut.format("123456785")
    '12.345.678-5'
    >>> rut.calc_check_digit("12345678")
    '5'

``compact`` reads a RUT as stdnum does: look-alike Unicode characters as
ASCII (``look_alikes()`` lists them), the separators " ", "-" and "."
removed, upper-cased, blanks stripped and a leading "CL" dropped.  ``validate`` returns the compact form or raises
an ``InvalidRut`` (a ``ValueError``): ``InvalidLength``, ``InvalidFormat``
or ``InvalidChecksum``.  Unlike stdnum it also accepts numbers of 1 to 6
and of 9 digits ("72041-0", "100.000.000-7") and any number of leading
zeros, which zero-padded fixed-width fields hold ("0012345678-5"), and it
refuses the number 0 ("0-0"); the README lists every difference.
``canonical`` is the one form of a RUT, whatever zeros pad its number, for
storing and comparing::

    >>> rut.canonical("012.345.678-5")
    '123456785'

The strict reader of the usual notations stays: ``parse_rut`` splits a RUT
written in one of the usual ways into its number and its verifier and
refuses anything else, never repairing it:

    12.345.678-5    dots between groups of three digits, then a hyphen
    12345678-5      no dots
    123456785       neither: the last character is the verifier

The verifier may be a lower-case "k", and blanks around the whole text are
ignored.  The number has one to nine digits and no leading zero.  Whether
the verifier belongs to the number is for ``validate``, or for
rs_verify.validate_rut, to say.
"""

from tallador._errors import InvalidChecksum, InvalidFormat, InvalidLength, InvalidRut
from tallador.core.impl.rs_text import rut as _native
from tallador.core.impl.rs_text.generation import RutStream

# The functions that need typing, and Rut, are imported when first read
# (tallador._lazy); type checkers read any TYPE_CHECKING as true.
TYPE_CHECKING = False
if TYPE_CHECKING:
    import re

    from tallador._batch import rut_is_valid_many as is_valid_many
    from tallador._generation import iter_ruts, write_ruts
    from tallador._numbers import (
        rut_calc_check_digit_many as calc_check_digit_many,
        rut_join_many as join_many,
        rut_split_many as split_many,
    )
    from tallador._records import Rut
    from tallador._transform import (
        rut_canonical_many as canonical_many,
        rut_compact_many as compact_many,
        rut_format_many as format_many,
    )
else:
    from tallador._lazy import lazy_attributes

    __getattr__, __dir__ = lazy_attributes(
        __name__,
        {
            "is_valid_many": ("tallador._batch", "rut_is_valid_many"),
            "calc_check_digit_many": ("tallador._numbers", "rut_calc_check_digit_many"),
            "join_many": ("tallador._numbers", "rut_join_many"),
            "split_many": ("tallador._numbers", "rut_split_many"),
            "iter_ruts": ("tallador._generation", "iter_ruts"),
            "write_ruts": ("tallador._generation", "write_ruts"),
            "Rut": ("tallador._records", "Rut"),
            "canonical_many": ("tallador._transform", "rut_canonical_many"),
            "compact_many": ("tallador._transform", "rut_compact_many"),
            "format_many": ("tallador._transform", "rut_format_many"),
        },
    )

__all__ = [
    "InvalidChecksum",
    "InvalidFormat",
    "InvalidLength",
    "InvalidRut",
    "Rut",
    "RutFormatError",
    "RutStream",
    "calc_check_digit",
    "calc_check_digit_many",
    "canonical",
    "canonical_many",
    "compact",
    "compact_many",
    "format",
    "format_many",
    "format_rut",
    "is_valid",
    "is_valid_many",
    "iter_ruts",
    "join_many",
    "look_alikes",
    "parse_number",
    "parse_rut",
    "split_many",
    "validate",
    "write_ruts",
]

# The native functions themselves, not wrappers: a call costs no Python frame.
# Their __module__ is this module, so they pickle by reference.
compact = _native.compact
calc_check_digit = _native.calc_check_digit
validate = _native.validate
is_valid = _native.is_valid
format = _native.format  # stdnum's name
canonical = _native.canonical
look_alikes = _native.look_alikes

_VERIFIERS = frozenset("0123456789K")
# The two ways of writing a number, compiled when first read: importing re
# would add a fifth to the time of importing tallador.
_number_patterns: "tuple[re.Pattern[str], re.Pattern[str]] | None" = None


class RutFormatError(InvalidFormat):
    """The text is not a RUT written in one of the usual ways."""


def parse_number(text: str) -> int:
    """The correlative number of "12.345.678" or "12345678"; blanks around are ignored."""
    return _read_number(_text(text).strip())


def parse_rut(text: str) -> "Rut":
    """Splits a written RUT into its number and its verifier, or raises RutFormatError."""
    written = _text(text).strip()
    if not written:
        raise RutFormatError("the text is empty")
    body, hyphen, verifier = written.rpartition("-")
    if not hyphen:
        body, verifier = written[:-1], written[-1]
    verifier = verifier.upper()
    if verifier not in _VERIFIERS:
        raise RutFormatError("the check character must be one of 0 to 9 or K")
    if not hyphen and "." in body:
        raise RutFormatError("a number written with dots needs a hyphen before the check character")
    from tallador._records import Rut

    return Rut(_read_number(body), verifier)


def _text(text: object) -> str:
    """The argument if it is a str; otherwise the TypeError that names its type, as the native functions word it."""
    if isinstance(text, str):
        return text
    shown = "'None' is" if text is None else f"{type(text).__name__!r} object is"
    raise TypeError(f"argument 'text': {shown} not an instance of 'str'")


def _read_number(body: str) -> int:
    global _number_patterns
    if _number_patterns is None:
        import re

        _number_patterns = (re.compile(r"[1-9][0-9]{0,8}"), re.compile(r"[1-9][0-9]{0,2}(?:\.[0-9]{3}){1,2}"))
    plain, dotted = _number_patterns
    if not (plain.fullmatch(body) or dotted.fullmatch(body)):
        raise RutFormatError(
            "the number must have 1 to 9 digits without a leading zero, "
            "either all together or in groups of three separated by dots"
        )
    return int(body.replace(".", ""))


def format_rut(number: int, verifier: str, *, dotted: bool = False) -> str:
    """Writes "12345678-5", or with dotted=True "12.345.678-5"; a lower-case "k" is written "K".

    Refuses what is not a RUT, as validate does: InvalidFormat for a number
    below 1 or a verifier that is not one of 0 to 9 or K, InvalidLength for
    a number of more than nine digits, InvalidChecksum for a verifier that is
    not the number's; TypeError for a number that is not an int or a
    verifier that is not a str.
    """
    if not isinstance(number, int):
        raise TypeError(f"argument 'number': {type(number).__name__!r} object is not an instance of 'int'")
    checked = _text(verifier).upper()
    if checked not in _VERIFIERS:
        raise InvalidFormat(f"the check character must be one of 0 to 9 or K, not {verifier!r}")
    if number < 1:
        raise InvalidFormat(f"a RUT's number is at least 1, not {number}")
    validate(f"{number}{checked}")
    digits = f"{number:,}".replace(",", ".") if dotted else str(number)
    return f"{digits}-{checked}"
