"""Type stubs of rs_text: written RUTs and plates, the native side of tallador.rut
and tallador.plate.

The module holds five submodules of functions: ``rut``, ``plate``, ``batch``,
``generation`` and ``cli``, each in sys.modules under its dotted name.  Here
each is an instance of a class whose methods are its functions.
tallador.rut and tallador.plate re-export the functions of ``rut`` and
``plate``, and that is where programs should take them from.
"""

from collections.abc import Buffer, Callable, Iterator
from typing import Any, BinaryIO, final, type_check_only

from tallador.rut import Rut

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
    def canonical(self, number: str) -> str:
        """The compact form of a valid RUT without its number's leading zeros, or raises as validate() does."""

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

@final
@type_check_only
class _BatchFunctions:
    """The native loops of tallador.rut.is_valid_many and tallador.plate.is_valid_many.

    An out buffer is taken before any item is read: the answers are those of
    the items as they are once it is had.  An Arrow capsule's struct is
    taken out of it, as the interface has a consumer do, so a capsule is
    read once.  An Arrow array whose counts do not
    fit (a negative length, offsets that could not lie in memory) or that
    lacks a buffer is a ValueError naming it; a failing stream an OSError.
    """

    def rut_list(self, values: list[object] | tuple[object, ...]) -> list[bool]:
        """Whether each item is a valid RUT, as a list of bools."""
    def rut_list_into(self, values: list[object] | tuple[object, ...], out: Buffer) -> None:
        """Whether each item is a valid RUT, as bytes 0 or 1 written into out."""
    def rut_ucs4(self, values: Buffer, out: Buffer) -> None:
        """Whether each UCS-4 item of values is a valid RUT, as bytes 0 or 1 written into out."""
    def rut_arrow(self, schema: Any, array: Any) -> tuple[bytearray, int]:
        """Whether each item of an Arrow string array (its two capsules) is a valid RUT: a bitmap and its length."""
    def rut_arrow_stream(self, stream: Any) -> list[tuple[bytearray, int]]:
        """Whether each item of each array of an Arrow stream is a valid RUT: a bitmap and length an array."""
    def plate_list(self, values: list[object] | tuple[object, ...]) -> list[bool]:
        """Whether each item is a plate, as a list of bools."""
    def plate_list_into(self, values: list[object] | tuple[object, ...], out: Buffer) -> None:
        """Whether each item is a plate, as bytes 0 or 1 written into out."""
    def plate_ucs4(self, values: Buffer, out: Buffer) -> None:
        """Whether each UCS-4 item of values is a plate, as bytes 0 or 1 written into out."""
    def plate_arrow(self, schema: Any, array: Any) -> tuple[bytearray, int]:
        """Whether each item of an Arrow string array (its two capsules) is a plate: a bitmap and its length."""
    def plate_arrow_stream(self, stream: Any) -> list[tuple[bytearray, int]]:
        """Whether each item of each array of an Arrow stream is a plate: a bitmap and length an array."""

@final
class _RutStream(Iterator[Rut]):
    """The RUTs of one request to iter_ruts, drawn batch by batch (tallador.rut.RutStream)."""

    def __next__(self) -> Rut: ...
    def write(self, file: BinaryIO | int, format: str = "plain", dotted: bool = False) -> int:
        """Draws the rest of the request, formats it natively and writes it to file; returns the rows written."""

@final
@type_check_only
class _GenerationFunctions:
    """Streamed generation: the native side of tallador.rut.iter_ruts and write_ruts."""

    RutStream: type[_RutStream]
    def iter_ruts(self, n: int, min: int, max: int, seed: int | None = None) -> _RutStream:
        """An iterator of the RUTs of rs_verify.generate(n, min, max, seed), in its order."""

@final
@type_check_only
class _CliFunctions:
    """The bulk work of tallador.cli."""

    def check_ruts(self, fd: int, column: int | str | None,
                   report: Callable[[int, str | bytes, str | None], object]) -> int:
        """Reads fd to its end and calls report(line, text, reason) for each line that is not a valid RUT."""
    def read_lines(self, fd: int, report: Callable[[int, str | bytes, str | None], object]) -> int:
        """Reads fd to its end and calls report(line, text, reason) for each non-blank line: reason None
        for a line to take, else why it cannot be (not UTF-8: text is its bytes; too long: its start)."""

rut: _RutFunctions
plate: _PlateFunctions
batch: _BatchFunctions
generation: _GenerationFunctions
cli: _CliFunctions

# rs_verify.InternalFault, the one class per process that every call frame of
# both native modules raises for a broken invariant (no Exception).
_InternalFault: type[BaseException]
