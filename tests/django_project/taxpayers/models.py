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


class Person(models.Model):
    """A taxpayer whose RUT is its primary key, so that other rows point at the RUT itself."""

    rut = RutField(primary_key=True)
    name = models.CharField(max_length=40, blank=True)
    sponsor = models.ForeignKey("self", null=True, blank=True, on_delete=models.SET_NULL, related_name="sponsored")


class Employee(Person):
    """A person's row in a table of its own, joined to the person's by the RUT."""


class Account(models.Model):
    """Rows that point at a person's RUT in each way a model can, and at a unique RUT that is not a key."""

    holder = models.ForeignKey(Person, on_delete=models.CASCADE, related_name="accounts")
    heir = models.OneToOneField(Person, null=True, on_delete=models.SET_NULL, related_name="inheritance")
    manager = models.ForeignKey(Employee, null=True, on_delete=models.SET_NULL, related_name="managed")
    taxpayer = models.ForeignKey(
        Taxpayer, null=True, to_field="rut", on_delete=models.SET_NULL, related_name="accounts"
    )
    members = models.ManyToManyField(Person, related_name="shared_accounts")


class Vehicle(models.Model):
    """A vehicle known by a code of text: a plain key, with a RUT beside it."""

    code = models.CharField(primary_key=True, max_length=20)
    owner = RutField(null=True)


class Archive(models.Model):
    """A model whose table no migration makes, as one of another database or of a view: its RUTs and
    its key to a person are passed over."""

    rut = RutField()
    holder = models.ForeignKey(Person, null=True, on_delete=models.DO_NOTHING, db_constraint=False)

    class Meta:
        managed = False
