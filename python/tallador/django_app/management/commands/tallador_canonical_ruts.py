"""manage.py tallador_canonical_ruts [APP_LABEL[.ModelName] ...] [--dry-run] [--database ALIAS]

Rewrites the values stored by the RutFields of the project's models (or of
the apps and models named) in their canonical form, as RutField now stores
them: "0123456785" becomes "123456785".  Rows whose RUTs then collide, two
spellings of one RUT, are reported; in a column with ``unique=True`` they
are left as they were, for a person to merge.  A stored value that is not a
valid RUT is reported and left too.  Exits with status 1 when any row was
left, so that a deployment stops there.  Runs in one transaction.
"""

from collections import defaultdict
from typing import Any

from django.apps import apps
from django.core.management.base import BaseCommand, CommandError, CommandParser
from django.db import DEFAULT_DB_ALIAS, IntegrityError, models, transaction

from tallador import rut
from tallador.django import RutField

# The rows of one column by the canonical form of their RUT: (primary key, stored value) each.
Held = defaultdict[str, list[tuple[Any, str]]]


def _models(labels: list[str]) -> list[type[models.Model]]:
    """The models named by ``labels`` ("app_label" or "app_label.ModelName"), or all of them."""
    if not labels:
        return list(apps.get_models())
    named: list[type[models.Model]] = []
    try:
        for label in labels:
            if "." in label:
                named.append(apps.get_model(label))
            else:
                named.extend(apps.get_app_config(label).get_models())
    except LookupError as error:
        raise CommandError(str(error)) from error
    return named


class Command(BaseCommand):
    help = ("Rewrites the RUTs that RutField columns hold in their canonical form, "
            "and reports the rows whose RUTs then collide.")

    def add_arguments(self, parser: CommandParser) -> None:
        parser.add_argument("labels", nargs="*", metavar="app_label[.ModelName]",
                            help="the apps or models whose RutFields to rewrite (default: all)")
        parser.add_argument("--dry-run", action="store_true", help="report what would change, and write nothing")
        parser.add_argument("--database", default=DEFAULT_DB_ALIAS,
                            help="the database to work on (default: %(default)s)")

    def handle(self, *args: Any, labels: list[str], dry_run: bool, database: str, **options: Any) -> None:
        left = 0
        with transaction.atomic(using=database):
            for model in _models(labels):
                if model._meta.proxy:  # its table is its concrete model's
                    continue
                for field in model._meta.local_concrete_fields:
                    if isinstance(field, RutField):
                        left += self._rewrite(model, field, database, dry_run)
        if left:
            raise CommandError(f"rows left as they were, as reported above: {left}")

    def _rewrite(self, model: type[models.Model], field: RutField, database: str, dry_run: bool) -> int:
        """Rewrites the column of ``field``; returns how many of its rows were left as they were."""
        where = f"{model._meta.label}.{field.name}"
        held, left = self._read(model, field, database, where)
        rewritten = 0
        for canonical, rows in held.items():
            changed = [pk for pk, stored in rows if stored != canonical]
            if not changed:
                continue
            if len(rows) > 1:  # spellings of one RUT, which the rewriting makes equal
                shown = ", ".join(f"row {pk} {stored!r}" for pk, stored in rows)
                self.stdout.write(f"{where}: {shown} hold one RUT, {canonical}"
                                  + ("; left as they are" if field.unique else ""))
                if field.unique:
                    left += len(changed)
                    continue
            if not dry_run and not _update(model, field, database, changed, canonical):
                rows_shown = f"row{'s' if len(changed) > 1 else ''} {', '.join(map(str, changed))}"
                self.stdout.write(f"{where}: {rows_shown} would break a unique constraint as {canonical}; "
                                  "left as they are")
                left += len(changed)
                continue
            rewritten += len(changed)
        done = "would be rewritten" if dry_run else "rewritten"
        self.stdout.write(f"{where}: {rewritten} row{'s' if rewritten != 1 else ''} {done}")
        return left

    def _read(self, model: type[models.Model], field: RutField, database: str, where: str) -> tuple[Held, int]:
        """The valid RUTs of the column of ``field``, and how many values are not RUTs (each reported)."""
        held: Held = defaultdict(list)
        invalid = 0
        rows = model._base_manager.using(database).exclude(**{f"{field.attname}__isnull": True}).order_by("pk")
        for pk, stored in rows.values_list("pk", field.attname).iterator():
            if stored == "":
                continue
            try:
                held[rut.canonical(stored)].append((pk, stored))
            except rut.InvalidRut as error:
                self.stdout.write(f"{where}: row {pk} holds {stored!r}, not a RUT ({error}); left as it is")
                invalid += 1
        return held, invalid


def _update(model: type[models.Model], field: RutField, database: str, pks: list[Any], canonical: str) -> bool:
    """Writes ``canonical`` into the rows ``pks``; False if a constraint refused it."""
    try:
        with transaction.atomic(using=database):
            model._base_manager.using(database).filter(pk__in=pks).update(**{field.attname: canonical})
    except IntegrityError:
        return False
    return True
