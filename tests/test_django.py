"""tallador.django against the real Django: the validator, the form field, and the
model field through a round trip in an in-memory SQLite database."""

import contextlib

import pytest

from conftest import third_party

django = third_party("django")

from conftest import configure_django, skip_under_leak_check  # noqa: E402

configure_django()  # before the models below are defined

from django import forms  # noqa: E402
from django.core.exceptions import ValidationError  # noqa: E402
from django.db import IntegrityError, connection, models, transaction  # noqa: E402
from django.db.migrations.writer import MigrationWriter  # noqa: E402

from tallador import rut  # noqa: E402
from tallador.django import INVALID_RUT, RutField, RutFormField, validate_rut  # noqa: E402

WRITTEN = ["12.345.678-5", "12345678-5", "123456785", " 12.345.678-5 ", "12 345 678-5", "CL12345678-5"]
INVALID = ["12.345.678-4", "12.345.678-X", "rut", "1234567890123-5", "12\ud800-5"]


def reason(text):
    with pytest.raises(rut.InvalidRut) as info:
        rut.validate(text)
    return str(info.value)


def assert_invalid(info, value, why):
    """The ValidationError of `info` is one invalid_rut error naming the value and the reason."""
    (error,) = info.value.error_list
    assert error.code == INVALID_RUT
    assert error.params == {"value": value, "reason": why}
    assert error.messages == [f"“{value}” is not a valid RUT: {why}"]


@pytest.mark.parametrize("text", [*WRITTEN, "6-k"])
def test_validator_accepts_what_validate_accepts(text):
    assert validate_rut(text) is None


@pytest.mark.parametrize("text", INVALID)
def test_validator_refuses_with_the_reason(text):
    with pytest.raises(ValidationError) as info:
        validate_rut(text)
    assert_invalid(info, text, reason(text))


@pytest.mark.parametrize("value, type_name", [(None, "NoneType"), (123456785, "int"), (b"123456785", "bytes")])
def test_validator_refuses_what_is_not_a_str(value, type_name):
    with pytest.raises(ValidationError) as info:
        validate_rut(value)
    assert_invalid(info, value, f"a text is expected, not {type_name}")


class TaxpayerForm(forms.Form):
    rut = RutFormField()
    spouse = RutFormField(required=False, error_messages={INVALID_RUT: "Not a RUT: %(value)s"})


@pytest.mark.parametrize("text", WRITTEN)
def test_form_field_cleans_to_the_compact_form(text):
    assert RutFormField().clean(text) == "123456785"


def test_form_reports_each_field_with_its_code_and_message():
    form = TaxpayerForm(data={"rut": "12.345.678-4", "spouse": "x"})
    assert not form.is_valid()
    codes = {name: [error.code for error in errors] for name, errors in form.errors.as_data().items()}
    assert codes == {"rut": [INVALID_RUT], "spouse": [INVALID_RUT]}
    assert form.errors["rut"] == [f"“12.345.678-4” is not a valid RUT: {reason('12.345.678-4')}"]
    assert form.errors["spouse"] == ["Not a RUT: x"]


def test_form_leaves_empty_input_to_required():
    form = TaxpayerForm(data={"rut": "  ", "spouse": ""})
    assert not form.is_valid()
    assert [error.code for error in form.errors.as_data()["rut"]] == ["required"]
    form = TaxpayerForm(data={"rut": "6-k", "spouse": ""})
    assert form.is_valid() and form.cleaned_data == {"rut": "6K", "spouse": ""}


class Taxpayer(models.Model):
    rut = RutField(unique=True)
    spouse = RutField(null=True, blank=True)
    name = models.CharField(max_length=40, blank=True)

    class Meta:
        app_label = "tallador_tests"


class TaxpayerModelForm(forms.ModelForm):
    class Meta:
        model = Taxpayer
        fields = ["rut", "spouse"]


@pytest.fixture(scope="module")
def table():
    with connection.schema_editor() as editor:
        editor.create_model(Taxpayer)
    yield Taxpayer
    with connection.schema_editor() as editor:
        editor.delete_model(Taxpayer)


@pytest.fixture
def db(request, table):
    """The model, its table empty."""
    # Django's database layer keeps weak references and bound methods that
    # grow and are pruned every few dozen queries, a plain CharField's as much.
    skip_under_leak_check(request, "Django's database layer grows caches of its own as queries run")
    table.objects.all().delete()
    return table


@contextlib.contextmanager
def rolled_back():
    """A transaction undone at its end: the body leaves the table as it found it,
    so it can run again (the leak check repeats it over the same fixtures)."""
    with transaction.atomic():
        yield
        transaction.set_rollback(True)


def stored(pk):
    with connection.cursor() as cursor:
        cursor.execute("SELECT rut, spouse FROM tallador_tests_taxpayer WHERE id = %s", [pk])
        return cursor.fetchone()


@pytest.mark.parametrize("text", WRITTEN)
def test_model_round_trip_stores_and_finds_the_compact_form(db, text):
    with rolled_back():
        saved = db.objects.create(rut=text, spouse="6-k")
        assert (saved.rut, saved.spouse) == ("123456785", "6K")
        assert stored(saved.pk) == ("123456785", "6K")
        loaded = db.objects.get(pk=saved.pk)
        assert (loaded.rut, loaded.spouse) == ("123456785", "6K")
        assert db.objects.get(rut="12.345.678-5") == loaded
        assert list(db.objects.filter(rut__in=["12345678-5", "6-k"])) == [loaded]


def test_model_keeps_none_and_blank(db):
    with rolled_back():
        saved = db.objects.create(rut="6-k", spouse=None)
        blank = db.objects.create(rut="12.345.678-5", spouse="")
        assert (stored(saved.pk), stored(blank.pk)) == (("6K", None), ("123456785", ""))
        assert db.objects.get(spouse__isnull=True) == saved and db.objects.get(spouse="") == blank


def test_unique_holds_across_written_forms(db):
    with rolled_back():
        db.objects.create(rut="12.345.678-5")
        with pytest.raises(IntegrityError), transaction.atomic():
            db.objects.create(rut="CL 12345678-5")


def test_an_invalid_rut_never_reaches_the_table(db):
    with rolled_back():
        taxpayer = db(rut="12.345.678-4")
        with pytest.raises(ValidationError) as info:
            taxpayer.full_clean()
        assert [error.code for error in info.value.error_dict["rut"]] == [INVALID_RUT]
        # Like any error of save(), it leaves an enclosing transaction to be
        # rolled back, so it gets a savepoint of its own.
        with pytest.raises(ValidationError) as info, transaction.atomic():
            taxpayer.save()
        assert_invalid(info, "12.345.678-4", reason("12.345.678-4"))
        with pytest.raises(ValidationError):
            db.objects.filter(rut="12.345.678-4").exists()
        assert db.objects.count() == 0


def test_full_clean_compacts_the_instance(db):
    with rolled_back():
        taxpayer = db(rut=" 12.345.678-5 ", spouse="")
        taxpayer.full_clean()
        assert (taxpayer.rut, taxpayer.spouse) == ("123456785", "")


def test_model_form_takes_any_written_form(db):
    with rolled_back():
        form = TaxpayerModelForm(data={"rut": "CL 12.345.678-5", "spouse": ""})
        assert isinstance(form.fields["rut"], RutFormField) and form.fields["rut"].max_length is None
        assert form.is_valid(), form.errors
        saved = form.save()
        assert stored(saved.pk) == ("123456785", None)
        again = TaxpayerModelForm(data={"rut": "12345678-5", "spouse": ""})
        assert not again.is_valid() and [e.code for e in again.errors.as_data()["rut"]] == ["unique"]


@pytest.mark.parametrize("arguments, kwargs", [
    ({}, {}),
    ({"unique": True}, {"unique": True}),
    ({"max_length": 12, "null": True}, {"max_length": 12, "null": True}),
    ({"max_length": 10}, {}),
])
def test_deconstruct_gives_the_arguments_for_migrations(arguments, kwargs):
    field = RutField(**arguments)
    name, path, args, got = field.deconstruct()
    assert (path, args, got) == ("tallador.django.RutField", [], kwargs)
    rebuilt = RutField(*args, **got)
    assert rebuilt.max_length == field.max_length and rebuilt.null == field.null


def test_migration_writer_serialises_the_field_by_its_path():
    text, imports = MigrationWriter.serialize(RutField(unique=True))
    assert text == "tallador.django.RutField(unique=True)"
    assert imports == {"import tallador.django"}
    assert MigrationWriter.serialize(validate_rut) == ("tallador.django.validate_rut", {"import tallador.django"})
