# The tables whose rows a RUT identifies, and those that point at them, as makemigrations wrote them.

import django.db.models.deletion
from django.db import migrations, models

import tallador.django


class Migration(migrations.Migration):
    dependencies = [
        ("taxpayers", "0001_initial"),
    ]

    operations = [
        migrations.CreateModel(
            name="Person",
            fields=[
                ("rut", tallador.django.RutField(primary_key=True, serialize=False)),
                ("name", models.CharField(blank=True, max_length=40)),
                (
                    "sponsor",
                    models.ForeignKey(
                        blank=True,
                        null=True,
                        on_delete=django.db.models.deletion.SET_NULL,
                        related_name="sponsored",
                        to="taxpayers.person",
                    ),
                ),
            ],
        ),
        migrations.CreateModel(
            name="Vehicle",
            fields=[
                ("code", models.CharField(max_length=20, primary_key=True, serialize=False)),
                ("owner", tallador.django.RutField(null=True)),
            ],
        ),
        migrations.CreateModel(
            name="Employee",
            fields=[
                (
                    "person_ptr",
                    models.OneToOneField(
                        auto_created=True,
                        on_delete=django.db.models.deletion.CASCADE,
                        parent_link=True,
                        primary_key=True,
                        serialize=False,
                        to="taxpayers.person",
                    ),
                ),
            ],
            bases=("taxpayers.person",),
        ),
        migrations.CreateModel(
            name="Account",
            fields=[
                ("id", models.BigAutoField(auto_created=True, primary_key=True, serialize=False, verbose_name="ID")),
                (
                    "taxpayer",
                    models.ForeignKey(
                        null=True,
                        on_delete=django.db.models.deletion.SET_NULL,
                        related_name="accounts",
                        to="taxpayers.taxpayer",
                        to_field="rut",
                    ),
                ),
                (
                    "heir",
                    models.OneToOneField(
                        null=True,
                        on_delete=django.db.models.deletion.SET_NULL,
                        related_name="inheritance",
                        to="taxpayers.person",
                    ),
                ),
                (
                    "holder",
                    models.ForeignKey(
                        on_delete=django.db.models.deletion.CASCADE, related_name="accounts", to="taxpayers.person"
                    ),
                ),
                ("members", models.ManyToManyField(related_name="shared_accounts", to="taxpayers.person")),
                (
                    "manager",
                    models.ForeignKey(
                        null=True,
                        on_delete=django.db.models.deletion.SET_NULL,
                        related_name="managed",
                        to="taxpayers.employee",
                    ),
                ),
            ],
        ),
        migrations.CreateModel(
            name="Archive",
            fields=[
                ("id", models.BigAutoField(auto_created=True, primary_key=True, serialize=False, verbose_name="ID")),
                ("rut", tallador.django.RutField()),
            ],
            options={
                "managed": False,
            },
        ),
    ]
