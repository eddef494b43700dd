"""The exceptions of tallador.rut and tallador.plate.

They live here, apart from both modules, so that the native module rs_text
can fetch them when it is executed without importing either.  Each class
names its public module as its own, so it pickles by reference and prints
as ``tallador.rut.InvalidChecksum``.

The only argument of each is its message, tallador's own English text, also
read as ``.message``.  The RUT errors also keep, as attributes, the facts a
message in another language needs (tallador.django's Spanish one does): rs_text
passes them after the message, and ``args`` holds the message alone, as
before.  An error made without them has None there.
"""

__all__ = ["InvalidChecksum", "InvalidFormat", "InvalidLength", "InvalidPlate", "InvalidRut"]


class _WithMessage(ValueError):
    """A ValueError whose message is also read as ``.message``, as stdnum's errors have it."""

    @property
    def message(self) -> str:
        """The reason in tallador's own English words, as str() gives it."""
        return str(self)


class InvalidRut(_WithMessage):
    """The text is not a valid RUT; the subclass says why."""

    __module__ = "tallador.rut"


class InvalidFormat(InvalidRut):
    """The text holds a character that has no place in a RUT, or its number is 0.

    ``character`` is the first character out of place, or None when none is
    (a number of value 0).
    """

    __module__ = "tallador.rut"

    def __init__(self, message: str, character: str | None = None) -> None:
        super().__init__(message)
        self.character = character


class InvalidLength(InvalidRut):
    """The RUT has too few or too many digits.

    ``length`` is the number of characters of its compact form after the
    number's leading zeros (0 when the text holds no RUT at all).
    """

    __module__ = "tallador.rut"

    def __init__(self, message: str, length: int | None = None) -> None:
        super().__init__(message)
        self.length = length


class InvalidChecksum(InvalidRut):
    """The verifier does not belong to the number.

    ``number`` is the number (an int), ``expected`` its check character and
    ``given`` the one the text has.
    """

    __module__ = "tallador.rut"

    def __init__(
        self, message: str, number: int | None = None, expected: str | None = None, given: str | None = None
    ) -> None:
        super().__init__(message)
        self.number = number
        self.expected = expected
        self.given = given


class InvalidPlate(_WithMessage):
    """The text is not a vehicle plate; the message says why."""

    __module__ = "tallador.plate"
