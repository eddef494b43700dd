"""The migration operation ``CanonicalRuts``: it rewrites the RUTs of a column in their canonical
form, as tallador's command ``tallador_canonical_ruts`` does, and then gives the column the check
of its RutField, which admits the canonical form and the field's empty value alone.

A RutField made before its column had a check keeps its old column: Django's autodetector compares
the fields' arguments, which have not changed, so no migration of its own adds the check.  A
migration written by hand adds it, after the rewriting that the check needs::

    from django.db import migrations
    from tallador.django_migrations import CanonicalRuts

    class Migration(migrations.Migration):
        dependencies = [("taxpayers", "0007_previous")]
        operations = [CanonicalRuts("taxpayer", "rut")]

Given a field, it also alters the column to it, as ``migrations.AlterField`` does, in the order
the rows need: the column keeps the longer of its two lengths and its keys while its values are
rewritten, and takes the new length, keys and check after.  So a CharField that holds RUTs in
any written form becomes a RutField by ``CanonicalRuts("taxpayer", "rut", RutField(unique=True))``
where makemigrations wrote ``migrations.AlterField`` with the same arguments.

Rows that the canonical form or the check cannot take stop the operation with ``RowsInTheWay``,
which names them as the command reports them; the migration's transaction then leaves the table
as it was.  Reversed, it alters the column back to the field it was given (the values stay
canonical), as AlterField does; without a field, it leaves the column as it is: the field before
is the same RutField, whose column has the check.

On SQLite, which alters a column by copying the table, every RutField column of the table takes
its check when one is altered: so give each RutField of a table its operation in one migration,
and the rows of the other columns, copied as they are, are rewritten by theirs.

This module needs Django; the rest of tallador does not import it.
"""

import contextlib
from collections.abc import Iterator
from typing import Any

from django.core.management.base import CommandError
from django.db import models
from django.db.migrations.operations.fields import FieldOperation
from django.db.migrations.state import ProjectState

from tallador.django import RutField
from tallador.django_app.management.commands.tallador_canonical_ruts import Rewriter, _foreign_keys, _references

__all__ = ["CanonicalRuts", "RowsInTheWay"]


class RowsInTheWay(CommandError):
    """Rows that keep a column from its canonical form or its check; the message names them."""


def _interim_field(old: models.Field, new: RutField) -> models.CharField:
    """The column while its values are rewritten: the arguments of ``new`` on a CharField, which has
    no check, with the longer of the two lengths, the keys and index of ``old``, which the rows may
    not meet before they are rewritten, and NULL where either field takes it."""
    if not isinstance(old, models.CharField):
        raise ValueError(f"CanonicalRuts rewrites a CharField's column, and {old.name} is a {type(old).__name__}")
    _, _, args, kwargs = new.deconstruct()
    kwargs.update(
        max_length=max(old.max_length or 0, new.max_length or 0),
        null=old.null or new.null,
        primary_key=old.primary_key,
        unique=old.unique and not old.primary_key,
        db_index=old.db_index,
    )
    return models.CharField(*args, **kwargs)


@contextlib.contextmanager
def _other_columns_copied_as_they_are(connection: Any) -> Iterator[None]:
    """SQLite alters a column by copying the table's rows into a new table, where every RutField
    column has its check: the rows that another column still holds in an older form are copied as
    they are, for that column's own operation to rewrite."""
    if connection.vendor != "sqlite":
        yield
        return
    with connection.cursor() as cursor:
        cursor.execute("PRAGMA ignore_check_constraints")
        ((before,),) = cursor.fetchall()
        cursor.execute("PRAGMA ignore_check_constraints = ON")
        try:
            yield
        finally:
            cursor.execute(f"PRAGMA ignore_check_constraints = {'ON' if before else 'OFF'}")


def _check_column(schema_editor: Any, model: type[models.Model], field: models.Field) -> None:
    """Makes the checks of the column of ``field`` the field's alone, but those of Meta.constraints.
    Django 5's alter_field reads a column's check from the field's type, not from its db_check, so
    it is done here; SQLite, which alters a column by copying its table, made them already."""
    if schema_editor.connection.vendor == "sqlite":
        return
    own = {constraint.name for constraint in model._meta.constraints}
    for name in schema_editor._constraint_names(model, [field.column], check=True, exclude=own):
        schema_editor.execute(schema_editor._delete_check_sql(model, name))
    check = field.db_check(schema_editor.connection)
    if check:
        name = schema_editor._create_index_name(model._meta.db_table, [field.column], suffix="_check")
        schema_editor.execute(schema_editor._create_check_sql(model, name, check))


class CanonicalRuts(FieldOperation):
    """Rewrites the RUTs of ``model_name``.``name`` in their canonical form, then gives its column the
    RutField's check; given ``field``, a RutField, it also alters the column to it, as AlterField
    does.  Rows that the canonical form or the check cannot take raise RowsInTheWay."""

    reduces_to_sql = False  # it reads the rows: sqlmigrate says so, and runs none of it

    def __init__(self, model_name: str, name: str, field: RutField | None = None) -> None:
        if field is not None and not isinstance(field, RutField):
            raise TypeError(f"CanonicalRuts alters a column to a RutField, not to a {type(field).__name__}")
        super().__init__(model_name, name, field)

    def deconstruct(self) -> tuple[str, list[Any], dict[str, Any]]:
        kwargs: dict[str, Any] = {"model_name": self.model_name, "name": self.name}
        if self.field is not None:
            kwargs["field"] = self.field
        return self.__class__.__name__, [], kwargs

    def state_forwards(self, app_label: str, state: ProjectState) -> None:
        if self.field is not None:
            state.alter_field(app_label, self.model_name_lower, self.name, self.field, True)

    def database_forwards(
        self, app_label: str, schema_editor: Any, from_state: ProjectState, to_state: ProjectState
    ) -> None:
        to_model = to_state.apps.get_model(app_label, self.model_name)
        if not self.allow_migrate_model(schema_editor.connection.alias, to_model):
            return
        from_model = from_state.apps.get_model(app_label, self.model_name)
        old, new = from_model._meta.get_field(self.name), to_model._meta.get_field(self.name)
        if not isinstance(new, RutField):
            raise TypeError(
                f"CanonicalRuts rewrites a RutField, and {to_model._meta.label}.{self.name} is a {type(new).__name__}"
            )
        interim_model = self._interim_model(app_label, from_state, old, new)
        interim = interim_model._meta.get_field(self.name)
        with _other_columns_copied_as_they_are(schema_editor.connection):
            schema_editor.alter_field(from_model, old, interim)
            self._rewrite(new, to_state, schema_editor)
            schema_editor.alter_field(interim_model, interim, new)
        _check_column(schema_editor, to_model, new)

    def database_backwards(
        self, app_label: str, schema_editor: Any, from_state: ProjectState, to_state: ProjectState
    ) -> None:
        # Without a field, the field before is the same RutField, whose column has the check: it stays.
        if self.field is None:
            return
        from_model = from_state.apps.get_model(app_label, self.model_name)
        if not self.allow_migrate_model(schema_editor.connection.alias, from_model):
            return
        new = from_model._meta.get_field(self.name)
        old = to_state.apps.get_model(app_label, self.model_name)._meta.get_field(self.name)
        with _other_columns_copied_as_they_are(schema_editor.connection):
            schema_editor.alter_field(from_model, new, old)
        _check_column(schema_editor, to_state.apps.get_model(app_label, self.model_name), old)

    def _interim_model(self, app_label: str, state: ProjectState, old: models.Field, new: RutField) -> Any:
        """The model of ``state`` with the column of this operation as it is while it is rewritten."""
        interim = state.clone()
        interim.alter_field(app_label, self.model_name_lower, self.name, _interim_field(old, new), True)
        return interim.apps.get_model(app_label, self.model_name)

    def _rewrite(self, field: RutField, state: ProjectState, schema_editor: Any) -> None:
        """Rewrites the column of ``field`` and the keys that point at it, as the command does; raises
        RowsInTheWay, naming them, when rows are left."""
        rewriter = Rewriter(schema_editor.connection.alias, say=lambda line: None)
        tables = set(rewriter.database.connection.introspection.table_names())
        rewriter.database.open()
        left = rewriter.rewrite(field, _references(field, _foreign_keys(tables, state.apps)))
        rewriter.database.close()
        if left:
            label = field.model._meta.label
            undone = "is rolled back" if schema_editor.atomic_migration else "stops here"
            listed = "\n".join(f"  {line}" for line in rewriter.left)
            raise RowsInTheWay(
                f"{label}.{field.name} cannot take its canonical form and its check, so the migration {undone}:\n"
                f"{listed}\nCorrect or merge them (`manage.py tallador_canonical_ruts {label} --dry-run` reports "
                f"them again), then migrate again."
            )

    def describe(self) -> str:
        return f"Rewrite the RUTs of {self.model_name}.{self.name} in their canonical form and check the column"

    @property
    def migration_name_fragment(self) -> str:
        return f"canonical_{self.model_name_lower}_{self.name_lower}"
