"""The plates of each layout, for the makers of test data (tallador.faker,
tallador.hypothesis): what they are made of, read off tallador.plate itself,
so that every plate made of them is one that tallador.plate.validate
accepts; and the plates of a layout numbered from 0, their letters first.
"""

from tallador import plate as _plate

__all__ = ["CODES", "LAYOUTS", "LETTERS", "plate_at", "plates_in"]

# The four layouts, in rs_verify.Ppu's order of formats.
LAYOUTS = ("LLLNN", "LLLNNN", "LLLLNN", "LLNNNN")

_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
# The letters that have a digit, which the three layouts of single letters take.
LETTERS = "".join(letter for letter in _ALPHABET if _plate.is_valid(letter * 3 + "12"))
# The 582 two-letter codes of the layout "LLNNNN", in alphabetical order.
CODES = tuple(first + second for first in _ALPHABET for second in _ALPHABET if _plate.is_valid(first + second + "1234"))


def _parts(layout: str, numbers: range | None) -> tuple[int, int, range]:
    """The single letters of `layout` (0 for a two-letter code), its digits, and its numbers."""
    letters = 0 if layout == "LLNNNN" else layout.count("L")
    digits = layout.count("N")
    return letters, digits, range(10**digits) if numbers is None else numbers


def plates_in(layout: str, numbers: range | None = None) -> int:
    """How many plates `layout` has whose numbers lie in `numbers` (None: all that its digits write)."""
    letters, _, numbers = _parts(layout, numbers)
    return (len(LETTERS) ** letters if letters else len(CODES)) * len(numbers)


def plate_at(layout: str, index: int, numbers: range | None = None) -> str:
    """The plate numbered `index` (from 0) of plates_in(layout, numbers): by its letters, then its number."""
    letters, digits, numbers = _parts(layout, numbers)
    head, number = divmod(index, len(numbers))
    written = f"{numbers[number]:0{digits}d}"
    if not letters:
        return CODES[head] + written
    for _ in range(letters):
        head, letter = divmod(head, len(LETTERS))
        written = LETTERS[letter] + written
    return written
