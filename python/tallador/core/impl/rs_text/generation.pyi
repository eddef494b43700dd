"""Streamed generation: the native side of tallador.rut.iter_ruts and write_ruts."""

from collections.abc import Callable, Iterator
from os import PathLike
from typing import BinaryIO, final

from tallador.rut import Rut

@final
class RutStream(Iterator[Rut]):
    """The RUTs of one request to iter_ruts, drawn batch by batch (tallador.rut.RutStream)."""

    def __next__(self) -> Rut: ...
    def write(
        self,
        file: BinaryIO | int | str | bytes | PathLike[str] | PathLike[bytes],
        format: str = "plain",
        dotted: bool = False,
        progress: Callable[[int, int], object] | None = None,
    ) -> int:
        """Draws the rest of the request, formats it natively and writes it to file (a path's
        file is created or truncated, and closed), calling progress(rows, bytes) after each
        block; returns the rows written."""

def iter_ruts(n: int, min: int, max: int, seed: int | None = None) -> RutStream:
    """An iterator of the RUTs of rs_verify.generate(n, min, max, seed), in its order."""
