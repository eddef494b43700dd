"""RUTs and vehicle plates in the admin's lists: the ModelAdmin mixin ``TalladorAdminMixin``.

    from django.contrib import admin
    from tallador.django_admin import TalladorAdminMixin

    @admin.register(Taxpayer)
    class TaxpayerAdmin(TalladorAdminMixin, admin.ModelAdmin):
        list_display = ["rut", "name", "car"]

Each RutField and PlateField that ``list_display`` names shows its value as people write it: the
RUT dotted ("12.345.678-5"), the plate with a hyphen ("BB-1234"), a value that is neither as it
is stored.  A RUT's column sorts by number (``rut__number``), a plate's as the plates.  The
model's attribute stays the stored form; ``list_display_links`` and ``sortable_by`` may name the
fields as before, and a field of ``list_editable`` keeps its input.

This module needs Django; the rest of tallador does not import it.
"""

import functools
from collections.abc import Callable
from typing import Any

from django.contrib import admin
from django.db import models

from tallador.django import RutField, _Field, _written

__all__ = ["TalladorAdminMixin"]

Column = Callable[[models.Model], Any]


def _column(field: _Field) -> Column:
    """A column of the admin's list that shows the value of ``field`` as people write it."""

    def show(row: models.Model) -> Any:
        value = getattr(row, field.attname)
        # None, which the admin shows as its empty value: so does Django 5 for "", and 4.2 not.
        return None if value == "" else _written(field.kind, value)

    show.__name__ = field.name  # the column's CSS class, as a field's
    ordering = f"{field.name}__number" if isinstance(field, RutField) else field.name
    column: Column = admin.display(description=field.verbose_name, ordering=ordering)(show)
    return column


class TalladorAdminMixin:
    """A mixin for a ModelAdmin: the RutFields and PlateFields of ``list_display`` show their values
    as people write them, and a RUT's column sorts by number."""

    model: type[models.Model]
    list_editable: Any

    @functools.cached_property
    def _columns(self) -> dict[str, Column]:
        """The column of each field of tallador's on the model, by the field's name; made once, so
        that ``list_display``, ``list_display_links`` and ``sortable_by`` hold the same objects."""
        return {
            field.name: _column(field)
            for field in self.model._meta.fields
            if isinstance(field, _Field) and field.name not in self.list_editable
        }

    def _shown(self, names: Any) -> Any:
        """``names`` with each that names a field of tallador's replaced by its column."""
        if names is None:
            return None
        columns = self._columns
        return [columns.get(name, name) if isinstance(name, str) else name for name in names]

    def get_list_display(self, request: Any) -> Any:
        return self._shown(super().get_list_display(request))  # type: ignore[misc]

    def get_list_display_links(self, request: Any, list_display: Any) -> Any:
        return self._shown(super().get_list_display_links(request, list_display))  # type: ignore[misc]

    def get_sortable_by(self, request: Any) -> Any:
        return self._shown(super().get_sortable_by(request))  # type: ignore[misc]
