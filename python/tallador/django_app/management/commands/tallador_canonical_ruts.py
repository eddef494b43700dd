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
the rows that the database refuses to rewrite.  An empty value is the
field's: "" becomes NULL in a field with null=True, and is reported and left
in one that is neither null nor blank.  The counts printed are the rows whose
value the database changed.  Exits with status 1 when any row was left, so
that a deployment stops there.  Runs in one transaction; ``--dry-run`` runs
every update in it and rolls it back.

The migration operation tallador.django_migrations.CanonicalRuts runs the
same rewriting of one column (``Rewriter``), then gives it its check.
"""

import itertools
from collections import defaultdict
from collections.abc import Callable, Iterable
from typing import Any

from django.apps import apps
from django.apps.registry import Apps
from django.core.management.base import BaseCommand, CommandError, CommandParser
from django.db import DEFAULT_DB_ALIAS, DatabaseError, IntegrityError, connections, models, transaction
from django.db.models import Count

from tallador import rut
from tallador._shown import shown
from tallador.django import RutField

KEYS_SHOWN = 5  # of the rows that hold a reported value
BATCH = 300  # values in one statement: at most three parameters each, within SQLite's 999
SCRATCH = "tallador_canonical_ruts"  # the temporary table of the values being rewritten

# The values of a column that rewriting changes: each stored value to its canonical form, or to NULL.
Rewriting = dict[str, str | None]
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
        raise CommandError(shown(str(error))) from error
    return named


def _rut_fields(models_named: Iterable[type[models.Model]], tables: set[str]) -> list[RutField]:
    """The RutFields that have a column of their own in the ``tables`` of ``models_named``."""
    return [
        field
        for model in models_named
        if not model._meta.proxy  # its table is its concrete model's
        if model._meta.db_table in tables
        for field in model._meta.local_concrete_fields
        if isinstance(field, RutField)
    ]


def _foreign_keys(tables: set[str], registry: Apps = apps) -> list[models.ForeignKey]:
    """Every foreign key of the models of ``registry`` in ``tables``: one-to-one fields, parent links
    and the keys of many-to-many tables among them."""
    return [
        field
        for model in registry.get_models(include_auto_created=True)
        if model._meta.db_table in tables
        for field in model._meta.local_fields
        if isinstance(field, models.ForeignKey)
    ]


def _references(field: models.Field, keys: list[models.ForeignKey]) -> list[models.ForeignKey]:
    """The ``keys`` whose columns hold values of the column of ``field``: those that point at it, and,
    as a child model's link to its parent may be pointed at in turn, those that point at them."""
    found: list[models.ForeignKey] = []
    pointed_at = [field]
    while pointed_at:
        target = pointed_at.pop()
        pointing = [key for key in keys if key.target_field is target and key not in found]
        found += pointing
        pointed_at += pointing
    return sorted(found, key=_name)


def _name(field: models.Field) -> str:
    return f"{field.model._meta.label}.{field.name}"


def _counts(field: RutField, alias: str) -> dict[str, int]:
    """Each value stored in the column of ``field``, but None, with how many rows hold it."""
    held = (
        field.model._base_manager.using(alias)
        .exclude(**{f"{field.attname}__isnull": True})
        .values_list(field.attname)
        .annotate(rows=Count("*"))
        .order_by()
    )
    return dict(held.iterator())


def _by_rut(counts: dict[str, int]) -> tuple[dict[str, dict[str, int]], dict[str, tuple[int, rut.InvalidRut]]]:
    """The stored values of ``counts`` but "" by the canonical form of their RUT, and those that are
    not RUTs with their errors; each with its count of rows."""
    spellings: dict[str, dict[str, int]] = defaultdict(dict)
    invalid: dict[str, tuple[int, rut.InvalidRut]] = {}
    for stored, count in counts.items():
        if stored == "":
            continue
        try:
            spellings[rut.canonical(stored)][stored] = count
        except rut.InvalidRut as error:
            invalid[stored] = (count, error)
    return spellings, invalid


def _first_keys(field: RutField, alias: str, values: Iterable[str], counts: dict[str, int]) -> dict[str, list[Any]]:
    """The first primary keys of the rows that hold each of ``values`` in the column of ``field``; none
    for a primary key, whose rows are shown by their values."""
    keys: dict[str, list[Any]] = {value: [] for value in values}
    if field.primary_key or not keys:
        return {}
    rows = field.model._base_manager.using(alias).order_by("pk").values_list(field.attname, "pk")
    if len(keys) <= BATCH:  # found by one query; more are found in one pass over the column
        # Values, not texts: the field's lookups would read a text as a RUT, and find its canonical form.
        rows = rows.filter(**{f"{field.attname}__in": [models.Value(value) for value in keys]})
    missing = sum(min(KEYS_SHOWN, counts[value]) for value in keys)
    for stored, key in rows.iterator():
        if stored in keys and len(keys[stored]) < KEYS_SHOWN:
            keys[stored].append(key)
            missing -= 1
            if not missing:
                break
    return keys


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


def _target(value: str | None) -> str:
    return "NULL" if value is None else value


def _first_line(error: Exception) -> str:
    """The database's message, without the lines of detail that may quote the rows."""
    return shown(str(error).strip().partition("\n")[0])


def _has_scratch_tables(connection: Any) -> bool:
    """Whether the rewriting reads its values from a temporary table on ``connection``: MySQL cannot
    read one twice in a statement, and Oracle makes them otherwise."""
    return connection.vendor in {"postgresql", "sqlite"}


class _Database:
    """The statements of the rewriting in one database, which find rows by the text they store.

    Where it can, the values being rewritten are loaded into a temporary table, so that one statement
    rewrites any number of them in one pass over a column; elsewhere a statement rewrites a CASE of
    up to BATCH values, whose cost grows with their number.
    """

    def __init__(self, alias: str) -> None:
        self.alias = alias
        self.connection = connections[alias]
        self.quote = self.connection.ops.quote_name
        self.scratch = _has_scratch_tables(self.connection)

    def _execute(self, statement: str, params: list[Any] | None = None) -> int:
        with self.connection.cursor() as cursor:
            cursor.execute(statement, params)
            return int(cursor.rowcount)

    def open(self) -> None:
        if self.scratch:
            self._execute(f"CREATE TEMPORARY TABLE IF NOT EXISTS {SCRATCH} (stored text PRIMARY KEY, canonical text)")

    def close(self) -> None:
        if self.scratch:
            self._execute(f"DROP TABLE {SCRATCH}")

    def _place(self, field: models.Field) -> tuple[str, str]:
        return self.quote(field.model._meta.db_table), self.quote(field.column)

    def rewrite(self, fields: list[models.Field], rewriting: Rewriting) -> list[int]:
        """Writes each value's canonical form over it in the columns of ``fields``; the rows that the
        database changed in each."""
        items = list(rewriting.items())
        batches = [items[start : start + BATCH] for start in range(0, len(items), BATCH)]
        if not self.scratch:
            return [sum(self._rewrite_cases(field, dict(batch)) for batch in batches) for field in fields]
        self._execute(f"DELETE FROM {SCRATCH}")
        for batch in batches:
            self._execute(
                f"INSERT INTO {SCRATCH} (stored, canonical) VALUES {', '.join(['(%s, %s)'] * len(batch))}",
                list(itertools.chain.from_iterable(batch)),
            )
        changed = []
        for field in fields:
            table, column = self._place(field)
            changed.append(
                self._execute(
                    f"UPDATE {table} SET {column} = (SELECT {SCRATCH}.canonical FROM {SCRATCH} "
                    f"WHERE {SCRATCH}.stored = {table}.{column}) WHERE {column} IN (SELECT stored FROM {SCRATCH})"
                )
            )
        return changed

    def _rewrite_cases(self, field: models.Field, rewriting: Rewriting) -> int:
        table, column = self._place(field)
        cases = " ".join(["WHEN %s THEN %s"] * len(rewriting))
        marks = ", ".join(["%s"] * len(rewriting))
        return self._execute(
            f"UPDATE {table} SET {column} = CASE {column} {cases} END WHERE {column} IN ({marks})",
            [*itertools.chain.from_iterable(rewriting.items()), *rewriting],
        )

    def rewrite_each_row(
        self, field: RutField, stored: str, canonical: str | None
    ) -> tuple[int, int, Exception | None]:
        """Writes ``canonical`` over ``stored`` in the column of ``field`` one row at a time, each in a
        savepoint; the rows changed, the rows refused, and the first refusal."""
        table, column = self._place(field)
        meta = field.model._meta
        keys = [self.quote(key.column) for key in getattr(meta, "pk_fields", None) or [meta.pk]]
        with self.connection.cursor() as cursor:
            cursor.execute(f"SELECT {', '.join(keys)} FROM {table} WHERE {column} = %s", [stored])
            rows = cursor.fetchall()
        match = " AND ".join(f"{key} = %s" for key in keys)
        update = f"UPDATE {table} SET {column} = %s WHERE {column} = %s AND {match}"
        changed, refused, first_error = 0, 0, None
        for row in rows:
            try:
                with transaction.atomic(using=self.alias):
                    count = self._execute(update, [canonical, stored, *row])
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


def _update(
    database: _Database,
    field: RutField,
    references: list[models.ForeignKey],
    rewriting: Rewriting,
    counts: dict[str, int],
) -> tuple[int, list[int], Refused]:
    """Rewrites the values of ``rewriting`` in the column of ``field`` and in those of ``references``,
    all in one savepoint.  Values that the database refuses are found by halving them, each half in a
    savepoint of its own, and a value held by several rows is tried one row at a time, so that only
    the rows refused are left.  Returns the rows changed in the column, those changed in each
    reference, and the values refused."""
    rewritten, moved, refused = 0, [0] * len(references), {}
    attempts = [list(rewriting)] if rewriting else []
    while attempts:
        values = attempts.pop()
        try:
            with transaction.atomic(using=database.alias):
                changed = database.rewrite([field, *references], {value: rewriting[value] for value in values})
                database.check_deferred()
        except IntegrityError as error:
            if len(values) > 1:
                half = len(values) // 2
                attempts += [values[half:], values[:half]]
            elif counts[values[0]] == 1:  # so always for a value that keys point at, which is unique
                refused[values[0]] = (1, error)
            else:
                changed_rows, left, first_error = database.rewrite_each_row(field, values[0], rewriting[values[0]])
                rewritten += changed_rows
                if left:
                    refused[values[0]] = (left, first_error or error)
            continue
        rewritten += changed[0]
        moved = [total + count for total, count in zip(moved, changed[1:], strict=True)]
    return rewritten, moved, refused


class Rewriter:
    """The rewriting of RutField columns on one database, within the transaction it runs in.  Each
    line of its report goes to ``say``; those of the rows it leaves are also kept in ``left``."""

    def __init__(self, alias: str, say: Callable[[str], None], done: str = "rewritten") -> None:
        self.database = _Database(alias)
        self.say = say
        self.done = done
        self.left: list[str] = []

    def _say(self, line: str) -> None:
        self.say(shown(line))

    def _say_left(self, line: str) -> None:
        self.left.append(shown(line))
        self._say(line)

    def rewrite(self, field: RutField, references: list[models.ForeignKey]) -> int:
        """Rewrites the column of ``field`` and those of ``references``; returns how many rows were left."""
        counts = _counts(field, self.database.alias)
        rewriting, left = self._plan(field, counts)
        rewritten, moved, refused = _update(self.database, field, references, rewriting, counts)
        left += self._report_refused(field, refused, rewriting)
        self._say(f"{_name(field)}: {_rows(rewritten, None)} {self.done}")
        for key, count in zip(references, moved, strict=True):
            self._say(f"{_name(key)}: {_rows(count, None)} {self.done} with {_name(field)}")
        return left

    def _plan(self, field: RutField, counts: dict[str, int]) -> tuple[Rewriting, int]:
        """The values of the column of ``field`` to rewrite, and how many rows are left: reports the
        values that are not RUTs, the RUTs held in several spellings, which a unique column leaves,
        and "" where the field takes no empty text."""
        where = _name(field)
        spellings, invalid = _by_rut(counts)
        several = {canonical: held for canonical, held in spellings.items() if len(held) > 1}
        empty = counts.get("", 0)
        refused_empty = [""] if empty and not field.null and not field.blank else []
        keys = _first_keys(
            field, self.database.alias, itertools.chain(refused_empty, invalid, *several.values()), counts
        )
        left = 0
        rewriting: Rewriting = {}
        if empty and field.null:
            rewriting[""] = None  # the field's empty value
        elif refused_empty:
            self._say_left(
                f"{where}: '' in {_rows(empty, keys.get(''))} is empty, which the field takes only "
                f"with blank=True or null=True; {_left(empty)}"
            )
            left += empty
        for stored, (count, error) in sorted(invalid.items()):
            self._say_left(
                f"{where}: {stored!r} in {_rows(count, keys.get(stored))} is not a RUT ({error}); {_left(count)}"
            )
            left += count
        for canonical, held in sorted(spellings.items(), key=lambda item: (len(item[0]), item[0])):  # by number
            changed = {stored: count for stored, count in held.items() if stored != canonical}
            if canonical in several:
                listed = ", ".join(
                    f"{stored!r} in {_rows(count, keys.get(stored))}" for stored, count in sorted(held.items())
                )
                line = f"{where}: one RUT, {canonical}, in {len(held)} spellings: {listed}"
                if field.unique:
                    self._say_left(f"{line}; left as they are")
                    left += sum(changed.values())
                    continue
                self._say(line)
            rewriting.update(dict.fromkeys(changed, canonical))
        return rewriting, left

    def _report_refused(self, field: RutField, refused: Refused, rewriting: Rewriting) -> int:
        """Reports each value that the database refused to rewrite; returns how many rows still hold them."""
        still_held = {stored: count for stored, (count, _) in refused.items()}
        keys = _first_keys(field, self.database.alias, refused, still_held)
        for stored, (count, error) in sorted(refused.items()):
            self._say_left(
                f"{_name(field)}: {stored!r} in {_rows(count, keys.get(stored))} is refused as "
                f"{_target(rewriting[stored])} ({_first_line(error)}); {_left(count)}"
            )
        return sum(count for count, _ in refused.values())


class Command(BaseCommand):
    help = (
        "Rewrites the RUTs that RutField columns hold in their canonical form, with the foreign keys "
        "that point at them, and reports the rows whose RUTs then collide."
    )

    def add_arguments(self, parser: CommandParser) -> None:
        parser.add_argument(
            "labels",
            nargs="*",
            metavar="app_label[.ModelName]",
            help="the apps or models whose RutFields to rewrite (default: all)",
        )
        parser.add_argument("--dry-run", action="store_true", help="run every update, report, and roll them back")
        parser.add_argument(
            "--database", default=DEFAULT_DB_ALIAS, help="the database to work on (default: %(default)s)"
        )

    def handle(self, *args: Any, labels: list[str], dry_run: bool, database: str, **options: Any) -> None:
        rewriter = Rewriter(database, self.stdout.write, "would be rewritten" if dry_run else "rewritten")
        left = 0
        named = _models(labels)
        try:
            with transaction.atomic(using=database):
                # A model without a table here (another database's, or one that no migration makes) has no rows.
                tables = set(rewriter.database.connection.introspection.table_names())
                rewriter.database.open()
                keys = _foreign_keys(tables)
                for field in _rut_fields(named, tables):
                    left += rewriter.rewrite(field, _references(field, keys))
                rewriter.database.close()
                if dry_run:
                    transaction.set_rollback(True, using=database)
        except IntegrityError as error:  # a constraint that only the commit checks
            raise CommandError(
                f"the database refused to commit, so nothing was rewritten: {_first_line(error)}"
            ) from error
        except DatabaseError as error:
            raise CommandError(f"the database failed, so nothing was rewritten: {_first_line(error)}") from error
        if left:
            raise CommandError(f"rows left as they were, as reported above: {left}")
