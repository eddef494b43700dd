"""A model whose primary key is made of two columns, one of them a RUT; CompositePrimaryKey is
Django 5.2's, so settings.py installs this app only where Django has it."""

from django.db import models

from tallador.django import PlateField, RutField


class Holding(models.Model):
    """A vehicle's owner, one row for each owner and plate, known by both."""

    pk = models.CompositePrimaryKey("owner", "car")
    owner = RutField()
    car = PlateField()
