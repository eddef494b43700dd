"""RUTs in pydantic models: the field type ``Rut``.

    >>> from pydantic import BaseModel
    >>> from tallador.pydantic import Rut
    >>> class Taxpayer(BaseModel):
    ...     rut: Rut
    >>> Taxpayer(rut="12.345.678-5").rut
    '123456785'

A ``Rut`` field accepts every text that tallador.rut.validate accepts and
holds its compact form, a plain str, so the model serialises it as that
string.  Anything else fails validation with the error type "invalid_rut"
and the reason (a non-str fails as pydantic's own "string_type").

This module needs pydantic 2; the rest of tallador does not import it.
"""

from typing import Annotated, Any

from pydantic import GetCoreSchemaHandler, GetJsonSchemaHandler
from pydantic.json_schema import JsonSchemaValue
from pydantic_core import PydanticCustomError, core_schema

from tallador import rut as _rut

__all__ = ["Rut"]

_DESCRIPTION = "A Chilean RUT: its number and its check character (0 to 9 or K)."
# The compact form, which validation stores and serialisation writes.
_COMPACT_PATTERN = r"^[0-9]{1,9}[0-9K]$"


def _validate(text: str) -> str:
    try:
        return _rut.validate(text)
    except _rut.InvalidRut as error:
        # The reason quotes the text, and pydantic's errors hold UTF-8 only:
        # a lone surrogate is written as its escape.
        reason = str(error).encode("utf-8", "backslashreplace").decode("utf-8")
        raise PydanticCustomError("invalid_rut", "Value is not a valid RUT: {reason}", {"reason": reason}) from error


class _RutSchema:
    """The schemas of a RUT field: a str, checked and compacted after parsing."""

    def __get_pydantic_core_schema__(self, source: Any, handler: GetCoreSchemaHandler) -> core_schema.CoreSchema:
        # Strict, so that only a str is read, as tallador.rut.validate reads
        # only a str: lax mode would decode bytes.  The model's settings for
        # str fields do not apply, the RUT's own reading does.
        return core_schema.no_info_after_validator_function(_validate, core_schema.str_schema(strict=True))

    def __get_pydantic_json_schema__(
        self, schema: core_schema.CoreSchema, handler: GetJsonSchemaHandler
    ) -> JsonSchemaValue:
        json_schema = handler(schema)
        json_schema.update(format="rut", description=_DESCRIPTION, examples=["12.345.678-5"])
        if handler.mode == "serialization":
            # Input may be written in many ways; output is always the compact form.
            json_schema.update(pattern=_COMPACT_PATTERN, examples=["123456785"])
        return json_schema


# A RUT as a pydantic field: any written form in, the compact form stored.
Rut = Annotated[str, _RutSchema()]
