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
    """The functions of tallador.rut: RUTs as people write them, read as stdnum.cl.rut reads them."""

    def compact(self, number: str) -> str:
        """The compact form: look-alikes read as ASCII, " ", "-" and "." removed, upper-cased,
        blanks stripped, a leading "CL" dropped: "123456785"."""
    def calc_check_digit(self, number: str) -> str:
        """The check digit ("0" to "9" or "K") of the digits of a RUT's number."""
    def validate(self, number: str) -> str:
        """The compact form of a valid RUT, or raises an InvalidRut: InvalidLength,
        InvalidFormat or InvalidChecksum."""
    def is_valid(self, number: object) -> bool:
        """Whether validate() would accept the RUT; False for anything that is not a str."""
    def format(self, number: str) -> str:
        """The RUT written the usual way: "12.345.678-5"."""

@final
@type_check_only
class _PlateFunctions:
    """The functions of tallador.plate: vehicle plates as people write them."""

    def compact(self, plate: str) -> str:
        """The plate with blanks and the separators "-", "·" and "." removed, upper-cased."""
    def normalize(self, plate: str) -> str:
        """The normalised six-character plate of the compact form: "BCD012"."""
    def is_valid(self, plate: object) -> bool:
        """Whether validate() would accept the plate; False for anything that is not a str."""
    def validate(self, plate: str) -> str:
        """The normalised plate, or raises InvalidPlate saying why."""
    def calc_check_digit(self, plate: str) -> str:
        """The plate's verifier, "0" to "9" or "K" (Ppu(...).verifier)."""
    def numeric(self, plate: str) -> int:
        """The numeric form of the normalised plate (Ppu(...).numeric)."""

rut: _RutFunctions
plate: _PlateFunctions
