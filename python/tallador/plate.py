"""Vehicle plates (PPU) as people write them: "BB-1234", "bb 1234", "BB·1234".

A plate is two to four letters and two to four digits in one of four layouts
("LLLNN", "LLLNNN", "LLLLNN", "LLNNNN").  The functions read a plate through
its compact form, with blanks and the separators "-", "·" and "." removed
and its letters upper-cased, and are computed natively::

    >>> from tallador import plate
    >>> plate.compact("bb-12 34")
    'BB1234'
    >>> plate.normalize("bcd 12")
    'BCD012'
    >>> plate.validate("BB·1234"), plate.is_valid("AB-123")
    ('BB1234', False)
    >>> plate.calc_check_digit("bb-1234"), plate.numeric("bb-1234")
    ('2', 5681234)

``validate``, ``calc_check_digit`` and ``numeric`` raise ``InvalidPlate``
(a ``ValueError``) with the reason: no layout fits, or a letter or the
two-letter code has no digits.  ``normalize`` only needs a layout.
``Ppu`` is rs_verify's immutable plate, with every form at once;
rs_verify.normalize_ppu keeps its strict reading, without separators.
"""

from tallador._errors import InvalidPlate
from tallador.core.impl.rs_tallador.rs_verify import Ppu
from tallador.core.impl.rs_text import plate as _native

# The bulk functions need typing: they are imported when first read
# (tallador._lazy); type checkers read any TYPE_CHECKING as true.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from tallador._batch import plate_is_valid_many as is_valid_many
    from tallador._transform import plate_normalize_many as normalize_many
else:
    from tallador._lazy import lazy_attributes

    __getattr__, __dir__ = lazy_attributes(
        __name__,
        {
            "is_valid_many": ("tallador._batch", "plate_is_valid_many"),
            "normalize_many": ("tallador._transform", "plate_normalize_many"),
        },
    )

__all__ = [
    "InvalidPlate",
    "Ppu",
    "calc_check_digit",
    "compact",
    "is_valid",
    "is_valid_many",
    "normalize",
    "normalize_many",
    "numeric",
    "validate",
]

# The native functions themselves, not wrappers: a call costs no Python frame.
# Their __module__ is this module, so they pickle by reference.
compact = _native.compact
normalize = _native.normalize
validate = _native.validate
is_valid = _native.is_valid
calc_check_digit = _native.calc_check_digit
numeric = _native.numeric
