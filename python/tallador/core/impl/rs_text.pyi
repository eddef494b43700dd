"""Type stubs of rs_text: written RUTs and plates, the native side of tallador.rut
and tallador.plate.

The module holds two namespaces of functions, ``rut`` and ``plate``.  At run
time each is a module object that only the attribute reaches (neither is an
importable submodule), so here each is an instance of a class whose methods
are its functions.  tallador.rut and tallador.plate re-export them, and that
is where programs should take them from.
"""

from typing import final, type_check_only

@final
@type_check_only
class _RutFunctions:
    """The functions of tallador.rut: RUTs as people write them."""

    def compact(self, text: str) -> str:
        """The RUT with separators and blanks removed and the verifier upper-cased: "123456785"."""
    def calc_check_digit(self, text: str) -> str:
        """The verifier ("0" to "9" or "K") of a correlative number written as digits."""
    def validate(self, text: str) -> str:
        """The compact form of a valid RUT; raises an InvalidRut (InvalidFormat, InvalidLength,
        InvalidChecksum) otherwise."""
    def is_valid(self, text: object) -> bool:
        """Whether the text is a valid RUT; False for anything that is not a str."""
    def format(self, text: str) -> str:
        """The RUT written with dots and a hyphen: "12.345.678-5"."""

@final
@type_check_only
class _PlateFunctions:
    """The functions of tallador.plate: vehicle plates as people write them."""

    def compact(self, text: str) -> str:
        """The plate with blanks and the separators "-", " ", "·", "." removed, upper-cased."""
    def normalize(self, text: str) -> str:
        """The compact plate widened to its six-character form: "BCD012"."""
    def is_valid(self, text: object) -> bool:
        """Whether the text is a plate; False for anything that is not a str."""
    def validate(self, text: str) -> str:
        """The normalised plate; raises InvalidPlate with the reason otherwise."""
    def calc_check_digit(self, text: str) -> str:
        """The plate's own verifier ("0" to "9" or "K")."""
    def numeric(self, text: str) -> int:
        """The numeric form of the normalised plate."""

rut: _RutFunctions
plate: _PlateFunctions
