"""The functions of tallador.plate: vehicle plates as people write them."""

def compact(plate: str) -> str:
    """The plate with blanks and the separators "-", "·" and "." removed, upper-cased."""

def normalize(plate: str) -> str:
    """The normalised six-character plate of the compact form: "BCD012"."""

def is_valid(plate: object) -> bool:
    """Whether validate() would accept the plate; False for anything that is not a str."""

def validate(plate: str) -> str:
    """The normalised plate, or raises InvalidPlate saying why."""

def calc_check_digit(plate: str) -> str:
    """The plate's verifier, "0" to "9" or "K" (Ppu(...).verifier)."""

def numeric(plate: str) -> int:
    """The numeric form of the normalised plate (Ppu(...).numeric)."""
