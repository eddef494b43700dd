"""The values that the native module rs_text makes: ``tallador.rut.Rut``.

It lives here, apart from tallador.rut, so that rs_text can fetch it when it
is executed without importing that module, which imports rs_text.  It names
tallador.rut as its module, where it is offered, so it pickles by reference.
"""

from typing import NamedTuple

__all__ = ["Rut"]


class Rut(NamedTuple):
    """A RUT as written: its number and its verifier (upper case).

    ``str()`` of it is its hyphen form, which tallador.rut.validate reads
    back; ``repr()`` shows its fields::

        >>> str(Rut(12345678, "5")), Rut(12345678, "5")
        ('12345678-5', Rut(number=12345678, verifier='5'))
    """

    number: int
    verifier: str

    def __str__(self) -> str:
        return f"{self.number}-{self.verifier}"


Rut.__module__ = "tallador.rut"
