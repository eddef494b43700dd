"""RUTs and vehicle plates in pydantic models: the field types ``Rut`` and ``Plate``.

    >>> from typing import Annotated
    >>> from pydantic import BaseModel
    >>> from tallador.pydantic import Plate, Rut, RutSchema
    >>> class Taxpayer(BaseModel):
    ...     rut: Rut
    ...     car: Plate | None = None
    >>> Taxpayer(rut="012.345.678-5", car="bcd-12")
    Taxpayer(rut='123456785', car='BCD012')
    >>> class Shown(BaseModel):
    ...     rut: Annotated[str, RutSchema(dotted=True)]
    >>> Shown(rut="123456785").model_dump()
    {'rut': '12.345.678-5'}

A ``Rut`` field accepts every text that tallador.rut.canonical accepts and
holds its canonical form, a plain str, so two models of one RUT are equal
however it was typed; it serialises as that string, or dotted with
``RutSchema(dotted=True)``.  A ``Plate`` field accepts what
tallador.plate.validate accepts and holds the normalised plate.  Anything
else fails validation with the error type "invalid_rut" (or "invalid_plate")
and the reason in English (a non-str fails as pydantic's own "string_type").

This module needs pydantic 2; the rest of tallador does not import it.
"""

from collections.abc import Callable
from typing import Annotated, Any

from pydantic import GetCoreSchemaHandler, GetJsonSchemaHandler
from pydantic.json_schema import JsonSchemaValue
from pydantic_core import PydanticCustomError, core_schema

from tallador import plate as _plate, rut as _rut
from tallador._canonical import PATTERN as _CANONICAL_PATTERN
from tallador._shown import shown

__all__ = ["Plate", "Rut", "RutSchema"]

_RUT_DESCRIPTION = "A Chilean RUT: its number and its check character (0 to 9 or K)."
_PLATE_DESCRIPTION = "A Chilean vehicle plate (PPU): 2 to 4 letters and 2 to 4 digits."
# The forms that serialisation writes.
_DOTTED_PATTERN = r"^[1-9][0-9]{0,2}(?:\.[0-9]{3}){0,2}-[0-9K]$"
_PLATE_PATTERN = r"^(?:[A-Z]{2}[0-9]{4}|[A-Z]{3}[0-9]{3}|[A-Z]{4}[0-9]{2})$"


def _reader(read: Callable[[str], str], error_class: type[ValueError], code: str, what: str) -> Callable[[str], str]:
    """A validator that gives ``read(text)``, or fails with ``code`` and the reason of ``error_class``."""

    def validate(text: str) -> str:
        try:
            return read(text)
        except error_class as error:
            # The reason quotes the text: escaped as every message of tallador is, which also
            # writes a lone surrogate as its escape (pydantic's errors hold UTF-8 only).
            reason = shown(str(error))
            raise PydanticCustomError(code, f"Value is not a valid {what}: {{reason}}", {"reason": reason}) from error

    return validate


class _TextSchema:
    """The schemas of a field of one kind of identifier: a str, read by ``validate`` after parsing."""

    def __init__(
        self,
        validate: Callable[[str], str],
        *,
        format: str,
        description: str,
        written: str,
        held: str,
        pattern: str,
        serialise: Callable[[str], str] | None = None,
    ) -> None:
        self.validate = validate
        self.format = format
        self.description = description
        self.written = written  # an example of input
        self.held = held  # the same as serialised
        self.pattern = pattern  # of every serialised value
        self.serialise = serialise

    def __get_pydantic_core_schema__(self, source: Any, handler: GetCoreSchemaHandler) -> core_schema.CoreSchema:
        # Strict, so that only a str is read, as tallador.rut.validate reads
        # only a str: lax mode would decode bytes.  The model's settings for
        # str fields do not apply, the identifier's own reading does.
        serialisation = core_schema.plain_serializer_function_ser_schema(self.serialise) if self.serialise else None
        return core_schema.no_info_after_validator_function(
            self.validate, core_schema.str_schema(strict=True), serialization=serialisation
        )

    def __get_pydantic_json_schema__(
        self, schema: core_schema.CoreSchema, handler: GetJsonSchemaHandler
    ) -> JsonSchemaValue:
        json_schema = handler(schema)
        json_schema.update(format=self.format, description=self.description, examples=[self.written])
        if handler.mode == "serialization":
            # Input may be written in many ways; output is always one form.
            json_schema.update(pattern=self.pattern, examples=[self.held])
        return json_schema


class RutSchema(_TextSchema):
    """The schemas of a RUT field: any written form in, the canonical form held.

    ``Rut`` is ``Annotated[str, RutSchema()]``, which serialises the canonical
    form; ``Annotated[str, RutSchema(dotted=True)]`` serialises it dotted
    ("12.345.678-5") and reads that back.
    """

    def __init__(self, *, dotted: bool = False) -> None:
        super().__init__(
            _reader(_rut.canonical, _rut.InvalidRut, "invalid_rut", "RUT"),
            format="rut",
            description=_RUT_DESCRIPTION,
            written="12.345.678-5",
            held="12.345.678-5" if dotted else "123456785",
            pattern=_DOTTED_PATTERN if dotted else _CANONICAL_PATTERN,
            serialise=_rut.format if dotted else None,
        )
        self.dotted = dotted

    def __repr__(self) -> str:
        return f"RutSchema(dotted={self.dotted})"


# A RUT as a pydantic field: any written form in, the canonical form held.
Rut = Annotated[str, RutSchema()]

# A vehicle plate as a pydantic field: any written form in, the normalised plate held.
Plate = Annotated[
    str,
    _TextSchema(
        _reader(_plate.validate, _plate.InvalidPlate, "invalid_plate", "vehicle plate"),
        format="plate",
        description=_PLATE_DESCRIPTION,
        written="BB-1234",
        held="BB1234",
        pattern=_PLATE_PATTERN,
    ),
]
