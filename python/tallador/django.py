"""RUTs in Django: the validator ``validate_rut``, the form field
``RutFormField`` and the model field ``RutField``.

    from django.db import models
    from tallador.django import RutField

    class Taxpayer(models.Model):
        rut = RutField(unique=True)

Each accepts every text that tallador.rut.validate accepts.  The two fields
clean it to the compact form ("12.345.678-5" becomes "123456785"), and the
model field stores only that form: saving or looking up by an invalid RUT
raises ValidationError, as a UUIDField does for an invalid UUID, so the
column never holds one.  Every failure is a ValidationError with the code
"invalid_rut" and a message that gives the reason.

This module needs Django; the rest of tallador does not import it.
"""

from typing import Any

from django import forms
from django.core.exceptions import ValidationError
from django.db import models
from django.utils.translation import gettext_lazy as _

from tallador import rut as _rut

__all__ = ["INVALID_RUT", "RutField", "RutFormField", "validate_rut"]

INVALID_RUT = "invalid_rut"
"""The code of every ValidationError raised here."""

# The longest compact form: nine digits and the verifier.
_COMPACT_MAX_LENGTH = 10

_MESSAGES = {INVALID_RUT: _("“%(value)s” is not a valid RUT: %(reason)s")}


def _compact(value: object, message: Any) -> str:
    """The compact form of the RUT ``value``, or ValidationError with ``message``."""
    if not isinstance(value, str):
        reason = f"a text is expected, not {type(value).__name__}"
        raise ValidationError(message, code=INVALID_RUT, params={"value": value, "reason": reason})
    try:
        return _rut.validate(value)
    except _rut.InvalidRut as error:
        raise ValidationError(message, code=INVALID_RUT, params={"value": value, "reason": str(error)}) from error


def validate_rut(value: object) -> None:
    """Raises ValidationError (code "invalid_rut") unless ``value`` is a valid RUT.

    Any written form that tallador.rut.validate accepts is valid: "12.345.678-5",
    "12345678-5", "123456785", ... A value that is not a str is not.
    """
    _compact(value, _MESSAGES[INVALID_RUT])


class RutFormField(forms.CharField):
    """A form field for a RUT in any written form; its cleaned value is the compact form.

    Empty input cleans to ``empty_value`` ("" unless given), as for any CharField.
    """

    default_error_messages = _MESSAGES

    def to_python(self, value: Any) -> Any:
        """The text stripped, then checked and compacted; empty input is left to ``required``."""
        text = super().to_python(value)
        if text in self.empty_values:
            return text
        return _compact(text, self.error_messages[INVALID_RUT])


class RutField(models.CharField):
    """A model field that holds a RUT, stored in its compact form ("123456785").

    ``max_length`` defaults to 10, the longest compact form.  Assigned values
    may be written in any form: saving compacts them (the instance's attribute
    too), and so do lookups, so ``filter(rut="12.345.678-5")`` finds the row.
    Its form field is a RutFormField.
    """

    description = _("RUT")
    default_error_messages = _MESSAGES

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        kwargs.setdefault("max_length", _COMPACT_MAX_LENGTH)
        super().__init__(*args, **kwargs)

    def deconstruct(self) -> tuple[str, str, list[Any], dict[str, Any]]:
        """The field's arguments for migrations; the default max_length is left out."""
        name, path, args, kwargs = super().deconstruct()
        if kwargs.get("max_length") == _COMPACT_MAX_LENGTH:
            del kwargs["max_length"]
        return name, path, args, kwargs

    def to_python(self, value: Any) -> str | None:
        """The compact form of a RUT; None and "" stay as they are."""
        text: str | None = super().to_python(value)
        if text is None or text == "":
            return text
        return _compact(text, self.error_messages[INVALID_RUT])

    def pre_save(self, model_instance: models.Model, add: bool) -> str | None:
        """The compact form, which is also written back to the instance."""
        value = self.to_python(super().pre_save(model_instance, add))
        setattr(model_instance, self.attname, value)
        return value

    def formfield(self, **kwargs: Any) -> Any:
        """A RutFormField, without a length limit: written forms are longer than compact ones."""
        return super().formfield(**{"form_class": RutFormField, "max_length": None, **kwargs})
