"""RUTs and vehicle plates in Django: the validators ``validate_rut`` and
``validate_plate``, the form fields ``RutFormField`` and ``PlateFormField``,
and the model fields ``RutField`` and ``PlateField``.

    from django.db import models
    from tallador.django import PlateField, RutField

    class Taxpayer(models.Model):
        rut = RutField(unique=True)
        car = PlateField(blank=True)

A RUT field accepts every text that tallador.rut.validate accepts and holds
its canonical form (tallador.rut.canonical: "012.345.678-5" becomes
"123456785"), so ``unique=True`` holds however the RUT was typed; a form
shows a stored RUT dotted ("12.345.678-5").  A plate field accepts what
tallador.plate.validate accepts and holds the normalised plate ("bcd-12"
becomes "BCD012").  Saving an invalid value raises ValidationError, as a
UUIDField does for an invalid UUID, so the column never holds one.

A RutField's column has a check that admits the canonical layout and the
field's empty value alone, so that neither an expression (``Lower("rut")``)
nor raw SQL stores another form.  That empty value is None with
``null=True`` ("" assigned, saved or looked up is None, and empty values
never collide in a unique column) and "" with ``blank=True``; a RutField
that is neither refuses to save "".  ``rut__number`` (RutNumber) is the
RUT's number as an integer, to order by: ``order_by("rut__number")``, also
in ``Meta.ordering``; an empty value's number is NULL.

Lookups read their term as a person types it and never raise: ``exact``,
``iexact`` and ``in`` take the stored form of a valid value and the compact
form of any other text; ``contains``, ``startswith``, ``endswith`` and their
case-blind twins take the text without separators, and for a RUT
``startswith`` also without the zeros that pad a number.  So the admin's
search over ``["rut", "name"]`` finds "12.345.678-5", "12.345" and "Juan".

Every failure is a ValidationError with the code "invalid_rut" (or
"invalid_plate") and a message in Django's active language, with the
value, the reason and the facts of the reason as its params; a text among
them has its controls and format characters escaped as repr escapes them,
so that every message, one's own too, shows it so.  The Spanish messages,
the command ``tallador_canonical_ruts`` that rewrites stored RUTs in their
canonical form and the template filters ``rut`` and ``plate`` come with the
app "tallador.django_app" (add it to INSTALLED_APPS).  The admin's mixin is
tallador.django_admin's, the migration operation that gives an older column
its check tallador.django_migrations', the fields of Django REST framework
tallador.rest_framework's.

This module needs Django; the rest of tallador does not import it.
"""

from collections.abc import Callable
from typing import Any, NamedTuple, Self

from django import forms
from django.core.exceptions import ValidationError
from django.db import models
from django.db.models import lookups
from django.db.models.query_utils import DeferredAttribute
from django.utils.functional import lazy
from django.utils.translation import gettext, gettext_lazy as _, ngettext

from tallador import _canonical, plate as _plate, rut as _rut
from tallador._shown import shown

__all__ = [
    "INVALID_PLATE",
    "INVALID_RUT",
    "PlateField",
    "PlateFormField",
    "RutField",
    "RutFormField",
    "RutNumber",
    "validate_plate",
    "validate_rut",
]

INVALID_RUT = "invalid_rut"
"""The code of every ValidationError about a RUT."""

INVALID_PLATE = "invalid_plate"
"""The code of every ValidationError about a vehicle plate."""


def gettext_noop(message: str) -> str:
    """Marks ``message`` for makemessages, as Django's own gettext_noop does; that one needs settings."""
    return message


_RUT_MESSAGE = gettext_noop("“%(value)s” is not a valid RUT: %(reason)s")
_PLATE_MESSAGE = gettext_noop("“%(value)s” is not a valid vehicle plate: %(reason)s")


def _translated() -> bool:
    """Whether the active language has tallador's messages; English has none, its text is tallador's own."""
    return bool(gettext(_RUT_MESSAGE) != _RUT_MESSAGE)


def _shown(value: Any) -> Any:
    """A param as a message shows it: a text escaped by tallador's ``shown``, anything else as it is."""
    return shown(value) if isinstance(value, str) else value


def _rut_facts(error: _rut.InvalidRut) -> dict[str, Any]:
    """The facts that ``error`` carries, by name, as a message shows them."""
    if isinstance(error, _rut.InvalidChecksum):
        facts = {"number": error.number, "expected": error.expected, "given": error.given}
    elif isinstance(error, _rut.InvalidLength):
        facts = {"length": error.length}
    elif isinstance(error, _rut.InvalidFormat):
        facts = {"character": error.character}
    else:
        facts = {}
    return {name: _shown(value) for name, value in facts.items()}


def _rut_reason(error: _rut.InvalidRut, text: str) -> str:
    """Why ``text`` is not a RUT, in the active language: tallador's own message where it has no translation."""
    if not _translated():
        return error.message
    if isinstance(error, _rut.InvalidChecksum) and error.number is not None:
        template = gettext("the check character of %(number)s is “%(expected)s”, not “%(given)s”")
    elif isinstance(error, _rut.InvalidLength) and error.length == 0:
        template = gettext("the text holds no RUT")
    elif isinstance(error, _rut.InvalidLength) and error.length is not None:
        template = ngettext(
            "a RUT is 1 to 9 digits and a check character, but without separators the text has %(length)d character",
            "a RUT is 1 to 9 digits and a check character, but without separators the text has %(length)d characters",
            error.length,
        )
    elif isinstance(error, _rut.InvalidFormat) and error.character is not None:
        template = gettext("the number of a RUT is made of digits, but the text holds “%(character)s”")
    elif type(error) is _rut.InvalidFormat:  # no character out of place: the number is 0
        template = gettext("a RUT's number is at least 1")
    else:
        return error.message
    return str(template % _rut_facts(error))


def _plate_reason(error: _plate.InvalidPlate, text: str) -> str:
    """Why ``text`` is not a plate, in the active language: tallador's own message where it has no translation."""
    if not _translated():
        return error.message
    try:
        _plate.normalize(text)
    except _plate.InvalidPlate:
        return str(gettext("a plate is 2 to 4 letters and 2 to 4 digits, as in “BB-1234” or “BCD-12”"))
    return str(gettext("no plate is given these letters"))


def _not_text_reason(type_name: str) -> str:
    return str(gettext("a text is expected, not %(type)s") % {"type": type_name})


_lazy_text = lazy(lambda make, *args: make(*args), str)


class _Kind(NamedTuple):
    """One kind of identifier as the fields of this module read it."""

    code: str
    message: Any  # the default message: lazy, so in the language active when it is shown
    max_length: int  # of the stored form
    error: type[ValueError]  # what ``stored`` raises for a text that is not one
    stored: Callable[[str], str]  # the stored form of a valid text
    facts: Callable[[Any], dict[str, Any]]  # of an ``error``, as a message shows them
    reason: Callable[[Any, str], str]  # of an ``error`` and its text, in the active language
    term: Callable[[str], str]  # of an exact lookup, for any text
    pattern_terms: dict[type[lookups.Lookup], Callable[[str], str]]  # of the other lookups that read a text
    written: Callable[[str], str]  # of a valid text, as people read it
    layout: Callable[[str], str | None]  # by database vendor: the stored form's layout as SQL (see _layout_sql)


def _checked(kind: _Kind, value: object, message: Any) -> str:
    """The stored form of the ``kind`` in ``value``, or ValidationError with ``message``."""
    if not isinstance(value, str):
        type_name = type(value).__name__
        reason = _lazy_text(_not_text_reason, type_name)
        raise ValidationError(message, code=kind.code, params={"value": value, "reason": reason, "type": type_name})
    try:
        return kind.stored(value)
    except kind.error as error:
        params = {"value": shown(value), "reason": _lazy_text(kind.reason, error, value), **kind.facts(error)}
        raise ValidationError(message, code=kind.code, params=params) from error


_SEPARATORS = str.maketrans("", "", " -.")


def _rut_term(text: str) -> str:
    try:
        return _rut.canonical(text)
    except _rut.InvalidRut:
        return _rut.compact(text)


def _without_separators(text: str) -> str:
    return text.strip().translate(_SEPARATORS)


def _without_padding(text: str) -> str:
    digits = _without_separators(text)
    return digits.lstrip("0") or digits


def _plate_term(text: str) -> str:
    try:
        return _plate.validate(text)
    except _plate.InvalidPlate:
        return _plate.compact(text)


def _dotted(text: str) -> str:
    return _rut.format(_rut.canonical(text))


def _hyphenated(text: str) -> str:
    """The plate of ``text`` with a hyphen between its letters and its digits: "BB-1234", "BCD-012"."""
    stored = _plate.validate(text)
    letters = len(stored.rstrip("0123456789"))
    return f"{stored[:letters]}-{stored[letters:]}"


_TEXT = "\0"  # where a condition of _layout_sql puts the SQL of the text it tests


def _rut_layout(vendor: str) -> str | None:
    """A condition that a text has the layout of a canonical RUT, in the SQL of ``vendor``, which
    every client of such a database runs; None for a database that this module writes none for."""
    if vendor == "postgresql":
        return f"{_TEXT} ~ '{_canonical.PATTERN}'"
    if vendor == "sqlite":
        # GLOB, which SQLite has: its REGEXP is a function that only Django's connections define.
        first, digit, last = _canonical.FIRST, _canonical.DIGIT, _canonical.LAST
        return (
            f"LENGTH({_TEXT}) BETWEEN {_canonical.SHORTEST} AND {_canonical.LONGEST} "
            f"AND {_TEXT} GLOB '[{first}]*' AND {_TEXT} GLOB '*[{last}]' AND {_TEXT} NOT GLOB '?*[^{digit}]*?'"
        )
    return None


def _layout_sql(kind: "_Kind", vendor: str, text: str, params: Any = ()) -> tuple[str, tuple[Any, ...]] | None:
    """The condition that ``text`` (SQL, with ``params``) has the layout of the stored form of
    ``kind``, and its params; None where the kind has none on the database."""
    layout = kind.layout(vendor)
    if layout is None:
        return None
    return layout.replace(_TEXT, text), tuple(params) * layout.count(_TEXT)


_RUT = _Kind(
    code=INVALID_RUT,
    message=_(_RUT_MESSAGE),
    max_length=_canonical.LONGEST,
    error=_rut.InvalidRut,
    stored=_rut.canonical,
    facts=_rut_facts,
    reason=_rut_reason,
    term=_rut_term,
    pattern_terms={
        lookups.Contains: _without_separators,
        lookups.IContains: _without_separators,
        lookups.EndsWith: _without_separators,
        lookups.IEndsWith: _without_separators,
        lookups.StartsWith: _without_padding,
        lookups.IStartsWith: _without_padding,
    },
    written=_dotted,
    layout=_rut_layout,
)

_PLATE = _Kind(
    code=INVALID_PLATE,
    message=_(_PLATE_MESSAGE),
    max_length=6,  # every normalised plate
    error=_plate.InvalidPlate,
    stored=_plate.validate,
    facts=lambda error: {},
    reason=_plate_reason,
    term=_plate_term,
    pattern_terms=dict.fromkeys(
        [
            lookups.Contains,
            lookups.IContains,
            lookups.EndsWith,
            lookups.IEndsWith,
            lookups.StartsWith,
            lookups.IStartsWith,
        ],
        _plate.compact,
    ),
    written=_hyphenated,
    layout=lambda vendor: None,
)


def _written(kind: _Kind, value: Any) -> Any:
    """``value`` as people read the ``kind`` ("12.345.678-5", "BB-1234"); anything else as it is, so
    that a mistyped or an old value shows as it was written."""
    try:
        return kind.written(value)
    except (TypeError, kind.error):
        return value


def validate_rut(value: object) -> None:
    """Raises ValidationError (code "invalid_rut") unless ``value`` is a valid RUT.

    Any written form that tallador.rut.canonical accepts is valid: "12.345.678-5",
    "12345678-5", "123456785", "012.345.678-5", ... A value that is not a str is not.
    """
    _checked(_RUT, value, _RUT.message)


def validate_plate(value: object) -> None:
    """Raises ValidationError (code "invalid_plate") unless ``value`` is a valid vehicle plate.

    Any written form that tallador.plate.validate accepts is valid: "BB-1234",
    "bb 1234", "BCD12", ... A value that is not a str is not.
    """
    _checked(_PLATE, value, _PLATE.message)


class _FormField(forms.CharField):
    """A form field of one ``kind``: its cleaned value is the stored form."""

    kind: _Kind

    def to_python(self, value: Any) -> Any:
        """The text stripped, then checked; empty input is left to ``required``."""
        text = super().to_python(value)
        if text in self.empty_values:
            return text
        return _checked(self.kind, text, self.error_messages[self.kind.code])


class RutFormField(_FormField):
    """A form field for a RUT in any written form; its cleaned value is the canonical form.

    A RUT is shown dotted ("12.345.678-5").  Empty input cleans to
    ``empty_value`` ("" unless given), as for any CharField.
    """

    kind = _RUT
    default_error_messages = {INVALID_RUT: _RUT.message}

    def prepare_value(self, value: Any) -> Any:
        """A valid RUT dotted; anything else as it is, so that a mistyped one shows as typed."""
        return _written(self.kind, value)


class PlateFormField(_FormField):
    """A form field for a vehicle plate in any written form; its cleaned value is the normalised plate.

    Empty input cleans to ``empty_value`` ("" unless given), as for any CharField.
    """

    kind = _PLATE
    default_error_messages = {INVALID_PLATE: _PLATE.message}


class _TextTerm:
    """A lookup whose str term is read by ``read`` before the query; other terms are left as they are."""

    rhs: Any
    read: Callable[[str], str]

    def get_prep_lookup(self) -> Any:
        if isinstance(self.rhs, str):
            return self.read(self.rhs)
        return super().get_prep_lookup()  # type: ignore[misc]


class _Field(models.CharField):
    """A model field that holds one ``kind`` of identifier in the kind's stored form."""

    kind: _Kind
    form_class: type[_FormField]

    # self: Self, or mypy 1.15 (Debian 13) types RutField(...) as _Field, Django being Any to it.
    def __init__(self: Self, *args: Any, **kwargs: Any) -> None:
        kwargs.setdefault("max_length", self.kind.max_length)
        super().__init__(*args, **kwargs)

    def deconstruct(self) -> tuple[str, str, list[Any], dict[str, Any]]:
        """The field's arguments for migrations; the default max_length is left out."""
        name, path, args, kwargs = super().deconstruct()
        if kwargs.get("max_length") == self.kind.max_length:
            del kwargs["max_length"]
        return name, path, args, kwargs

    def _empty(self, value: str | None) -> str | None:
        """What the field holds for an empty ``value``, None or ""."""
        return value

    def to_python(self, value: Any) -> str | None:
        """The stored form of a valid value; an empty one is the field's empty value."""
        text: str | None = super().to_python(value)
        if text is None or text == "":
            return self._empty(text)
        return _checked(self.kind, text, self.error_messages[self.kind.code])

    def pre_save(self, model_instance: models.Model, add: bool) -> str | None:
        """The stored form, which is also written back to the instance."""
        value = self.to_python(super().pre_save(model_instance, add))
        setattr(model_instance, self.attname, value)
        return value

    def get_db_prep_save(self, value: Any, connection: Any) -> Any:
        """A value to write is checked as on save, also through QuerySet.update()."""
        if not hasattr(value, "as_sql"):
            value = self.to_python(value)
        return super().get_db_prep_save(value, connection)

    def get_prep_value(self, value: Any) -> Any:
        """The term of exact, iexact and in: never raises, so a search for any text runs."""
        # Field's, not CharField's, which would check the value as saving does.
        value = models.Field.get_prep_value(self, value)
        if value is None or value == "":
            return self._empty(value)
        return self.kind.term(value if isinstance(value, str) else str(value))

    def db_check(self, connection: Any) -> str | None:
        """The column's check: the layout of the kind's stored form, or the field's empty value."""
        column = connection.ops.quote_name(self.column)
        layout = _layout_sql(self.kind, connection.vendor, column)
        if layout is None:
            return None
        if self.blank and not self.null:
            return f"({layout[0]}) OR {column} = ''"
        return layout[0]

    def formfield(self, **kwargs: Any) -> Any:
        """The kind's form field, without a length limit: written forms are longer than stored ones."""
        return super().formfield(**{"form_class": self.form_class, "max_length": None, **kwargs})


class _RutAttribute(DeferredAttribute):
    """A RutField's attribute: "" assigned to it is None where the field is null, as saving would
    make it, so that full_clean's unique check does not look for the other empty values."""

    def __set__(self, instance: models.Model, value: Any) -> None:
        if self.field.null and isinstance(value, str) and value == "":
            value = None
        instance.__dict__[self.field.attname] = value


class RutField(_Field):
    """A model field that holds a RUT, stored in its canonical form ("123456785").

    ``max_length`` defaults to 10, the longest canonical form.  Assigned values
    may be written in any form: saving makes them canonical (the instance's
    attribute too), and lookups read their term (see the module's help).
    Its form field is a RutFormField.

    The empty value is None with ``null=True`` ("" is assigned, saved and looked
    up as None, so that empty values never collide in a unique column), "" with
    ``blank=True``; otherwise saving "" raises ValidationError.  The column's
    check admits the canonical layout and that empty value alone, so that no
    expression or raw SQL stores another form.  ``rut__number`` is the number
    as an integer, to order by.
    """

    description = _("RUT")
    default_error_messages = {INVALID_RUT: _RUT.message}
    kind = _RUT
    form_class = RutFormField
    descriptor_class = _RutAttribute
    # The check admits "" by blank, so a change of blank is a change of the column.
    non_db_attrs = tuple(name for name in models.CharField.non_db_attrs if name != "blank")

    def _empty(self, value: str | None) -> str | None:
        """None where the column takes NULL; "" where the field is blank; no other."""
        if self.null:
            return None
        return value

    def to_python(self, value: Any) -> str | None:
        """The canonical form of a valid value; "" is None with null=True, and refused unless blank=True."""
        stored = super().to_python(value)
        if stored == "" and not self.blank:
            raise ValidationError(self.error_messages["blank"], code="blank")
        return stored


class PlateField(_Field):
    """A model field that holds a vehicle plate, stored normalised ("BCD012").

    ``max_length`` defaults to 6, the length of every normalised plate.
    Assigned values may be written in any form that tallador.plate.validate
    accepts.  Its form field is a PlateFormField.
    """

    description = _("vehicle plate")
    default_error_messages = {INVALID_PLATE: _PLATE.message}
    kind = _PLATE
    form_class = PlateFormField


class RutNumber(models.Transform):
    """``rut__number``: the number of a canonical RUT as an integer ("123456785" is 12345678), so
    that ``order_by("rut__number")`` and ``Meta.ordering`` sort RUTs by number, not as texts.  An
    empty value, NULL and a stored text that is not canonical have the number NULL."""

    lookup_name = "number"
    output_field = models.BigIntegerField()

    def as_sql(self, compiler: Any, connection: Any, **extra: Any) -> tuple[str, tuple[Any, ...]]:
        text, params = compiler.compile(self.lhs)
        # Where the database has no condition for the layout, any text of two characters or more.
        canonical = _layout_sql(_RUT, connection.vendor, text, params) or (
            f"LENGTH({text}) >= {_canonical.SHORTEST}",
            tuple(params),
        )
        integer = self.output_field.cast_db_type(connection)
        number = f"CAST(SUBSTR({text}, 1, LENGTH({text}) - 1) AS {integer})"
        return f"CASE WHEN {canonical[0]} THEN {number} END", (*canonical[1], *params, *params)


def _register_lookups(field_class: type[_Field]) -> None:
    """Lookups of ``field_class`` that read a text term as its kind says."""
    # iexact reads its term as exact does, through get_prep_value.
    field_class.register_lookup(type("IExact", (lookups.IExact,), {"prepare_rhs": True}))
    for base, read in field_class.kind.pattern_terms.items():
        field_class.register_lookup(type(base.__name__, (_TextTerm, base), {"read": staticmethod(read)}))


_register_lookups(RutField)
_register_lookups(PlateField)
RutField.register_lookup(RutNumber)
