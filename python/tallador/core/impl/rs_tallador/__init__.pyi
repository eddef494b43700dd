"""Type stubs of the native extension module rs_tallador.

The module holds one attribute, the submodule ``rs_verify``, which the import
also registers in ``sys.modules`` as ``tallador.core.impl.rs_tallador.rs_verify``.
The stubs are laid out as a package so that both ``from ...rs_tallador import
rs_verify`` and ``from ...rs_tallador.rs_verify import Ppu`` type-check.
"""

from . import rs_verify as rs_verify

__all__ = ["rs_verify"]
