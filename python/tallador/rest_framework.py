"""RUTs and vehicle plates in Django REST framework: the serializer fields ``RutField`` and
``PlateField``.

    from rest_framework import serializers
    from tallador.rest_framework import PlateField, RutField

    class TaxpayerSerializer(serializers.Serializer):
        rut = RutField()
        spouse = RutField(dotted=True, allow_null=True, required=False)
        car = PlateField(allow_blank=True, required=False)

A RutField takes every text that tallador.rut.canonical accepts, whatever its length, and
validates to the canonical form ("12.345.678-5" gives "123456785"); it represents a value in that
form, or dotted with ``dotted=True``.  A PlateField takes what tallador.plate.validate accepts and
validates to the normalised plate.  A value that is not one, or not a text, fails with the message
of tallador.django's form fields, in Django's active language, and the code "invalid_rut" (or
"invalid_plate"): a 400 in a view.  ``null``, ``blank`` and ``required`` are DRF's; an empty text
validates to None where the field allows null, as a RutField with null=True stores it.

With the app "tallador.django_app" installed, a plain ModelSerializer builds these fields for
tallador.django's model fields: its ready() calls ``map_model_fields``, which adds them to
ModelSerializer.serializer_field_mapping.  So no invalid value reaches save(), no written form is
refused for its length, and the model field's unique validator sees the canonical form.
``extra_kwargs = {"rut": {"dotted": True}}`` represents a RUT dotted.

This module needs Django REST framework; the rest of tallador does not import it.
"""

from typing import Any

from django.core.exceptions import ValidationError as DjangoValidationError
from rest_framework import serializers
from rest_framework.fields import empty, get_error_detail

from tallador import django as _django

__all__ = ["PlateField", "RutField", "map_model_fields"]


class _SerializerField(serializers.CharField):
    """A serializer field of one ``kind`` of identifier: its internal value is the stored form."""

    kind: _django._Kind

    def __init__(self, **kwargs: Any) -> None:
        # ModelSerializer passes the model field's max_length, which bounds the stored form: one that
        # every stored form meets would only refuse written forms, which are longer.
        max_length = kwargs.pop("max_length", None)
        if max_length is not None and max_length < self.kind.max_length:
            kwargs["max_length"] = max_length
        super().__init__(**kwargs)

    def run_validation(self, data: Any = empty) -> Any:
        """DRF's, but an empty text: None where null is allowed, else checked by the validators, so
        that a unique column's second empty value is refused as the first's duplicate."""
        value = super().run_validation(data)
        if value == "":
            if self.allow_null:
                return None
            self.run_validators(value)
        return value

    def to_internal_value(self, data: Any) -> str:
        """The stored form of ``data``, or ValidationError with the form field's message."""
        try:
            return _django._checked(self.kind, data, self.error_messages[self.kind.code])
        except DjangoValidationError as error:
            raise serializers.ValidationError(get_error_detail(error)) from error


class RutField(_SerializerField):
    """A RUT in any written form; validates to the canonical form ("123456785"), and represents a
    value in it, or dotted ("12.345.678-5") with ``dotted=True``."""

    kind = _django._RUT
    default_error_messages = {_django.INVALID_RUT: _django._RUT.message}

    def __init__(self, *, dotted: bool = False, **kwargs: Any) -> None:
        self.dotted = dotted
        super().__init__(**kwargs)

    def to_representation(self, value: Any) -> str:
        """The stored form, or with ``dotted=True`` the RUT dotted; a value that is not one as it is."""
        return str(_django._written(self.kind, value) if self.dotted else value)


class PlateField(_SerializerField):
    """A vehicle plate in any written form; validates to the normalised plate ("BCD012")."""

    kind = _django._PLATE
    default_error_messages = {_django.INVALID_PLATE: _django._PLATE.message}


def map_model_fields() -> None:
    """Makes ModelSerializer build RutField and PlateField for the model fields of tallador.django
    and their subclasses; the app tallador.django_app calls it when it is ready."""
    serializers.ModelSerializer.serializer_field_mapping.update(
        {_django.RutField: RutField, _django.PlateField: PlateField}
    )
