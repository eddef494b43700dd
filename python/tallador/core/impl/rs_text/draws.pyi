"""Distinct numbers chosen by the draws of a random generator the caller keeps: the native side of tallador.faker."""

from typing import final

@final
class DistinctDraws:
    """The numbers from low to high, each given once, in the order that the caller's draws choose."""

    def __new__(cls, low: int, high: int) -> DistinctDraws: ...
    def take(self, word: int) -> int | None:
        """The number of a draw of 64 bits, such as random.getrandbits(64) gives; None once every number is given."""
    def take_rut(self, word: int, dotted: bool = False) -> str | None:
        """The number that take(word) gives, as a RUT: "12345678-5", or "12.345.678-5"."""
    def __len__(self) -> int: ...
