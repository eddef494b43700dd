# The CharFields become RutFields: makemigrations wrote each as migrations.AlterField, which
# CanonicalRuts replaces with the same arguments, so that the values are rewritten in their
# canonical form before the column takes its length and its check.

from django.db import migrations

import tallador.django
import tallador.django_migrations


class Migration(migrations.Migration):
    dependencies = [
        ("ledgers", "0001_initial"),
    ]

    operations = [
        tallador.django_migrations.CanonicalRuts(
            model_name="ledger",
            name="rut",
            field=tallador.django.RutField(unique=True),
        ),
        tallador.django_migrations.CanonicalRuts(
            model_name="ledger",
            name="spouse",
            field=tallador.django.RutField(blank=True, null=True, unique=True),
        ),
        tallador.django_migrations.CanonicalRuts(
            model_name="ledger",
            name="former",
            field=tallador.django.RutField(blank=True),
        ),
        migrations.AlterModelOptions(
            name="ledger",
            options={"ordering": ["rut__number"]},
        ),
    ]
