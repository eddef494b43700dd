"""Chilean identifiers: RUT check digits, unique random RUTs and vehicle plates.

The work is done by the native module ``tallador.core.impl.rs_tallador``,
whose submodule ``rs_verify`` holds the functions, ``Ppu`` and the exceptions.
"""
