# What a project whose RutFields were made before their columns had checks adds, by hand: the
# autodetector sees no change of the fields.  Here the columns already have them, and keep them.

from django.db import migrations

import tallador.django_migrations


class Migration(migrations.Migration):
    dependencies = [
        ("ledgers", "0002_ruts"),
    ]

    operations = [
        tallador.django_migrations.CanonicalRuts(
            model_name="ledger",
            name="rut",
        ),
        tallador.django_migrations.CanonicalRuts(
            model_name="ledger",
            name="spouse",
        ),
        tallador.django_migrations.CanonicalRuts(
            model_name="ledger",
            name="former",
        ),
    ]
