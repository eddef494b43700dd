from django.db import models

from tallador.django import PlateField, RutField


class Taxpayer(models.Model):
    rut = RutField(unique=True)
    spouse = RutField(null=True, blank=True)
    name = models.CharField(max_length=40, blank=True)
    car = PlateField(blank=True)

    def __str__(self):
        return self.name or self.rut


class TaxpayerByRut(Taxpayer):
    """The same rows, in an admin page that searches by exact RUT and by the start of the spouse's."""

    class Meta:
        proxy = True


class Registration(models.Model):
    """A vehicle's owner: one row for each owner and plate."""

    owner = RutField()
    car = PlateField()

    class Meta:
        constraints = [models.UniqueConstraint(fields=["owner", "car"], name="one_row_per_owner_and_car")]
