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
as it was.  Reversed, the operation takes the check away again (and, given a field, alters the
column back); the values stay canonical.

This module needs Django; the rest of tallador does not import it.
"""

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
    kwargs.update(max_length=max(old.max_length or 0, new.max_length or 0), null=old.null or new.null,
                  primary_key=old.primary_key, unique=old.unique and not old.primary_key, db_index=old.db_index)
    return models.CharField(*args, **kwargs)


class CanonicalRuts(FieldOperation):
    """Rewrites the RUTs of ``model_name``.``name`` in their canonical form, then gives its column the
    RutField's check; given ``field``, a RutField, it also alters the column to it, as AlterField
    does.  Rows that the canonical form or the check cannot take raise RowsInTheWay."""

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

    def database_forwards(self, app_label: str, schema_editor: Any, from_state: ProjectState,
                          to_state: ProjectState) -> None:
        to_model = to_state.apps.get_model(app_label, self.model_name)
        if not self.allow_migrate_model(schema_editor.connection.alias, to_model):
            return
        from_model = from_state.apps.get_model(app_label, self.model_name)
        old, new = from_model._meta.get_field(self.name), to_model._meta.get_field(self.name)
        if not isinstance(new, RutField):
            raise TypeError(f"CanonicalRuts rewrites a RutField, and {to_model._meta.label}.{self.name} is a "
                            f"{type(new).__name__}")
        interim_model = self._interim_model(app_label, from_state, old, new)
        interim = interim_model._meta.get_field(self.name)
        schema_editor.alter_field(from_model, old, interim)
        self._rewrite(new, to_state, schema_editor)
        schema_editor.alter_field(interim_model, interim, new)

    def database_backwards(self, app_label: str, schema_editor: Any, from_state: ProjectState,
                           to_state: ProjectState) -> None:
        from_model = from_state.apps.get_model(app_label, self.model_name)
        if not self.allow_migrate_model(schema_editor.connection.alias, from_model):
            return
        new = from_model._meta.get_field(self.name)
        if self.field is None:  # the check alone goes: the column is as a RutField's was without one
            interim_model = self._interim_model(app_label, to_state, new, new)
            schema_editor.alter_field(from_model, new, interim_model._meta.get_field(self.name))
        else:
            old = to_state.apps.get_model(app_label, self.model_name)._meta.get_field(self.name)
            schema_editor.alter_field(from_model, new, old)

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
                f"{label}.{field.name}: rows that the canonical form or the column's check cannot take, so the "
                f"migration {undone}:\n{listed}\nCorrect or merge them (`manage.py tallador_canonical_ruts {label} "
                f"--dry-run` reports them again), then migrate again.")

    def describe(self) -> str:
        return f"Rewrite the RUTs of {self.model_name}.{self.name} in their canonical form and check the column"

    @property
    def migration_name_fragment(self) -> str:
        return f"canonical_{self.model_name_lower}_{self.name_lower}"
