"""Ledgers whose RUTs were first CharFields, in any written form, and became RutFields: the history
that migrations/ keeps, as a project upgrades such columns."""

from django.db import models

from tallador.django import RutField


class Ledger(models.Model):
    """A RUT of each kind of empty value: none (rut), None (spouse, unique), "" (former)."""

    rut = RutField(unique=True)
    spouse = RutField(null=True, blank=True, unique=True)
    former = RutField(blank=True)

    class Meta:
        ordering = ["rut__number"]


class Entry(models.Model):
    """A row that points at a ledger by its RUT, which the rewriting of the RUTs takes along."""

    ledger = models.ForeignKey(Ledger, to_field="rut", on_delete=models.CASCADE, related_name="entries")
