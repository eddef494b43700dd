"""Chilean identifiers: RUT check digits, unique random RUTs and vehicle plates.

    >>> import tallador
    >>> tallador.rut.is_valid("12.345.678-5")
    True
    >>> tallador.plate.normalize("bcd12")
    'BCD012'

``tallador.rut`` reads, checks and writes RUTs as people type them;
``tallador.plate`` does the same for vehicle plates.  Both are native.
``rs_verify``, the extension's own submodule, holds the strict calls they
build on, with ``Ppu`` and the exception classes.
"""

from importlib.metadata import PackageNotFoundError, version

from tallador.core.impl.rs_tallador import rs_verify
from tallador import plate, rut

__all__ = ["__version__", "plate", "rs_verify", "rut"]

try:
    __version__ = version("tallador")
except PackageNotFoundError:  # imported from a source tree that was never installed
    __version__ = "0+unknown"
