"""The exceptions of tallador.rut and tallador.plate.

They live here, apart from both modules, so that the native module rs_text
can fetch them when it is executed without importing either.  Each class
names its public module as its own, so it pickles by reference and prints
as ``tallador.rut.InvalidChecksum``.
"""

__all__ = ["InvalidChecksum", "InvalidFormat", "InvalidLength", "InvalidPlate", "InvalidRut"]


class InvalidRut(ValueError):
    """The text is not a valid RUT; the subclass says why."""

    __module__ = "tallador.rut"

    @property
    def message(self) -> str:
        """The reason in tallador's own English words, as str() gives it (stdnum's errors have it too)."""
        return str(self)


class InvalidFormat(InvalidRut):
    """The text holds a character that has no place in a RUT."""

    __module__ = "tallador.rut"


class InvalidLength(InvalidRut):
    """The RUT has too few or too many digits."""

    __module__ = "tallador.rut"


class InvalidChecksum(InvalidRut):
    """The verifier does not belong to the number."""

    __module__ = "tallador.rut"


class InvalidPlate(ValueError):
    """The text is not a vehicle plate; the message says why."""

    __module__ = "tallador.plate"

    @property
    def message(self) -> str:
        """The reason in tallador's own English words, as str() gives it."""
        return str(self)
