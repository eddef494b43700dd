"""What the plates of each layout are made of, for the makers of test data
(tallador.faker, tallador.hypothesis): read off tallador.plate itself, so
that every plate made of them is one that tallador.plate.validate accepts.
"""

from tallador import plate as _plate

__all__ = ["CODES", "LAYOUTS", "LETTERS"]

# The four layouts, in rs_verify.Ppu's order of formats.
LAYOUTS = ("LLLNN", "LLLNNN", "LLLLNN", "LLNNNN")

_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
# The letters that have a digit, which the three layouts of single letters take.
LETTERS = "".join(letter for letter in _ALPHABET if _plate.is_valid(letter * 3 + "12"))
# The 582 two-letter codes of the layout "LLNNNN", in alphabetical order.
CODES = tuple(first + second for first in _ALPHABET for second in _ALPHABET if _plate.is_valid(first + second + "1234"))
