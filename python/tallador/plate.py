"""Vehicle plates (PPU) as people write them: "BB-1234", "bb 1234", "BCD12".

A plate is two to four letters and two to four digits in one of four layouts
("LLLNN", "LLLNNN", "LLLLNN", "LLNNNN").
"""

from tallador._errors import InvalidPlate
from tallador.core.impl.rs_tallador.rs_verify import Ppu
from tallador.core.impl.rs_text import plate as _native

__all__ = ["InvalidPlate", "Ppu", "is_valid"]

is_valid = _native.is_valid
