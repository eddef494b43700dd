"""Type stubs of the native extension module rs_text: written RUTs and plates,
the native side of tallador.rut and tallador.plate.

The module holds seven submodules of functions and types, each also registered in
``sys.modules`` under its dotted name (``tallador.core.impl.rs_text.rut``):
``rut``, ``plate``, ``batch``, ``transform``, ``draws``, ``generation`` and ``cli``.  The stubs are laid
out as a package, one file a submodule, so that both ``from ...rs_text import
rut`` and ``import tallador.core.impl.rs_text.rut`` type-check.
tallador.rut and tallador.plate re-export the functions of ``rut`` and
``plate``, and that is where programs should take them from.
"""

from . import (
    batch as batch,
    cli as cli,
    draws as draws,
    generation as generation,
    plate as plate,
    rut as rut,
    transform as transform,
)

# rs_verify.InternalFault, the one class per process that every call frame of
# both native modules raises for a broken invariant (no Exception).
_InternalFault: type[BaseException]
