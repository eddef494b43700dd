"""manage.py tallador_canonical_ruts [APP_LABEL[.ModelName] ...] [--dry-run] [--database ALIAS]

Rewrites the values stored by the RutFields of the project's models (or of
the apps and models named) in their canonical form, as RutField now stores
them: "0123456785" becomes "123456785".  Rows are found by the value they
store, so a RutField that is the primary key, or part of it, is rewritten
as any other; the foreign keys that point at a rewritten column (those of
one-to-one fields, of many-to-many tables, of a child model's link to its
parent, in any app) are rewritten with it, in the same savepoint.

A RUT that the column holds in several spellings is reported, each spelling
with its count of rows and its first primary keys; in a unique column (a
primary key is one) its rows are left as they were, for a person to merge.
A stored value that is not a valid RUT is reported and left too, and so are
the rows that the database refuses to rewrite.  The counts printed are the
rows whose value the database changed.  Exits with status 1 when any row
was left, so that a deployment stops there.  Runs in one transaction;
``--dry-run`` runs every update in it and rolls it back.
"""

import itertools
from collections import defaultdict
from collections.abc import Iterable
from typing import Any

from django.apps import apps
from django.core.management.base import BaseCommand, CommandError, CommandParser
from django.db import DEFAULT_DB_ALIAS, IntegrityError, connections, models, transaction
from django.db.models import Count, ForeignObjectRel

from tallador import rut
from tallador._shown import shown
from tallador.django import RutField

KEYS_SHOWN = 5  # of the rows that hold a reported value
BATCH = 300  # values rewritten by one statement: three parameters each, within SQLite's 999

# The values of a column that rewriting changes: each stored value to its canonical form.
Rewriting = dict[str, str]
# The values that the database refused to rewrite: the rows that still hold each, and its error.
Refused = dict[str, tuple[int, Exception]]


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


def _rut_fields(models_named: Iterable[type[models.Model]]) -> list[RutField]:
    """The RutFields that have a column of their own in the tables of ``models_named``."""
    return [field for model in models_named if not model._meta.proxy  # its table is its concrete model's
            for field in model._meta.local_concrete_fields if isinstance(field, RutField)]


def _name(field: models.Field) -> str:
    return f"{field.model._meta.label}.{field.name}"


def _references(field: models.Field, seen: frozenset[models.Field] = frozenset()) -> list[models.ForeignKey]:
    """The foreign keys whose columns hold values of the column of ``field``: those that point at it,
    and, as a child model's link to its parent may be pointed at in turn, those that point at them."""
    found = []
    for relation in field.model._meta.get_fields(include_hidden=True):  # hidden: many-to-many tables' keys
        key = relation.field if isinstance(relation, ForeignObjectRel) else None
        if isinstance(key, models.ForeignKey) and key.target_field is field and key not in seen:
            found.append(key)
            found.extend(_references(key, seen | {field, key}))
    return sorted(set(found), key=_name)


def _by_rut(counts: dict[str, int]) -> tuple[dict[str, dict[str, int]], dict[str, tuple[int, rut.InvalidRut]]]:
    """The stored values of ``counts`` by the canonical form of their RUT, and those that are not RUTs
    with their errors; each with its count of rows."""
    spellings: dict[str, dict[str, int]] = defaultdict(dict)
    invalid: dict[str, tuple[int, rut.InvalidRut]] = {}
    for stored, count in counts.items():
        try:
            spellings[rut.canonical(stored)][stored] = count
        except rut.InvalidRut as error:
            invalid[stored] = (count, error)
    return spellings, invalid


def _rows(count: int, keys: list[Any] | None) -> str:
    """``count`` rows, with the first of their primary keys ``keys`` (None: not shown)."""
    rows = f"{count} row{'s' if count != 1 else ''}"
    if keys is None:
        return rows
    listed = ", ".join(repr(key) if isinstance(key, str) else str(key) for key in keys)
    more = f" and {count - len(keys)} more" if count > len(keys) else ""
    return f"{rows} (pk {listed}{more})"


def _left(count: int) -> str:
    return "left as it is" if count == 1 else "left as they are"


def _first_line(error: Exception) -> str:
    return str(error).strip().partition("\n")[0]


class _Column:
    """The column of one field in one database, whose rows are found by the text they store: the
    field's lookups would read that text as a RUT, and find its canonical form instead."""

    def __init__(self, field: models.Field, database: str) -> None:
        self.field = field
        self.database = database
        self.connection = connections[database]
        self.table = self.connection.ops.quote_name(field.model._meta.db_table)
        self.column = self.connection.ops.quote_name(field.column)

    def counts(self) -> dict[str, int]:
        """Each value stored, but None and "", with how many rows hold it."""
        held = (self.field.model._base_manager.using(self.database)
                .exclude(**{f"{self.field.attname}__isnull": True})
                .values_list(self.field.attname).annotate(rows=Count("*")).order_by())
        return {stored: count for stored, count in held.iterator() if stored != ""}

    def first_keys(self, values: Iterable[str]) -> dict[str, list[Any]]:
        """The first primary keys of the rows that hold each of ``values``."""
        listed = sorted(set(values))
        keys: dict[str, list[Any]] = {value: [] for value in listed}
        for start in range(0, len(listed), 3 * BATCH):
            terms = [models.Value(value) for value in listed[start:start + 3 * BATCH]]  # taken as they are
            rows = (self.field.model._base_manager.using(self.database)
                    .filter(**{f"{self.field.attname}__in": terms}).order_by("pk")
                    .values_list(self.field.attname, "pk"))
            for stored, key in rows.iterator():
                if len(keys[stored]) < KEYS_SHOWN:
                    keys[stored].append(key)
        return keys

    def set(self, rewriting: Rewriting) -> int:
        """Writes each value's canonical form over it; the rows that the database changed."""
        cases = " ".join(["WHEN %s THEN %s"] * len(rewriting))
        marks = ", ".join(["%s"] * len(rewriting))
        with self.connection.cursor() as cursor:
            cursor.execute(f"UPDATE {self.table} SET {self.column} = CASE {self.column} {cases} END "
                           f"WHERE {self.column} IN ({marks})",
                           [*itertools.chain.from_iterable(rewriting.items()), *rewriting])
            return int(cursor.rowcount)

    def set_each_row(self, stored: str, canonical: str) -> tuple[int, int, Exception | None]:
        """Writes ``canonical`` over ``stored`` one row at a time, each in a savepoint; the rows changed,
        the rows refused, and the first refusal."""
        meta = self.field.model._meta
        keys = [self.connection.ops.quote_name(key.column) for key in getattr(meta, "pk_fields", None) or [meta.pk]]
        with self.connection.cursor() as cursor:
            cursor.execute(f"SELECT {', '.join(keys)} FROM {self.table} WHERE {self.column} = %s", [stored])
            rows = cursor.fetchall()
        update = (f"UPDATE {self.table} SET {self.column} = %s WHERE {self.column} = %s AND "
                  + " AND ".join(f"{key} = %s" for key in keys))
        changed, refused, first_error = 0, 0, None
        for row in rows:
            try:
                with transaction.atomic(using=self.database), self.connection.cursor() as cursor:
                    cursor.execute(update, [canonical, stored, *row])
                    count = int(cursor.rowcount)
                    self.check_deferred()
            except IntegrityError as error:
                refused += 1
                first_error = first_error or error
                continue
            changed += count
        return changed, refused, first_error

    def check_deferred(self) -> None:
        """Checks now the constraints that the database defers to the commit (foreign keys), so that a
        refusal falls in the savepoint of its change."""
        # SQLite has no statement for it, and its check reads whole tables: there the commit checks.
        if self.connection.vendor in {"postgresql", "oracle"}:
            self.connection.check_constraints()


def _update(column: _Column, references: list[_Column], rewriting: Rewriting, counts: dict[str, int]
            ) -> tuple[int, list[int], Refused]:
    """Rewrites the values of ``rewriting`` in ``column`` and in the columns of the keys that point at
    it, in batches, each in a savepoint.  A batch that the database refuses is tried again one value at
    a time, and a value held by several rows one row at a time, so that only the rows refused are left.
    Returns the rows changed in the column, those changed in each reference, and the values refused."""
    rewritten, moved, refused = 0, [0] * len(references), {}
    pending = list(rewriting)
    batches = [pending[start:start + BATCH] for start in range(0, len(pending), BATCH)]
    while batches:
        batch = batches.pop(0)
        try:
            with transaction.atomic(using=column.database):
                changed = [each.set({value: rewriting[value] for value in batch}) for each in [column, *references]]
                column.check_deferred()
        except IntegrityError as error:
            if len(batch) > 1:
                batches[:0] = [[value] for value in batch]
            elif counts[batch[0]] == 1:  # so always for a value that keys point at, which is unique
                refused[batch[0]] = (1, error)
            else:
                changed_rows, left, first_error = column.set_each_row(batch[0], rewriting[batch[0]])
                rewritten += changed_rows
                if left:
                    refused[batch[0]] = (left, first_error or error)
            continue
        rewritten += changed[0]
        moved = [total + count for total, count in zip(moved, changed[1:], strict=True)]
    return rewritten, moved, refused


class Command(BaseCommand):
    help = ("Rewrites the RUTs that RutField columns hold in their canonical form, with the foreign keys "
            "that point at them, and reports the rows whose RUTs then collide.")

    def add_arguments(self, parser: CommandParser) -> None:
        parser.add_argument("labels", nargs="*", metavar="app_label[.ModelName]",
                            help="the apps or models whose RutFields to rewrite (default: all)")
        parser.add_argument("--dry-run", action="store_true",
                            help="run every update, report, and roll them back")
        parser.add_argument("--database", default=DEFAULT_DB_ALIAS,
                            help="the database to work on (default: %(default)s)")

    def handle(self, *args: Any, labels: list[str], dry_run: bool, database: str, **options: Any) -> None:
        self.database = database
        self.done = "would be rewritten" if dry_run else "rewritten"
        left = 0
        try:
            with transaction.atomic(using=database):
                for field in _rut_fields(_models(labels)):
                    left += self._rewrite(field)
                transaction.set_rollback(dry_run, using=database)
        except IntegrityError as error:  # a constraint that only the commit checks
            raise CommandError(f"the database refused to commit, so nothing was rewritten: {_first_line(error)}"
                               ) from error
        if left:
            raise CommandError(f"rows left as they were, as reported above: {left}")

    def _say(self, line: str) -> None:
        self.stdout.write(shown(line))

    def _rewrite(self, field: RutField) -> int:
        """Rewrites the column of ``field`` and the keys that point at it; returns how many rows were left."""
        column = _Column(field, self.database)
        counts = column.counts()
        rewriting, left = self._plan(column, counts)
        references = _references(field)
        rewritten, moved, refused = _update(column, [_Column(key, self.database) for key in references],
                                            rewriting, counts)
        left += self._report_refused(column, refused)
        self._say(f"{_name(field)}: {_rows(rewritten, None)} {self.done}")
        for key, count in zip(references, moved, strict=True):
            self._say(f"{_name(key)}: {_rows(count, None)} {self.done} with {_name(field)}")
        return left

    def _plan(self, column: _Column, counts: dict[str, int]) -> tuple[Rewriting, int]:
        """The values of ``column`` to rewrite, and how many rows are left: reports the values that are
        not RUTs and the RUTs held in several spellings, which are left in a unique column."""
        field, where = column.field, _name(column.field)
        spellings, invalid = _by_rut(counts)
        several = {canonical: held for canonical, held in spellings.items() if len(held) > 1}
        # The rows of a primary key are shown by their values, which are their keys.
        keys = {} if field.primary_key else column.first_keys(itertools.chain(invalid, *several.values()))
        left = 0
        for stored, (count, error) in sorted(invalid.items()):
            self._say(f"{where}: {stored!r} in {_rows(count, keys.get(stored))} is not a RUT ({error}); {_left(count)}")
            left += count
        rewriting: Rewriting = {}
        for canonical, held in sorted(spellings.items(), key=lambda item: (len(item[0]), item[0])):  # by number
            changed = {stored: count for stored, count in held.items() if stored != canonical}
            if canonical in several and changed:
                listed = ", ".join(f"{stored!r} in {_rows(count, keys.get(stored))}"
                                   for stored, count in sorted(held.items()))
                self._say(f"{where}: one RUT, {canonical}, in {len(held)} spellings: {listed}"
                          + ("; left as they are" if field.unique else ""))
                if field.unique:
                    left += sum(changed.values())
                    continue
            rewriting.update(dict.fromkeys(changed, canonical))
        return rewriting, left

    def _report_refused(self, column: _Column, refused: Refused) -> int:
        """Reports each value that the database refused to rewrite; returns how many rows still hold them."""
        keys = {} if column.field.primary_key else column.first_keys(refused)
        for stored, (count, error) in sorted(refused.items()):
            self._say(f"{_name(column.field)}: {stored!r} in {_rows(count, keys.get(stored))} is refused as "
                      f"{rut.canonical(stored)} ({_first_line(error)}); {_left(count)}")
        return sum(count for count, _ in refused.values())
