"""The functions of tallador.rut: RUTs as people write them, read as stdnum.cl.rut reads them."""

def compact(number: str) -> str:
    """The compact form: look-alikes read as ASCII, " ", "-" and "." removed, upper-cased,
    blanks stripped, a leading "CL" dropped: "123456785"."""

def calc_check_digit(number: str) -> str:
    """The check digit ("0" to "9" or "K") of the digits of a RUT's number."""

def validate(number: str) -> str:
    """The compact form of a valid RUT, or raises an InvalidRut: InvalidLength,
    InvalidFormat or InvalidChecksum."""

def is_valid(number: object) -> bool:
    """Whether validate() would accept the RUT; False for anything that is not a str."""

def format(number: str) -> str:
    """The RUT written the usual way: "12.345.678-5"."""

def canonical(number: str) -> str:
    """The compact form of a valid RUT without its number's leading zeros, or raises as validate() does."""

def look_alikes() -> dict[str, str]:
    """The look-alike characters that compact() reads as ASCII, each with its ASCII character."""
