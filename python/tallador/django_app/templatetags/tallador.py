"""tallador's template filters, after ``{% load tallador %}``: ``{{ person.rut|rut }}`` shows a RUT
dotted ("12.345.678-5") and ``{{ person.car|plate }}`` a plate as people write it ("BB-1234").
A value that is not one, None included, is shown as it is."""

from typing import Any

from django import template

from tallador.django import _PLATE, _RUT, _written

register = template.Library()


def rut(value: Any) -> Any:
    """A RUT in any written form, dotted: "0123456785" shows as "12.345.678-5"."""
    return _written(_RUT, value)


def plate(value: Any) -> Any:
    """A vehicle plate in any written form, as people write it: "bb1234" shows as "BB-1234"."""
    return _written(_PLATE, value)


# Safe where the value was: each shows only digits, letters, dots and a hyphen, or the value itself.
register.filter("rut", rut, is_safe=True)
register.filter("plate", plate, is_safe=True)
