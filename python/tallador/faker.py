"""Chilean RUTs and vehicle plates for Faker: the provider ``tallador.faker.Provider``.

    >>> from faker import Faker
    >>> from tallador.faker import Provider
    >>> fake = Faker("es_CL")
    >>> fake.add_provider(Provider)
    >>> fake.seed_instance(2024)
    >>> fake.rut(), fake.rut(dotted=True)
    ('5360945-7', '14.880.468-0')
    >>> fake.plate(), fake.plate("LLNNNN")
    ('EV5174', 'SV0856')

``rut()`` draws a RUT whose number lies from ``rut_min`` (1 000 000) to
``rut_max`` (25 000 000), class attributes that a subclass may change, and
writes it "12345678-5", or with ``dotted=True`` "12.345.678-5".
``plate(layout=None)`` draws a vehicle plate of the layout "LLLNN",
"LLLNNN", "LLLLNN" or "LLNNNN", or of any of them (each plate as likely as
another), written as its layout reads: "BCD12", "BCD123", "BCDF12",
"BC1234".  Every value is one that tallador.rut.validate (tallador.plate's)
accepts.

The values never repeat among those drawn through one random generator:
each draw takes 64 bits of Faker's random (``generator.random``), and its
value is those bits scaled onto the range unless that value was drawn
before, when the bits alone pick another one.  No retries, so nothing like
``fake.unique``'s UniquenessException after a thousand of them, and
``fake.unique.rut()`` works as well.  Since nothing but Faker's random
chooses, ``Faker.seed(n)`` and ``fake.seed_instance(n)`` reproduce the
values; and when the random is re-seeded to where it stood before, the
drawing starts over, giving the same values again.  When a range has been
used up, the next draw raises faker.exceptions.UniquenessException.

A six-character plate of three letters never has a 0 for its hundreds
digit: "BCD012" is the plate "BCD12", written wider (tallador.plate.normalize
makes them one), which layout "LLLNN" draws.

This module needs Faker; the rest of tallador does not import it.
"""

from __future__ import annotations

import weakref
from random import Random

from faker.exceptions import UniquenessException
from faker.providers import BaseProvider

from tallador._plate_layouts import LAYOUTS, plate_at, plates_in
from tallador.core.impl.rs_text.draws import DistinctDraws

__all__ = ["Provider"]

# The numbers of each layout's plates: a six-character plate of three
# letters has its hundreds from 1, as "BCD012" is the plate "BCD12".
_NUMBERS = {"LLLNNN": range(100, 1000)}
_COUNTS = {layout: plates_in(layout, _NUMBERS.get(layout)) for layout in LAYOUTS}
_ALL_PLATES = sum(_COUNTS.values())

# The drawings of each random generator, by what they draw: one drawing is
# shared by every provider that draws through that generator.
_drawings: weakref.WeakKeyDictionary[Random, dict[tuple[object, ...], DistinctDraws]] = weakref.WeakKeyDictionary()


class Provider(BaseProvider):
    """RUTs and vehicle plates, each drawn once, reproducibly under Faker's seed.

    Add it with ``fake.add_provider(Provider)`` (to each of
    ``fake.factories`` in a Faker of several locales).  Faker's own way,
    ``Faker(includes=["tallador.faker"])``, works too, but Faker (39 and
    before) then adds it to its default providers for good: every Faker
    made after it in the process gets it again, once more each time.  A
    subclass may set ``rut_min`` and ``rut_max``, the least and greatest
    number of its RUTs.
    """

    __provider__ = "tallador.faker"

    rut_min = 1_000_000
    rut_max = 25_000_000

    # The drawings of the random generator drawn through last (see _follow).
    _random: Random | None = None
    _ruts: DistinctDraws
    _plates: dict[str, DistinctDraws]

    def __init__(self, generator: object) -> None:
        low, high = self.rut_min, self.rut_max
        if not (type(low) is int and type(high) is int and 1 <= low <= high <= 999_999_999):
            raise ValueError(
                f"{type(self).__name__}: rut_min and rut_max must hold 1 <= rut_min <= rut_max <= "
                f"999999999, not {low!r} and {high!r}"
            )
        super().__init__(generator)

    def _follow(self, random: Random) -> None:
        """Draws from now on through `random`, with its drawings (made on first need)."""
        drawings = _drawings.setdefault(random, {})
        self._ruts = drawings.setdefault(("rut", self.rut_min, self.rut_max), DistinctDraws(self.rut_min, self.rut_max))
        self._plates = {
            layout: drawings.setdefault(("plate", layout), DistinctDraws(0, count - 1))
            for layout, count in _COUNTS.items()
        }
        self._random = random

    def __getstate__(self) -> dict[str, object]:
        # A copy draws through its own generator (a copy of this one's), so
        # it takes that generator's drawings, not these.
        state = dict(vars(self))
        for name in ("_random", "_ruts", "_plates"):
            state.pop(name, None)
        return state

    def rut(self, dotted: bool = False) -> str:
        """A RUT, "12345678-5", or with dotted=True "12.345.678-5", never one drawn before.

        :sample:
        :sample: dotted=True
        """
        random = self.generator.random
        if random is not self._random:
            self._follow(random)
        text = self._ruts.take_rut(random.getrandbits(64), dotted)
        if text is None:
            raise UniquenessException(f"every RUT from {self.rut_min} to {self.rut_max} has been drawn")
        return text

    def plate(self, layout: str | None = None) -> str:
        """A vehicle plate of `layout` ("LLLNN", "LLLNNN", "LLLLNN" or "LLNNNN"; None: any
        of them), "BCDF12", never one drawn before.

        :sample:
        :sample: layout="LLNNNN"
        """
        if layout is not None and layout not in LAYOUTS:
            raise ValueError(f"layout must be one of {', '.join(map(repr, LAYOUTS))} or None, not {layout!r}")
        random = self.generator.random
        if random is not self._random:
            self._follow(random)
        word = random.getrandbits(64)
        for chosen in self._layouts_for(layout, word):
            index = self._plates[chosen].take(word)
            if index is not None:
                return plate_at(chosen, index, _NUMBERS.get(chosen))
        raise UniquenessException(f"every plate of {'every layout' if layout is None else layout} has been drawn")

    @staticmethod
    def _layouts_for(layout: str | None, word: int) -> list[str]:
        """The layouts to draw from: `layout`; or, for None, the one that the draw
        `word` picks (its low bits, each plate as likely), then the others."""
        if layout is not None:
            return [layout]
        layouts = list(LAYOUTS)
        place = word % _ALL_PLATES
        for at, name in enumerate(layouts):
            if place < _COUNTS[name]:
                return layouts[at:] + layouts[:at]
            place -= _COUNTS[name]
        raise AssertionError("unreachable: the places cover every plate")  # pragma: no cover
