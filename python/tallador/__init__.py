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

# Not typing's: importing typing would double the time of importing tallador;
# type checkers read any TYPE_CHECKING as true.
TYPE_CHECKING = False

from tallador import _pickling, plate, rut  # noqa: E402
from tallador.core.impl.rs_tallador import rs_verify  # noqa: E402

__all__ = ["__version__", "plate", "rs_verify", "rut"]

_pickling.register()

if TYPE_CHECKING:
    __version__: str
else:

    def __getattr__(name):
        # __version__ is read from the package metadata when first asked
        # for: importlib.metadata takes longer to import than all the rest
        # of the package (34 of 50 ms), and most imports never need it.
        global __version__
        if name != "__version__":
            raise AttributeError(f"module 'tallador' has no attribute {name!r}")
        from importlib.metadata import PackageNotFoundError, version

        try:
            __version__ = version("tallador")
        except PackageNotFoundError:  # imported from a source tree that was never installed
            __version__ = "0+unknown"
        return __version__
