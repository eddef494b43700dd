"""Reading and writing RUTs as people type them.

A RUT is written as its correlative number and its check character, the
verifier, in one of the usual ways:

    12.345.678-5    dots between groups of three digits, then a hyphen
    12345678-5      no dots
    123456785       neither: the last character is the verifier

The verifier may be a lower-case "k", and blanks around the whole text are
ignored.  The number has one to nine digits and no leading zero, so short
RUTs such as "72041-0" and nine-digit ones such as "100.000.000-7" are read.
Anything else is refused, never repaired: a dot in the wrong place, a check
character inside the number, a second hyphen.

This module only reads and writes the notation; whether the verifier belongs
to the number is for rs_verify.validate_rut to say.
"""

import re
from typing import NamedTuple

from tallador._errors import InvalidChecksum, InvalidFormat, InvalidLength, InvalidRut
from tallador.core.impl.rs_text import rut as _native

__all__ = [
    "InvalidChecksum", "InvalidFormat", "InvalidLength", "InvalidRut",
    "Rut", "RutFormatError", "format_rut", "is_valid", "parse_number", "parse_rut",
]

is_valid = _native.is_valid

_PLAIN = re.compile(r"[1-9][0-9]{0,8}")
_DOTTED = re.compile(r"[1-9][0-9]{0,2}(?:\.[0-9]{3}){1,2}")
_VERIFIERS = frozenset("0123456789K")


class RutFormatError(InvalidFormat):
    """The text is not a RUT written in one of the usual ways."""


class Rut(NamedTuple):
    """A RUT as written: its number and its verifier (upper case)."""

    number: int
    verifier: str


def parse_number(text: str) -> int:
    """The correlative number of "12.345.678" or "12345678"; blanks around are ignored."""
    return _read_number(text.strip())


def parse_rut(text: str) -> Rut:
    """Splits a written RUT into its number and its verifier, or raises RutFormatError."""
    written = text.strip()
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
    return Rut(_read_number(body), verifier)


def _read_number(body: str) -> int:
    if not (_PLAIN.fullmatch(body) or _DOTTED.fullmatch(body)):
        raise RutFormatError(
            "the number must have 1 to 9 digits without a leading zero, "
            "either all together or in groups of three separated by dots"
        )
    return int(body.replace(".", ""))


def format_rut(number: int, verifier: str, *, dotted: bool = False) -> str:
    """Writes "12345678-5", or with dotted=True "12.345.678-5"."""
    digits = f"{number:,}".replace(",", ".") if dotted else str(number)
    return f"{digits}-{verifier}"
