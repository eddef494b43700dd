# The tables of the tests' taxpayers, as makemigrations wrote them.

from django.db import migrations, models

import tallador.django


class Migration(migrations.Migration):
    initial = True

    dependencies = []

    operations = [
        migrations.CreateModel(
            name="Taxpayer",
            fields=[
                ("id", models.BigAutoField(auto_created=True, primary_key=True, serialize=False, verbose_name="ID")),
                ("rut", tallador.django.RutField(unique=True)),
                ("spouse", tallador.django.RutField(blank=True, null=True)),
                ("name", models.CharField(blank=True, max_length=40)),
                ("car", tallador.django.PlateField(blank=True)),
            ],
        ),
        migrations.CreateModel(
            name="Registration",
            fields=[
                ("id", models.BigAutoField(auto_created=True, primary_key=True, serialize=False, verbose_name="ID")),
                ("owner", tallador.django.RutField()),
                ("car", tallador.django.PlateField()),
            ],
            options={
                "constraints": [models.UniqueConstraint(fields=("owner", "car"), name="one_row_per_owner_and_car")],
            },
        ),
        migrations.CreateModel(
            name="TaxpayerByRut",
            fields=[],
            options={
                "proxy": True,
                "indexes": [],
                "constraints": [],
            },
            bases=("taxpayers.taxpayer",),
        ),
    ]
