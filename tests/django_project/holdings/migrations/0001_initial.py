# The table of holdings, as makemigrations wrote it.

from django.db import migrations, models

import tallador.django


class Migration(migrations.Migration):
    initial = True

    dependencies = []

    operations = [
        migrations.CreateModel(
            name="Holding",
            fields=[
                (
                    "pk",
                    models.CompositePrimaryKey(
                        "owner", "car", blank=True, editable=False, primary_key=True, serialize=False
                    ),
                ),
                ("owner", tallador.django.RutField()),
                ("car", tallador.django.PlateField()),
            ],
        ),
    ]
