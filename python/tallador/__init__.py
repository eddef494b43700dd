"""Chilean identifiers: RUT check digits, unique random RUTs and vehicle plates.

    >>> import tallador
    >>> tallador.rut.is_valid("12.345.678-5")
    True
    >>> tallador.plate.is_valid("BB-1234")
    True

``tallador.rut`` reads, checks and writes RUTs as people type them, with the
interface of python-stdnum's ``stdnum.cl.rut`` (compact, calc_check_digit,
validate, is_valid, format); ``tallador.plate`` does the same for vehicle
plates.  Both are native.  ``rs_verify``, the extension's own submodule,
holds the strict calls they build on, with ``Ppu`` and its exception classes.

Importing the package also teaches pickle to carry the rs_verify exceptions
and ``Ppu`` across processes (see tallador._pickling).  The optional
integrations, ``tallador.pydantic`` and ``tallador.django``, are imported
only when asked for, so neither framework is needed here.
"""

from importlib.metadata import PackageNotFoundError, version

from tallador.core.impl.rs_tallador import rs_verify
from tallador import _pickling, plate, rut

__all__ = ["__version__", "plate", "rs_verify", "rut"]

_pickling.register()

try:
    __version__ = version("tallador")
except PackageNotFoundError:  # imported from a source tree that was never installed
    __version__ = "0+unknown"
