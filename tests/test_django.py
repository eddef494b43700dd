"""tallador.django in a real Django project (tests/django_project): the validators,
the form fields, and the model fields through migrations, forms, lookups, the admin's
search and the command tallador_canonical_ruts, on SQLite in memory and on a
PostgreSQL server that the tests start; messages in English and in Spanish."""

import contextlib
import gettext
import glob
import io
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from conftest import third_party

django = third_party("django")

from conftest import configure_django, skip_under_leak_check  # noqa: E402

configure_django()

from django import forms  # noqa: E402
from django.apps import apps as django_apps  # noqa: E402
from django.conf import settings  # noqa: E402
from django.contrib.admin.templatetags.admin_list import results  # noqa: E402
from django.contrib.auth.models import User  # noqa: E402
from django.core.exceptions import ValidationError  # noqa: E402
from django.core.management import CommandError, call_command  # noqa: E402
from django.db import DatabaseError, IntegrityError, connections, models, transaction  # noqa: E402
from django.db.migrations.loader import MigrationLoader  # noqa: E402
from django.db.migrations.recorder import MigrationRecorder  # noqa: E402
from django.db.migrations.writer import MigrationWriter  # noqa: E402
from django.db.models import F, Value  # noqa: E402
from django.db.models.functions import Concat, Lower, Replace, Upper  # noqa: E402
from django.template import Context, Template  # noqa: E402
from django.test import Client  # noqa: E402
from django.test.utils import setup_test_environment, teardown_test_environment  # noqa: E402
from django.utils import translation  # noqa: E402
from django.utils.html import strip_tags  # noqa: E402

import tallador.django_app  # noqa: E402
from django_project.ledgers.models import Ledger  # noqa: E402
from django_project.routing import TestsDatabase  # noqa: E402
from django_project.taxpayers.models import Account, Employee, Person, Registration, Taxpayer  # noqa: E402
from tallador import plate, rut  # noqa: E402
from tallador.django import (  # noqa: E402
    INVALID_PLATE,
    INVALID_RUT,
    PlateField,
    PlateFormField,
    RutField,
    RutFormField,
    validate_plate,
    validate_rut,
)
from tallador.django_app.management.commands import tallador_canonical_ruts as canonical_ruts_command  # noqa: E402
from tallador.django_migrations import CanonicalRuts, RowsInTheWay  # noqa: E402

WRITTEN = ["12.345.678-5", "12345678-5", "123456785", " 12.345.678-5 ", "12 345 678-5", "CL12345678-5"]
# Spellings of the same RUTs with their numbers padded by zeros, as fixed-width files have them.
PADDED = [("012.345.678-5", "123456785"), ("0123456785", "123456785"), ("0720410", "720410"), ("000720410", "720410")]
INVALID = ["12.345.678-4", "12.345.678-X", "rut", "1234567890123-5", "0-0", "000-0"]
CATALOGUE = Path(tallador.django_app.__file__).parent / "locale" / "es" / "LC_MESSAGES"


def reason(text):
    with pytest.raises(rut.InvalidRut) as info:
        rut.canonical(text)
    return info.value


def facts(error):
    """The facts of a tallador.rut error, as the ValidationError's params name them."""
    names = {
        rut.InvalidChecksum: ["number", "expected", "given"],
        rut.InvalidLength: ["length"],
        rut.InvalidFormat: ["character"],
    }[type(error)]
    return {name: getattr(error, name) for name in names}


def assert_invalid(info, value, error):
    """The ValidationError of `info` is one invalid_rut error naming the value, the reason and its facts."""
    (raised,) = info.value.error_list
    assert raised.code == INVALID_RUT
    assert raised.params == {"value": value, "reason": str(error), **facts(error)}
    assert raised.messages == [f"“{value}” is not a valid RUT: {error}"]


@pytest.mark.parametrize("text", [*WRITTEN, "6-k", *(spelling for spelling, _ in PADDED)])
def test_validator_accepts_what_canonical_accepts(text):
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
    (raised,) = info.value.error_list
    assert raised.code == INVALID_RUT
    assert raised.params == {"value": value, "reason": f"a text is expected, not {type_name}", "type": type_name}
    assert raised.messages == [f"“{value}” is not a valid RUT: a text is expected, not {type_name}"]


@pytest.mark.parametrize("text, stored", [("BB-1234", "BB1234"), ("bcd 12", "BCD012"), ("BB·1234", "BB1234")])
def test_plate_validator_and_form_field_take_what_plate_validate_takes(text, stored):
    assert validate_plate(text) is None
    assert PlateFormField().clean(text) == stored == plate.validate(text)


@pytest.mark.parametrize("text", ["AB-123", "AAAA12", ""])
def test_plate_validator_refuses_with_the_reason(text):
    with pytest.raises(plate.InvalidPlate) as expected:
        plate.validate(text)
    with pytest.raises(ValidationError) as info:
        validate_plate(text)
    (raised,) = info.value.error_list
    assert raised.code == INVALID_PLATE and raised.params == {"value": text, "reason": str(expected.value)}
    assert raised.messages == [f"“{text}” is not a valid vehicle plate: {expected.value}"]


class TaxpayerForm(forms.Form):
    rut = RutFormField()
    spouse = RutFormField(required=False, error_messages={INVALID_RUT: "Not a RUT: %(value)s"})
    car = PlateFormField(required=False)


@pytest.mark.parametrize("text", [*WRITTEN, "012.345.678-5"])
def test_form_field_cleans_to_the_canonical_form(text):
    assert RutFormField().clean(text) == "123456785"


def test_form_reports_each_field_with_its_code_and_message():
    form = TaxpayerForm(data={"rut": "12.345.678-4", "spouse": "x", "car": "AB-123"})
    assert not form.is_valid()
    codes = {name: [error.code for error in errors] for name, errors in form.errors.as_data().items()}
    assert codes == {"rut": [INVALID_RUT], "spouse": [INVALID_RUT], "car": [INVALID_PLATE]}
    assert form.errors["rut"] == [f"“12.345.678-4” is not a valid RUT: {reason('12.345.678-4')}"]
    assert form.errors["spouse"] == ["Not a RUT: x"]


def test_form_leaves_empty_input_to_required():
    form = TaxpayerForm(data={"rut": "  ", "spouse": ""})
    assert not form.is_valid()
    assert [error.code for error in form.errors.as_data()["rut"]] == ["required"]
    form = TaxpayerForm(data={"rut": "6-k", "spouse": "", "car": ""})
    assert form.is_valid() and form.cleaned_data == {"rut": "6K", "spouse": "", "car": ""}


@pytest.mark.parametrize(
    "value, shown",
    [
        ("123456785", "12.345.678-5"),
        ("6K", "6-K"),
        ("0123456785", "12.345.678-5"),
        ("12.345.678-4", "12.345.678-4"),
        ("", ""),
        (None, None),
    ],
)
def test_form_shows_a_rut_dotted_and_anything_else_as_typed(value, shown):
    assert RutFormField().prepare_value(value) == shown


# (text, the Spanish reason), each naming the facts of tallador's error
SPANISH = [
    ("12.345.678-4", "el dígito verificador de 12345678 es “5”, no “4”"),
    ("12345678-k", "el dígito verificador de 12345678 es “5”, no “K”"),
    ("5", "un RUT tiene de 1 a 9 dígitos y un dígito verificador, pero sin separadores el texto tiene 1 carácter"),
    (
        "1.000.000.000-0",
        "un RUT tiene de 1 a 9 dígitos y un dígito verificador, pero sin separadores el texto tiene 11 caracteres",
    ),
    ("-.-", "el texto no contiene un RUT"),
    ("12A4-5", "el número de un RUT se escribe con dígitos, pero el texto contiene “A”"),
    ("0-0", "el número de un RUT es al menos 1"),
]


@pytest.mark.parametrize("text, spanish", SPANISH)
def test_an_es_cl_form_error_reads_in_spanish(text, spanish):
    form = TaxpayerForm(data={"rut": text, "spouse": "", "car": ""})
    with translation.override("es-cl"):
        assert form.errors["rut"] == [f"“{text}” no es un RUT válido: {spanish}"]
    # The message follows the language active when it is shown, not when it was made.
    assert form.errors["rut"] == [f"“{text}” is not a valid RUT: {reason(text)}"]


# Texts that hold controls and format characters: (text, the text as every message quotes it, the
# reason in English, in Spanish), escaped as repr escapes them, so that none reaches a terminal or a log.
HOSTILE = [
    (
        "12\x1b4-5",
        "12\\x1b4-5",
        "the number of a RUT is made of digits, but '12\\x1b45' holds '\\x1b'",
        "el número de un RUT se escribe con dígitos, pero el texto contiene “\\x1b”",
    ),
    (
        "12345678-\x1b",
        "12345678-\\x1b",
        "the check character of 12345678 is '5', not '\\x1b'",
        "el dígito verificador de 12345678 es “5”, no “\\x1b”",
    ),
    (
        "12\u202e345678-5",
        "12\\u202e345678-5",
        "the number of a RUT is made of digits, but '12\\u202e3456785' holds '\\u202e'",
        "el número de un RUT se escribe con dígitos, pero el texto contiene “\\u202e”",
    ),
    (
        "12\ud800-5",
        "12\\ud800-5",
        "the number of a RUT is made of digits, but '12\\ud8005' holds '\\ud800'",
        "el número de un RUT se escribe con dígitos, pero el texto contiene “\\ud800”",
    ),
]


@pytest.mark.parametrize("text, quoted, english, spanish", HOSTILE)
def test_every_message_escapes_the_value_and_the_reason_in_both_languages(text, quoted, english, spanish):
    form = TaxpayerForm(data={"rut": text, "spouse": text, "car": "BB\x1b[2J1234"})
    english_messages = {
        "rut": [f"“{quoted}” is not a valid RUT: {english}"],
        "spouse": [f"Not a RUT: {quoted}"],
        "car": [
            "“BB\\x1b[2J1234” is not a valid vehicle plate: PPU does not match any known format: 'BB\\x1b[2J1234'."
        ],
    }
    assert form.errors == english_messages
    with translation.override("es-cl"):
        assert form.errors == {
            **english_messages,
            "rut": [f"“{quoted}” no es un RUT válido: {spanish}"],
            "car": [
                "“BB\\x1b[2J1234” no es una patente válida: una patente tiene de 2 a 4 "
                "letras y de 2 a 4 dígitos, como “BB-1234” o “BCD-12”"
            ],
        }
    # The params, which a message of one's own is made of, are the texts as shown.
    with pytest.raises(ValidationError) as info:
        validate_rut(text)
    (raised,) = info.value.error_list
    assert raised.params["value"] == quoted and str(raised.params["reason"]) == english
    assert all(str(value).isprintable() for value in raised.params.values()), raised.params


# Django's "This field is required." in Spanish: DRF's catalogue, where it is installed, words it its own way.
REQUIRED_IN_SPANISH = (
    "Este campo es requerido." if "rest_framework" in settings.INSTALLED_APPS else ("Este campo es obligatorio.")
)


def test_es_cl_messages_of_plates_and_of_django_itself():
    form = TaxpayerForm(data={"rut": "", "spouse": "", "car": "AB-123"})
    with translation.override("es-cl"):
        assert form.errors == {
            "rut": [REQUIRED_IN_SPANISH],
            "car": [
                "“AB-123” no es una patente válida: una patente tiene de 2 a 4 letras y de 2 a 4 dígitos, "
                "como “BB-1234” o “BCD-12”"
            ],
        }
        assert TaxpayerForm(data={"rut": "6-k", "car": "AAAA12"}).errors["car"] == [
            "“AAAA12” no es una patente válida: ninguna patente lleva estas letras"
        ]
        assert str(RutField.description) == "RUT" and str(PlateField.description) == "patente"
        with pytest.raises(ValidationError) as info:
            validate_rut(12)
        assert info.value.messages == ["“12” no es un RUT válido: se esperaba un texto, no int"]


def test_a_language_without_the_catalogue_gets_tallador_english():
    with translation.override("fr"):
        form = TaxpayerForm(data={"rut": "12.345.678-4", "spouse": ""})
        assert form.errors["rut"] == [f"“12.345.678-4” is not a valid RUT: {reason('12.345.678-4')}"]
        assert TaxpayerForm(data={"rut": ""}).errors["rut"] == ["Ce champ est obligatoire."]  # Django's own French


def test_the_committed_catalogue_is_the_compiled_po(tmp_path):
    msgfmt = shutil.which("msgfmt")
    if msgfmt is None:
        pytest.skip("msgfmt (gettext) is not installed")
    compiled = tmp_path / "django.mo"
    run_clean(None, msgfmt, "--check-format", "-o", str(compiled), str(CATALOGUE / "django.po"))
    with open(compiled, "rb") as fresh, open(CATALOGUE / "django.mo", "rb") as committed:
        assert gettext.GNUTranslations(committed)._catalog == gettext.GNUTranslations(fresh)._catalog


# The database: SQLite in memory, and PostgreSQL as production sites run it.


def postgresql_programs():
    """The folder of PostgreSQL's server programs, or None where it is not installed."""
    found = shutil.which("initdb") or max(glob.glob("/usr/lib/postgresql/*/bin/initdb"), default=None)
    return Path(found).parent if found else None


def run_clean(user, *command, log=None):
    """Runs a program as ``user`` (None: as this process), with none of this process's
    environment: a sanitizer's runtime, preloaded into the tests, stays out of it.
    A failure shows its output and the file ``log``."""
    account = pwd.getpwnam(user) if user else None
    done = subprocess.run(
        command,
        capture_output=True,
        text=True,
        timeout=120,
        env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"},
        user=account and account.pw_uid,
        group=account and account.pw_gid,
        extra_groups=[] if account else None,
    )
    shown = log.read_text(errors="replace") if log and log.exists() else ""
    assert done.returncode == 0, f"{command[0]} failed:\n{done.stdout}{done.stderr}{shown}"


@pytest.fixture(scope="session")
def postgresql_server():
    """A PostgreSQL server of its own, in a temporary folder, reached on a Unix socket
    there; run as "nobody" when the tests run as root, as the server refuses root."""
    programs = postgresql_programs()
    if programs is None:
        pytest.skip("PostgreSQL is not installed (Debian: postgresql)")
    pytest.importorskip("psycopg", reason="psycopg, Django's PostgreSQL driver, is not installed (python3-psycopg)")
    user = "nobody" if os.geteuid() == 0 else None
    home = Path(tempfile.mkdtemp(prefix="tallador-postgresql-"))
    if user:
        shutil.chown(home, user)
    data, log = home / "data", home / "server.log"
    pg_ctl = [str(programs / "pg_ctl"), "-D", str(data), "-w", "-t", "60"]
    try:
        run_clean(
            user,
            str(programs / "initdb"),
            "-D",
            str(data),
            "-U",
            "tallador",
            "--auth=trust",
            "-E",
            "UTF8",
            "--locale=C.UTF-8",
        )
        with open(data / "postgresql.conf", "a") as conf:
            conf.write(f"listen_addresses = ''\nunix_socket_directories = '{home}'\nfsync = off\n")
        run_clean(user, *pg_ctl, "-l", str(log), "start", log=log)
        yield {"ENGINE": "django.db.backends.postgresql", "NAME": "postgres", "USER": "tallador", "HOST": str(home)}
        connections["postgresql"].close()
    finally:
        if (data / "postmaster.pid").exists():
            run_clean(user, *pg_ctl, "-m", "fast", "stop", log=log)
        shutil.rmtree(home, ignore_errors=True)


@pytest.fixture(scope="session", params=["sqlite", "postgresql"])
def database(request):
    """The alias of a migrated database: its tables made by the project's migrations."""
    skip_under_leak_check(request, "Django's database layer grows caches of its own as queries run")
    alias = "default"
    if request.param == "postgresql":
        alias = "postgresql"
        server = request.getfixturevalue("postgresql_server")
        # Django fills in a database's defaults when it first reads DATABASES; this one comes later.
        settings.DATABASES[alias] = connections.configure_settings({"default": server})["default"]
    call_command("migrate", database=alias, verbosity=0)
    return alias


@pytest.fixture(scope="session")
def test_environment():
    """Django's test environment, in which the test client records the templates' contexts."""
    setup_test_environment()
    yield
    teardown_test_environment()


@pytest.fixture
def db(database):
    """The model, its table empty, on the test's database."""
    TestsDatabase.alias = database
    Taxpayer.objects.all().delete()
    yield Taxpayer
    TestsDatabase.alias = "default"


@contextlib.contextmanager
def rolled_back():
    """A transaction undone at its end: the body leaves the table as it found it."""
    with transaction.atomic(using=TestsDatabase.alias):
        yield
        transaction.set_rollback(True, using=TestsDatabase.alias)


@contextlib.contextmanager
def refused():
    """Expects the database to refuse a write, in a savepoint of its own."""
    with pytest.raises(IntegrityError), transaction.atomic(using=TestsDatabase.alias):
        yield


def rut_checks(alias):
    """The RutFields of the project's tables on ``alias``, each with the names of its column's checks."""
    connection = connections[alias]
    with connection.cursor() as cursor:
        tables = set(connection.introspection.table_names(cursor))
        fields = canonical_ruts_command._rut_fields(django_apps.get_models(), tables)
        constraints = {table: connection.introspection.get_constraints(cursor, table) for table in tables}
    return [
        (
            field,
            [
                name
                for name, constraint in constraints[field.model._meta.db_table].items()
                if constraint["check"] and constraint["columns"] == [field.column]
            ],
        )
        for field in fields
    ]


@pytest.fixture
def unchecked(db):
    """The project's tables as a version older than the columns' checks made them, so that rows can
    hold RUTs as that version stored them; the checks are back at the end."""
    connection = connections[TestsDatabase.alias]
    if connection.vendor == "sqlite":  # a switch of SQLite's; PostgreSQL's checks go, and come back
        sql("PRAGMA ignore_check_constraints = ON")
        yield
        sql("PRAGMA ignore_check_constraints = OFF")
        return
    checks = rut_checks(TestsDatabase.alias)
    quote = connection.ops.quote_name
    for field, names in checks:
        for name in names:
            sql(f"ALTER TABLE {quote(field.model._meta.db_table)} DROP CONSTRAINT {quote(name)}")
    yield
    back = dict(rut_checks(TestsDatabase.alias))  # a column that the test gave its check again keeps it
    for field, names in checks:
        for name in names if not back[field] else []:
            sql(
                f"ALTER TABLE {quote(field.model._meta.db_table)} ADD CONSTRAINT {quote(name)} "
                f"CHECK ({field.db_check(connection)})"
            )


def sql(query, params=(), using=None):
    with connections[using or TestsDatabase.alias].cursor() as cursor:
        cursor.execute(query, params)
        return cursor.fetchall() if cursor.description else None


def stored(pk):
    (row,) = sql("SELECT rut, spouse FROM taxpayers_taxpayer WHERE id = %s", [pk])
    return tuple(row)


def test_migrations_match_the_models_and_make_the_columns(database):
    call_command(
        "makemigrations",
        "taxpayers",
        "ledgers",
        *(["holdings"] if COMPOSITE else []),
        check=True,
        dry_run=True,
        verbosity=0,
    )
    with connections[database].cursor() as cursor:
        tables = connections[database].introspection.table_names(cursor)
    assert {"taxpayers_taxpayer", "auth_user", "django_session"} <= set(tables)
    if connections[database].vendor == "postgresql":  # SQLite keeps no length
        lengths = sql(
            "SELECT column_name, character_maximum_length FROM information_schema.columns "
            "WHERE table_name = 'taxpayers_taxpayer'",
            using=database,
        )
        assert {"rut": 10, "spouse": 10, "car": 6}.items() <= dict(lengths).items()


@pytest.mark.parametrize("text", WRITTEN)
def test_model_round_trip_stores_and_finds_the_canonical_form(db, text):
    with rolled_back():
        saved = db.objects.create(rut=text, spouse="6-k")
        assert (saved.rut, saved.spouse) == ("123456785", "6K")
        assert stored(saved.pk) == ("123456785", "6K")
        loaded = db.objects.get(pk=saved.pk)
        assert (loaded.rut, loaded.spouse) == ("123456785", "6K")
        assert db.objects.get(rut="12.345.678-5") == loaded
        assert list(db.objects.filter(rut__in=["12345678-5", "6-k"])) == [loaded]


@pytest.mark.parametrize("text, canonical", PADDED)
def test_a_padded_rut_is_stored_and_found_without_its_zeros(db, text, canonical):
    with rolled_back():
        saved = db.objects.create(rut=text)
        assert saved.rut == canonical and stored(saved.pk)[0] == canonical
        assert db.objects.get(rut=text) == db.objects.get(rut=canonical) == saved


def test_model_stores_an_empty_rut_as_none_where_the_field_is_null(db):
    with rolled_back():
        saved = db.objects.create(rut="6-k", spouse=None)
        blank = db.objects.create(rut="12.345.678-5", spouse="")
        assert blank.spouse is None
        assert (stored(saved.pk), stored(blank.pk)) == (("6K", None), ("123456785", None))
        assert set(db.objects.filter(spouse="")) == set(db.objects.filter(spouse__isnull=True)) == {saved, blank}
        assert db.objects.exclude(spouse="").count() == 0


@pytest.mark.parametrize(
    "first, again",
    [
        ("12.345.678-5", "CL 12345678-5"),
        ("12.345.678-5", "012.345.678-5"),
        ("0123456785", "123456785"),
        ("720410", "0720410"),
        ("0720410", "000720410"),
    ],
)
def test_unique_holds_across_spellings_with_and_without_zeros(db, first, again):
    with rolled_back():
        db.objects.create(rut=first)
        with refused():
            db.objects.create(rut=again)
        assert db.objects.count() == 1


def test_an_invalid_value_never_reaches_the_table(db):
    with rolled_back():
        taxpayer = db(rut="12.345.678-4", car="AB-123")
        with pytest.raises(ValidationError) as info:
            taxpayer.full_clean()
        assert {name: [error.code for error in errors] for name, errors in info.value.error_dict.items()} == {
            "rut": [INVALID_RUT],
            "car": [INVALID_PLATE],
        }
        # Like any error of save(), it leaves an enclosing transaction to be
        # rolled back, so it gets a savepoint of its own.
        with pytest.raises(ValidationError) as info, transaction.atomic(using=TestsDatabase.alias):
            taxpayer.save()
        assert_invalid(info, "12.345.678-4", reason("12.345.678-4"))
        saved = db.objects.create(rut="6-k")
        for invalid in ({"rut": "0-0"}, {"spouse": "12.345.678-4"}, {"car": "AB-123"}):
            with pytest.raises(ValidationError), transaction.atomic(using=TestsDatabase.alias):
                db.objects.filter(pk=saved.pk).update(**invalid)
        assert stored(saved.pk) == ("6K", None)


def test_full_clean_makes_the_instance_canonical(db):
    with rolled_back():
        taxpayer = db(rut=" 012.345.678-5 ", spouse="", car="bcd-12")
        taxpayer.full_clean()
        assert (taxpayer.rut, taxpayer.spouse, taxpayer.car) == ("123456785", None, "BCD012")  # spouse is null=True


class TaxpayerModelForm(forms.ModelForm):
    class Meta:
        model = Taxpayer
        fields = ["rut", "spouse", "car"]


def test_model_form_takes_any_written_form_and_shows_it_dotted(db):
    with rolled_back():
        form = TaxpayerModelForm(data={"rut": "CL 12.345.678-5", "spouse": "", "car": "bb 1234"})
        assert isinstance(form.fields["rut"], RutFormField) and form.fields["rut"].max_length is None
        assert isinstance(form.fields["car"], PlateFormField)
        assert form.is_valid(), form.errors
        saved = form.save()
        assert stored(saved.pk) == ("123456785", None) and saved.car == "BB1234"
        assert 'value="12.345.678-5"' in str(TaxpayerModelForm(instance=saved)["rut"])
        for spelling in ("12345678-5", "012.345.678-5"):
            again = TaxpayerModelForm(data={"rut": spelling, "spouse": "", "car": ""})
            assert not again.is_valid() and [e.code for e in again.errors.as_data()["rut"]] == ["unique"]


# (lookup, term, the names of the rows found): each lookup reads its term as typed.
LOOKUPS = [
    ("exact", "012.345.678-5", ["Ana"]),
    ("iexact", "9.334.748-k", ["Juan"]),
    ("exact", "12.345.678-4", []),
    ("exact", "Juan", []),
    ("in", ["0123456785", "not a RUT", "9334748-K"], ["Ana", "Juan"]),
    ("contains", "345.678", ["Ana"]),
    ("icontains", "748-k", ["Juan"]),
    ("icontains", "12.345", ["Ana"]),
    ("endswith", "78-5", ["Ana"]),
    ("startswith", "012.3", ["Ana"]),
    ("istartswith", "09.33", ["Juan"]),
    ("startswith", "0", []),
    ("icontains", "Juan", []),
]


@pytest.mark.parametrize("lookup, term, names", LOOKUPS)
def test_lookups_read_the_term_as_typed_and_never_raise(db, lookup, term, names):
    with rolled_back():
        db.objects.create(rut="12.345.678-5", name="Ana")
        db.objects.create(rut="9.334.748-K", name="Juan")
        found = db.objects.filter(**{f"rut__{lookup}": term}).order_by("name")
        assert [taxpayer.name for taxpayer in found] == names


def test_plate_lookups_read_the_term_as_typed(db):
    with rolled_back():
        db.objects.create(rut="6-k", car="bcd 12")
        assert db.objects.filter(car="BCD-12").count() == db.objects.filter(car__icontains="cd-0").count() == 1
        assert db.objects.filter(car="AB-123").count() == 0


@pytest.mark.parametrize(
    "page, term, names",
    [
        ("taxpayer", "12.345.678-5", ["Ana"]),
        ("taxpayer", "12345678-5", ["Ana"]),
        ("taxpayer", "12.345", ["Ana"]),
        ("taxpayer", "9.334.748-k", ["Juan"]),
        ("taxpayer", "Juan", ["Juan"]),
        ("taxpayer", "bb-12", ["Juan"]),
        ("taxpayer", "", ["Ana", "Juan"]),
        ("taxpayer", "12.345.678-4", []),
        ("taxpayerbyrut", "012.345.678-5", ["Ana"]),
        ("taxpayerbyrut", "12.345", []),
        ("taxpayerbyrut", "06-K", ["Juan"]),
    ],
)
def test_admin_search_finds_a_rut_as_typed(db, test_environment, page, term, names):
    with rolled_back():
        db.objects.create(rut="12.345.678-5", name="Ana")
        db.objects.create(rut="9.334.748-K", name="Juan", spouse="6-k", car="BB-1234")
        client = Client()
        client.force_login(User.objects.create_superuser("admin", "admin@example.com", "secret"))
        response = client.get(f"/admin/taxpayers/{page}/", {"q": term})
        assert response.status_code == 200
        assert sorted(taxpayer.name for taxpayer in response.context["cl"].result_list) == names


def insert(rut_text, spouse=None):
    """A row written as an older version, or another program, left it: the value as it is."""
    sql("INSERT INTO taxpayers_taxpayer (rut, spouse, name, car) VALUES (%s, %s, '', '')", [rut_text, spouse])
    ((pk,),) = sql("SELECT id FROM taxpayers_taxpayer WHERE rut = %s", [rut_text])
    return pk


def insert_row(table, **values):
    """A row of ``table`` written as it is, bypassing the fields."""
    sql(f"INSERT INTO {table} ({', '.join(values)}) VALUES ({', '.join(['%s'] * len(values))})", list(values.values()))


def canonical_ruts(*arguments):
    """The lines of the command's output, and its error if it failed."""
    out = io.StringIO()
    try:
        call_command("tallador_canonical_ruts", *arguments, database=TestsDatabase.alias, stdout=out)
    except CommandError as error:
        return out.getvalue().splitlines(), str(error)
    return out.getvalue().splitlines(), None


def done(lines, verb):
    return [line.replace("{done}", verb) for line in lines]


COMPOSITE = "django_project.holdings" in settings.INSTALLED_APPS
needs_composite = pytest.mark.skipif(not COMPOSITE, reason="CompositePrimaryKey is Django 5.2's")


def test_command_rewrites_stored_ruts_and_reports_collisions(db, unchecked):
    with rolled_back():
        padded = insert("0123456785", "06K")
        plain = insert("123456785")
        alone = insert("0720410", "6K")
        zero = insert("00")
        before = [stored(pk) for pk in (padded, plain, alone, zero)]
        report = [
            f"taxpayers.Taxpayer.rut: '00' in 1 row (pk {zero}) is not a RUT "
            "(a RUT's number is at least 1, but the number of '00' is 0); left as it is",
            f"taxpayers.Taxpayer.rut: one RUT, 123456785, in 2 spellings: '0123456785' in 1 row (pk {padded}), "
            f"'123456785' in 1 row (pk {plain}); left as they are",
            "taxpayers.Taxpayer.rut: 1 row {done}",
            "taxpayers.Account.taxpayer: 0 rows {done} with taxpayers.Taxpayer.rut",
            f"taxpayers.Taxpayer.spouse: one RUT, 6K, in 2 spellings: '06K' in 1 row (pk {padded}), "
            f"'6K' in 1 row (pk {alone})",
            "taxpayers.Taxpayer.spouse: 1 row {done}",
        ]
        lines, failed = canonical_ruts("taxpayers.Taxpayer", "--dry-run")
        assert (lines, failed) == (done(report, "would be rewritten"), "rows left as they were, as reported above: 2")
        assert [stored(pk) for pk in (padded, plain, alone, zero)] == before
        lines, failed = canonical_ruts("taxpayers.Taxpayer")
        assert (lines, failed) == (done(report, "rewritten"), "rows left as they were, as reported above: 2")
        assert [stored(pk) for pk in (padded, plain, alone, zero)] == [
            ("0123456785", "6K"),
            ("123456785", None),
            ("720410", "6K"),
            ("00", None),
        ]
        db.objects.filter(pk__in=[plain, zero]).delete()
        insert_row("taxpayers_account", holder_id=Person.objects.create(rut="6K").rut, taxpayer_id="0123456785")
        every_column = [
            "taxpayers.Taxpayer.rut: 1 row rewritten",
            "taxpayers.Account.taxpayer: 1 row rewritten with taxpayers.Taxpayer.rut",
            "taxpayers.Taxpayer.spouse: 0 rows rewritten",
            "taxpayers.Registration.owner: 0 rows rewritten",
            "taxpayers.Person.rut: 0 rows rewritten",
            *(
                f"taxpayers.{key}: 0 rows rewritten with taxpayers.Person.rut"
                for key in (
                    "Account.heir",
                    "Account.holder",
                    "Account.manager",
                    "Account_members.person",
                    "Employee.person_ptr",
                    "Person.sponsor",
                )
            ),
            "taxpayers.Vehicle.owner: 0 rows rewritten",
            "ledgers.Ledger.rut: 0 rows rewritten",
            "ledgers.Entry.ledger: 0 rows rewritten with ledgers.Ledger.rut",
            "ledgers.Ledger.spouse: 0 rows rewritten",
            "ledgers.Ledger.former: 0 rows rewritten",
            *(["holdings.Holding.owner: 0 rows rewritten"] if COMPOSITE else []),
        ]
        assert canonical_ruts() == (every_column, None)
        assert stored(padded) == ("123456785", "6K")
        assert Account.objects.get(taxpayer="12.345.678-5").taxpayer_id == "123456785"


PEOPLE = {  # the tables of people and of the rows that point at them: the columns shown, sorting the rows
    "taxpayers_person": "rut, name, sponsor_id",
    "taxpayers_employee": "person_ptr_id",
    "taxpayers_account": "holder_id, heir_id, manager_id",
    "taxpayers_account_members": "person_id",
}


def people_tables():
    return {table: sql(f"SELECT {columns} FROM {table} ORDER BY 1") for table, columns in PEOPLE.items()}


def insert_people():
    """Two people stored the old way, "0123456785" and "06K", the second an employee whom the first
    sponsors, and an account that points at them in every way a model can."""
    insert_row("taxpayers_person", rut="0123456785", name="Ana")
    insert_row("taxpayers_person", rut="06K", name="Juan", sponsor_id="0123456785")
    insert_row("taxpayers_employee", person_ptr_id="06K")
    insert_row("taxpayers_account", holder_id="0123456785", heir_id="06K", manager_id="06K")
    ((account,),) = sql("SELECT id FROM taxpayers_account")
    for person in ("0123456785", "06K"):
        insert_row("taxpayers_account_members", account_id=account, person_id=person)


# The people's rows as the rewriting leaves them.
PEOPLE_REWRITTEN = {
    "taxpayers_person": [("123456785", "Ana", None), ("6K", "Juan", "123456785")],
    "taxpayers_employee": [("6K",)],
    "taxpayers_account": [("123456785", "6K", "6K")],
    "taxpayers_account_members": [("123456785",), ("6K",)],
}


def delete_people():
    """Every row of the people's tables, by the stored values, which the ORM would read as RUTs."""
    for table in reversed(PEOPLE):
        sql(f"DELETE FROM {table}")


@pytest.fixture
def people(db, unchecked):
    """The people of insert_people, in a transaction undone."""
    with rolled_back():
        insert_people()
        yield


def test_command_rewrites_a_rut_key_with_every_key_that_points_at_it(people):
    before = people_tables()
    report = [
        "taxpayers.Person.rut: 2 rows {done}",
        *(
            f"taxpayers.{key}: {rows} {{done}} with taxpayers.Person.rut"
            for key, rows in [
                ("Account.heir", "1 row"),
                ("Account.holder", "1 row"),
                ("Account.manager", "1 row"),
                ("Account_members.person", "2 rows"),
                ("Employee.person_ptr", "1 row"),
                ("Person.sponsor", "1 row"),
            ]
        ),
    ]
    assert canonical_ruts("taxpayers.Person", "--dry-run") == (done(report, "would be rewritten"), None)
    assert people_tables() == before
    assert canonical_ruts("taxpayers.Person") == (done(report, "rewritten"), None)
    assert people_tables() == PEOPLE_REWRITTEN
    # Every lookup by the RUT, however it is typed, reaches the rows again.
    ana, juan = Person.objects.get(rut="012.345.678-5"), Person.objects.get(rut="6-k")
    account = Account.objects.get(holder="12.345.678-5")
    assert (juan.sponsor, account.heir, account.manager, Employee.objects.get(rut="06-K").name) == (
        ana,
        juan,
        Employee.objects.get(pk="6K"),
        "Juan",
    )
    assert set(account.members.all()) == {ana, juan}


def test_command_leaves_a_rut_key_held_in_two_spellings_and_what_points_at_it(people):
    insert_row("taxpayers_person", rut="123456785", name="Ana again")
    lines, failed = canonical_ruts("taxpayers.Person")
    assert lines[:2] == [
        "taxpayers.Person.rut: one RUT, 123456785, in 2 spellings: '0123456785' in 1 row, "
        "'123456785' in 1 row; left as they are",
        "taxpayers.Person.rut: 1 row rewritten",
    ]
    assert failed == "rows left as they were, as reported above: 1"
    assert people_tables() == {
        "taxpayers_person": [
            ("0123456785", "Ana", None),
            ("123456785", "Ana again", None),
            ("6K", "Juan", "0123456785"),
        ],
        "taxpayers_employee": [("6K",)],
        "taxpayers_account": [("0123456785", "6K", "6K")],
        "taxpayers_account_members": [("0123456785",), ("6K",)],
    }


# (model, its RUT column, the other columns of a row and their values, made from the row's number)
KEYS = [
    pytest.param("taxpayers.Taxpayer", "rut", {"name": "", "car": ""}, id="an automatic key"),
    pytest.param("taxpayers.Vehicle", "owner", {"code": "V{}"}, id="a key of text"),
    pytest.param("taxpayers.Person", "rut", {"name": ""}, id="a RUT that is the key"),
    pytest.param(
        "holdings.Holding", "owner", {"car": "BB1234"}, id="a composite key with a RUT", marks=needs_composite
    ),
]


@pytest.mark.parametrize("label, column, others", KEYS)
def test_command_rewrites_and_counts_the_rows_by_their_stored_value_whatever_the_key(unchecked, label, column, others):
    model = django_apps.get_model(label)
    table = model._meta.db_table
    with rolled_back():
        for number, value in enumerate(["0123456785", "06K", "720410"]):
            insert_row(table, **{column: value}, **{name: text.format(number) for name, text in others.items()})
        lines, failed = canonical_ruts(label)
        assert (lines[0], failed) == (f"{label}.{column}: 2 rows rewritten", None)
        assert sql(f"SELECT {column} FROM {table} ORDER BY 1") == [("123456785",), ("6K",), ("720410",)]
        assert model.objects.filter(**{f"{column}__in": ["12.345.678-5", "6-k", "72.041-0"]}).count() == 3


def test_command_reports_each_spelling_with_its_count_and_first_keys_escaped(unchecked):
    with rolled_back():
        codes = ["A\x1b[2J", *(f"V{number}" for number in range(8))]
        for code in codes:
            insert_row("taxpayers_vehicle", code=code, owner="0123456785")
        for code, owner in [
            ("W1", "123456785"),
            ("W2", "123456785"),
            ("X1", "00"),
            ("X2", "00"),
            ("Y\u202e", "12\x1b4-5"),
        ]:
            insert_row("taxpayers_vehicle", code=code, owner=owner)
        lines, failed = canonical_ruts("taxpayers.Vehicle")
        assert lines == [
            "taxpayers.Vehicle.owner: '00' in 2 rows (pk 'X1', 'X2') is not a RUT "
            "(a RUT's number is at least 1, but the number of '00' is 0); left as they are",
            "taxpayers.Vehicle.owner: '12\\x1b4-5' in 1 row (pk 'Y\\u202e') is not a RUT "
            "(the number of a RUT is made of digits, but '12\\x1b45' holds '\\x1b'); left as it is",
            "taxpayers.Vehicle.owner: one RUT, 123456785, in 2 spellings: '0123456785' in 9 rows "
            "(pk 'A\\x1b[2J', 'V0', 'V1', 'V2', 'V3' and 4 more), '123456785' in 2 rows (pk 'W1', 'W2')",
            "taxpayers.Vehicle.owner: 9 rows rewritten",
        ]
        assert failed == "rows left as they were, as reported above: 3"
        assert sql("SELECT owner, COUNT(*) FROM taxpayers_vehicle GROUP BY owner ORDER BY 1") == [
            ("00", 2),
            ("12\x1b4-5", 1),
            ("123456785", 11),
        ]


# (model, the columns of its primary key)
SEVERAL_COLUMNS = [
    pytest.param("taxpayers.Registration", "id", id="a unique constraint"),
    pytest.param("holdings.Holding", "owner, car", id="a composite key", marks=needs_composite),
]


@pytest.mark.parametrize("label, key_columns", SEVERAL_COLUMNS)
def test_command_leaves_only_the_rows_that_a_key_of_several_columns_refuses(unchecked, label, key_columns):
    table = django_apps.get_model(label)._meta.db_table
    with rolled_back():
        rows = [("0123456785", "BB1234"), ("0123456785", "CC1234"), ("123456785", "BB1234"), ("06K", "BB1234")]
        for owner, car in rows:
            insert_row(table, owner=owner, car=car)
        # Each row's key as the report shows it: a number, or the key's values as a tuple.
        keys = [sql(f"SELECT {key_columns} FROM {table} WHERE owner = %s AND car = %s", row)[0] for row in rows]
        refused, spared, plain, _ = (str(key[0]) if len(key) == 1 else repr(tuple(key)) for key in keys)
        lines, failed = canonical_ruts(label)
        assert lines[0] == (
            f"{label}.owner: one RUT, 123456785, in 2 spellings: '0123456785' in 2 rows "
            f"(pk {refused}, {spared}), '123456785' in 1 row (pk {plain})"
        )
        assert re.fullmatch(
            rf"{re.escape(label)}\.owner: '0123456785' in 1 row \(pk {re.escape(refused)}\) "
            r"is refused as 123456785 \((UNIQUE constraint failed|duplicate key value violates "
            r"unique constraint).*\); left as it is",
            lines[1],
        ), lines[1]
        assert lines[2:] == [f"{label}.owner: 2 rows rewritten"]
        assert failed == "rows left as they were, as reported above: 1"
        assert sorted(sql(f"SELECT owner, car FROM {table}")) == [
            ("0123456785", "BB1234"),
            ("123456785", "BB1234"),
            ("123456785", "CC1234"),
            ("6K", "BB1234"),
        ]


@pytest.fixture(params=["a table of the values", "CASE statements"])
def statements(request, monkeypatch):
    """The statements of the rewriting: the values loaded into a temporary table, as on SQLite and
    PostgreSQL, or a CASE of a few hundred values each, as on the other databases."""
    if request.param == "CASE statements":
        monkeypatch.setattr(canonical_ruts_command, "_has_scratch_tables", lambda connection: False)


def test_command_rewrites_many_values_and_leaves_only_the_refused(unchecked, statements):
    """700 RUTs, each held padded ("BB1234") and canonical ("CC1234"): one line each, with the keys of
    its rows, then all rewritten but the one row that would repeat a canonical row ("BB1234")."""
    ruts = [f"{number}{rut.calc_check_digit(str(number))}" for number in range(1_000_000, 1_000_700)]
    rows = [*((f"0{text}", "BB1234") for text in ruts), *((text, "CC1234") for text in ruts), (ruts[500], "BB1234")]
    with rolled_back():
        with connections[TestsDatabase.alias].cursor() as cursor:
            cursor.executemany("INSERT INTO taxpayers_registration (owner, car) VALUES (%s, %s)", rows)
        ids = {(owner, car): pk for pk, owner, car in sql("SELECT id, owner, car FROM taxpayers_registration")}
        lines, failed = canonical_ruts("taxpayers.Registration")
        first, repeated = ruts[0], ruts[500]
        assert len(lines) == 702
        assert lines[0] == (
            f"taxpayers.Registration.owner: one RUT, {first}, in 2 spellings: '0{first}' in 1 row "
            f"(pk {ids[f'0{first}', 'BB1234']}), '{first}' in 1 row (pk {ids[first, 'CC1234']})"
        )
        assert lines[500].endswith(f"'{repeated}' in 2 rows (pk {ids[repeated, 'CC1234']}, {ids[repeated, 'BB1234']})")
        assert lines[700].startswith(
            f"taxpayers.Registration.owner: '0{repeated}' in 1 row "
            f"(pk {ids[f'0{repeated}', 'BB1234']}) is refused as {repeated} ("
        )
        assert lines[701] == "taxpayers.Registration.owner: 699 rows rewritten"
        assert failed == "rows left as they were, as reported above: 1"
        assert sql("SELECT owner FROM taxpayers_registration WHERE owner LIKE '0%%'") == [(f"0{repeated}",)]


def test_command_refuses_a_rut_that_a_key_unknown_to_the_models_holds(unchecked):
    """A foreign key that no model declares still holds the old value: the database refuses the
    rewriting (PostgreSQL as it checks the batch; SQLite at the commit), and nothing is half made."""
    sql(
        "CREATE TABLE outside_ledger (person varchar(10) REFERENCES taxpayers_person (rut) "
        "DEFERRABLE INITIALLY DEFERRED)"
    )
    try:
        insert_row("taxpayers_person", rut="0123456785", name="")
        insert_row("taxpayers_person", rut="06K", name="")
        insert_row("outside_ledger", person="06K")
        lines, failed = canonical_ruts("taxpayers.Person")
        if connections[TestsDatabase.alias].vendor == "sqlite":
            assert lines[0] == "taxpayers.Person.rut: 2 rows rewritten"
            assert failed.startswith("the database refused to commit, so nothing was rewritten: FOREIGN KEY")
            assert sql("SELECT rut FROM taxpayers_person ORDER BY 1") == [("0123456785",), ("06K",)]
        else:
            assert re.fullmatch(
                r"taxpayers\.Person\.rut: '06K' in 1 row is refused as 6K \(.*foreign key.*\); "
                "left as it is",
                lines[0],
            ), lines[0]
            assert lines[1] == "taxpayers.Person.rut: 1 row rewritten"
            assert failed == "rows left as they were, as reported above: 1"
            assert sql("SELECT rut FROM taxpayers_person ORDER BY 1") == [("06K",), ("123456785",)]
    finally:
        sql("DROP TABLE outside_ledger")
        sql("DELETE FROM taxpayers_person")  # by the stored values: the ORM would look for "6K"


def test_command_ends_with_the_message_of_a_database_that_fails_and_writes_nothing(unchecked):
    with rolled_back():
        padded = insert("0123456785")
        read_only, read_write = {
            "sqlite": ("PRAGMA query_only = ON", "PRAGMA query_only = OFF"),
            "postgresql": ("SET TRANSACTION READ ONLY", None),
        }[connections[TestsDatabase.alias].vendor]
        sql(read_only)
        try:
            lines, failed = canonical_ruts("taxpayers.Taxpayer")
        finally:
            if read_write:
                sql(read_write)
        assert failed.startswith("the database failed, so nothing was rewritten: ") and "\n" not in failed
        assert stored(padded) == ("0123456785", None)


@pytest.mark.parametrize(
    "label, message",
    [
        ("nothing", "No installed app with label 'nothing'."),
        ("nothing\x1b[2J", "No installed app with label 'nothing\\x1b[2J'."),
        ("taxpayers.Nothing\u202e", "App 'taxpayers' doesn't have a 'Nothing\\u202e' model."),
    ],
)
def test_command_refuses_a_label_that_names_no_app(request, label, message):
    skip_under_leak_check(request, "Django's commands fill caches of their own as they run")
    with pytest.raises(CommandError) as info:
        call_command("tallador_canonical_ruts", label)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "arguments, kwargs",
    [
        ({}, {}),
        ({"unique": True}, {"unique": True}),
        ({"max_length": 12, "null": True}, {"max_length": 12, "null": True}),
        ({"max_length": 10}, {}),
    ],
)
def test_deconstruct_gives_the_arguments_for_migrations(arguments, kwargs):
    field = RutField(**arguments)
    name, path, args, got = field.deconstruct()
    assert (path, args, got) == ("tallador.django.RutField", [], kwargs)
    rebuilt = RutField(*args, **got)
    assert rebuilt.max_length == field.max_length and rebuilt.null == field.null
    assert PlateField(max_length=6).deconstruct()[1:] == ("tallador.django.PlateField", [], {})


def test_migration_writer_serialises_the_field_by_its_path():
    text, imports = MigrationWriter.serialize(RutField(unique=True))
    assert text == "tallador.django.RutField(unique=True)"
    assert imports == {"import tallador.django"}
    assert MigrationWriter.serialize(validate_rut) == ("tallador.django.validate_rut", {"import tallador.django"})


# The column: whatever writes it, its check admits the canonical form and the field's empty value alone.


@pytest.fixture
def ledgers(db):
    """The ledgers' tables empty, on the test's database; emptied by their stored values, which the
    ORM's lookups would read as RUTs."""
    sql("DELETE FROM ledgers_entry")
    sql("DELETE FROM ledgers_ledger")
    yield Ledger
    sql("DELETE FROM ledgers_entry")
    sql("DELETE FROM ledgers_ledger")


LEDGER = {"rut": "6K", "spouse": None, "former": ""}  # a row that every column takes

# (column of ledgers_ledger, a value written there by SQL, whether the column takes it): rut takes no
# empty value, spouse None (null=True), former "" (blank=True).  The check character is the field's to
# verify, so a number with the wrong one ("123456784") has the layout the column takes.
COLUMN_VALUES = [
    *(("rut", value, True) for value in ["123456785", "6K", "19", "1234567890", "123456784"]),
    *(
        ("rut", value, False)
        for value in [
            "17407402k",
            "0123456785",
            "06K",
            "72.041-0",
            "72041-0",
            "CL720410",
            "K",
            "5",
            "K5",
            "1K5",
            " 123456785",
            "123456785 ",
            "6K\n",
            "\uff1123456785",
            "",
            None,
        ]
    ),
    ("spouse", None, True),
    ("spouse", "9334748K", True),
    ("spouse", "", False),
    ("spouse", "9334748k", False),
    ("former", "", True),
    ("former", "720410", True),
    ("former", None, False),
    ("former", "0720410", False),
]


@pytest.mark.parametrize("statement", ["INSERT", "UPDATE"])
@pytest.mark.parametrize("column, value, taken", COLUMN_VALUES)
def test_the_column_takes_the_canonical_form_and_the_empty_value_alone(ledgers, statement, column, value, taken):
    with rolled_back():
        if statement == "INSERT":

            def write():
                insert_row("ledgers_ledger", **{**LEDGER, column: value})
        else:
            insert_row("ledgers_ledger", **LEDGER)

            def write():
                sql(f"UPDATE ledgers_ledger SET {column} = %s", [value])

        if not taken:
            with refused():
                write()
            return
        write()
        assert sql(f"SELECT {column} FROM ledgers_ledger") == [(value,)]


def test_a_value_longer_than_the_column_never_reaches_it(ledgers):
    with pytest.raises(ValidationError) as info:
        Ledger.objects.create(rut="1.234.567.890-1")
    assert [error.code for error in info.value.error_list] == [INVALID_RUT]
    # PostgreSQL refuses it by the column's length, SQLite, which keeps none, by the check.
    with pytest.raises(DatabaseError), transaction.atomic(using=TestsDatabase.alias):
        insert_row("ledgers_ledger", **{**LEDGER, "rut": "12345678901"})
    assert sql("SELECT COUNT(*) FROM ledgers_ledger") == [(0,)]


# Updates whose expressions the field cannot read, as a Django user writes them: each would store a
# form that is not canonical.
EXPRESSIONS = [
    pytest.param(lambda: Lower("rut"), id="Lower"),
    pytest.param(lambda: Concat(Value("0"), "rut"), id="Concat"),
    pytest.param(lambda: Replace("rut", Value("K"), Value("-K")), id="Replace"),
    pytest.param(lambda: Value("9.334.748K"), id="a Value"),
    pytest.param(lambda: Value(""), id="an empty Value"),
]


@pytest.mark.parametrize("expression", EXPRESSIONS)
def test_an_update_by_an_expression_that_would_store_another_form_is_refused(db, expression):
    with rolled_back():
        taxpayer = db.objects.create(rut="17.407.402-k", spouse="6-k")
        with refused():
            db.objects.filter(pk=taxpayer.pk).update(rut=expression())
        with refused():
            db.objects.filter(pk=taxpayer.pk).update(spouse=expression())
        assert stored(taxpayer.pk) == ("17407402K", "6K")
        db.objects.filter(pk=taxpayer.pk).update(rut=Upper("rut"))  # the canonical form, which it takes
        assert stored(taxpayer.pk) == ("17407402K", "6K")


# The empty value: None where the field is null, "" where it is blank, refused where it is neither.


def test_an_empty_rut_is_none_where_the_field_is_null_and_two_never_collide(ledgers):
    with rolled_back():
        first = Ledger.objects.create(rut="6-k", spouse="")
        second = Ledger.objects.create(rut="19", spouse="")  # unique, and no IntegrityError
        assert (first.spouse, second.spouse) == (None, None)
        assert sql("SELECT spouse FROM ledgers_ledger") == [(None,), (None,)]
        assert set(Ledger.objects.filter(spouse="")) == {first, second} == set(Ledger.objects.filter(spouse=None))
        Ledger.objects.filter(pk=first.pk).update(spouse="9.334.748-k")
        Ledger.objects.filter(pk=first.pk).update(spouse="")
        assert sql("SELECT spouse FROM ledgers_ledger WHERE id = %s", [first.pk]) == [(None,)]
        first.spouse = ""  # the attribute, as saving would make it: so full_clean finds no other
        assert first.spouse is None and Ledger(spouse="").spouse is None
        first.full_clean()


def test_an_empty_rut_is_kept_where_the_field_is_blank_and_refused_where_it_is_neither(ledgers):
    with rolled_back():
        kept = Ledger.objects.create(rut="6-k", former="")
        assert sql("SELECT former FROM ledgers_ledger") == [("",)]
        assert Ledger.objects.get(former="") == kept
        attempts = {
            "create": lambda: Ledger.objects.create(rut=""),
            "create without a RUT": lambda: Ledger.objects.create(former="19"),
            "update": lambda: Ledger.objects.filter(pk=kept.pk).update(rut=""),
            "bulk_create": lambda: Ledger.objects.bulk_create([Ledger(rut="")]),
            "save": lambda: Ledger(rut="", spouse="19").save(),
        }
        for name, attempt in attempts.items():
            with pytest.raises(ValidationError) as info, transaction.atomic(using=TestsDatabase.alias):
                attempt()
            assert [(error.code, error.message) for error in info.value.error_list] == [
                ("blank", "This field cannot be blank.")
            ], name
        assert sql("SELECT rut, spouse, former FROM ledgers_ledger") == [("6K", None, "")]
        with pytest.raises(ValidationError) as info:
            Ledger(rut="").full_clean()
        with translation.override("es-cl"):
            assert info.value.message_dict["rut"] == ["Este campo no puede estar vacío."]


def test_command_makes_an_empty_rut_null_where_the_field_is_null_and_reports_it_where_it_takes_none(ledgers, unchecked):
    with rolled_back():
        for number, (rut_text, spouse, former) in enumerate(
            [("6K", "", ""), ("19", None, "0720410"), ("", "06K", "")], start=1
        ):
            insert_row("ledgers_ledger", id=number, rut=rut_text, spouse=spouse, former=former)
        lines, failed = canonical_ruts("ledgers.Ledger")
        assert lines == [
            "ledgers.Ledger.rut: '' in 1 row (pk 3) is empty, which the field takes only with blank=True or "
            "null=True; left as it is",
            "ledgers.Ledger.rut: 0 rows rewritten",
            "ledgers.Entry.ledger: 0 rows rewritten with ledgers.Ledger.rut",
            "ledgers.Ledger.spouse: 2 rows rewritten",
            "ledgers.Ledger.former: 1 row rewritten",
        ]
        assert failed == "rows left as they were, as reported above: 1"
        assert sql("SELECT rut, spouse, former FROM ledgers_ledger ORDER BY id") == [
            ("6K", None, ""),
            ("19", None, "720410"),
            ("", "6K", ""),
        ]


# rut__number: the number of a RUT, to order by.

BY_NUMBER = ["720410", "9334748K", "123456785", "17407402K"]  # as texts, 123456785 < 17407402K < 720410 < ...


def test_rut_number_orders_by_number_in_queries_and_in_meta_ordering(ledgers):
    with rolled_back():
        for text in ["17.407.402-k", "72.041-0", "12.345.678-5", "9334748-k"]:
            Ledger.objects.create(rut=text)
        assert [ledger.rut for ledger in Ledger.objects.order_by("rut")] == sorted(BY_NUMBER)
        assert [ledger.rut for ledger in Ledger.objects.order_by("rut__number")] == BY_NUMBER
        assert [ledger.rut for ledger in Ledger.objects.all()] == BY_NUMBER  # Meta.ordering
        assert list(Ledger.objects.order_by("-rut__number").values_list("rut__number", flat=True)) == [
            17407402,
            12345678,
            9334748,
            72041,
        ]
        assert Ledger.objects.filter(rut__number__lt=10_000_000).count() == 2


def test_rut_number_of_an_empty_value_is_null_and_sorts_where_the_database_puts_null(ledgers):
    with rolled_back():
        for rut_text, spouse, former in [("6K", "19", ""), ("19", None, "6-k"), ("720410", "", "720410")]:
            Ledger.objects.create(rut=rut_text, spouse=spouse, former=former)
        assert list(Ledger.objects.values_list("spouse__number", "former__number")) == [
            (None, 6),
            (1, None),
            (None, 72041),
        ]
        # NULL, and so an empty value, is first in an ascending order on SQLite, last on PostgreSQL.
        nulls = [None, None]
        by_spouse = [ledger.spouse for ledger in Ledger.objects.order_by("spouse__number", "rut__number")]
        by_former = [ledger.former for ledger in Ledger.objects.order_by("former__number")]
        if connections[TestsDatabase.alias].vendor == "sqlite":
            assert (by_spouse, by_former) == ([*nulls, "19"], ["", "6K", "720410"])
        else:
            assert (by_spouse, by_former) == (["19", *nulls], ["6K", "720410", ""])
        # Where one wants them, on every database:
        assert [
            ledger.spouse for ledger in Ledger.objects.order_by(F("spouse__number").asc(nulls_last=True), "rut__number")
        ] == ["19", *nulls]
        assert [ledger.former for ledger in Ledger.objects.order_by(F("former__number").desc(nulls_last=True))] == [
            "720410",
            "6K",
            "",
        ]


def test_rut_number_of_a_stored_text_that_is_not_canonical_is_null(ledgers, unchecked):
    with rolled_back():
        for number, rut_text in enumerate(["72.041-0", "0123456785", "6k", "6K"], start=1):
            insert_row("ledgers_ledger", id=number, rut=rut_text, former="")
        assert list(Ledger.objects.order_by("id").values_list("rut__number", flat=True)) == [None, None, None, 6]


# The admin's list and the template filters: RUTs dotted, plates hyphenated; the attribute stays canonical.


@pytest.fixture
def admin_client(db, test_environment):
    client = Client()
    client.force_login(User.objects.get_or_create(username="admin", is_staff=True, is_superuser=True)[0])
    return client


def changelist(client, page, **query):
    """The rows of an admin's list, each the texts of its cells but the checkbox's, and the page's list."""
    response = client.get(f"/admin/{page}/", query)
    assert response.status_code == 200
    cl = response.context["cl"]
    return [[strip_tags(cell).strip() for cell in row][1:] for row in results(cl)], cl


TAXPAYERS = [
    ("12.345.678-5", "Ana", "6-k", "bb-1234"),
    ("9.334.748-k", "Juan", None, "bcd12"),
    ("72.041-0", "Eva", "", ""),
    ("17.407.402-k", "Luis", None, "BBCD12"),
]


def test_admin_list_shows_ruts_dotted_and_plates_hyphenated_and_sorts_a_rut_by_number(db, admin_client):
    with rolled_back():
        for rut_text, name, spouse, car in TAXPAYERS:
            db.objects.create(rut=rut_text, name=name, spouse=spouse, car=car)
        rows, cl = changelist(admin_client, "taxpayers/taxpayer", o="1")
        assert rows == [
            ["72.041-0", "Eva", "-", "-"],
            ["9.334.748-K", "Juan", "-", "BCD-012"],
            ["12.345.678-5", "Ana", "6-K", "BB-1234"],
            ["17.407.402-K", "Luis", "-", "BBCD-12"],
        ]
        assert [taxpayer.rut for taxpayer in cl.result_list] == BY_NUMBER  # the attribute, canonical
        rows, _ = changelist(admin_client, "taxpayers/taxpayer", o="-1")
        assert [row[0] for row in rows] == ["17.407.402-K", "12.345.678-5", "9.334.748-K", "72.041-0"]
        rows, _ = changelist(admin_client, "taxpayers/taxpayer", o="4")  # a plate's column sorts as the plates
        assert [row[3] for row in rows] == ["-", "BB-1234", "BBCD-12", "BCD-012"]
        response = admin_client.get("/admin/taxpayers/taxpayer/")
        assert re.search(r'<th[^>]*class="[^"]*column-rut[^"]*"', response.content.decode()), "the header's class"


def test_admin_list_keeps_the_links_and_the_inputs_that_name_the_fields(db, admin_client):
    with rolled_back():
        for owner, car in [("17.407.402-k", "BB-1234"), ("720410", "bcd12")]:
            Registration.objects.create(owner=owner, car=car)
        rows, cl = changelist(admin_client, "taxpayers/registration")
        assert [row[1:] for row in rows] == [["72.041-0", ""], ["17.407.402-K", ""]]  # ordering by owner__number
        html = "".join(str(cell) for row in results(cl) for cell in row)
        assert re.search(r'<th class="field-owner"><a href="[^"]+">72.041-0</a></th>', html), html
        assert 'name="form-0-car" value="BCD012"' in html  # list_editable: the field's own input


def test_admin_list_shows_a_stored_value_that_is_not_a_rut_as_it_is(db, admin_client, unchecked):
    with rolled_back():
        insert("0123456785")
        insert("12\x1b4-5<b>")
        rows, _ = changelist(admin_client, "taxpayers/taxpayer", o="1")
        assert {row[0] for row in rows} == {"12.345.678-5", "12\x1b4-5&lt;b&gt;"}  # escaped as any value


# (filter, value, what the template shows): a value that is not one is shown as it is, and escaped.
FILTERED = [
    ("rut", "123456785", "12.345.678-5"),
    ("rut", "0123456785", "12.345.678-5"),
    ("rut", "6k", "6-K"),
    ("rut", "12.345.678-4", "12.345.678-4"),
    ("rut", "<b>6K</b>", "&lt;b&gt;6K&lt;/b&gt;"),
    ("rut", "", ""),
    ("rut", None, "None"),
    ("rut", 123456785, "123456785"),
    ("plate", "BB1234", "BB-1234"),
    ("plate", "bcd 12", "BCD-012"),
    ("plate", "BBCD12", "BBCD-12"),
    ("plate", "AB-123", "AB-123"),
    ("plate", "<i>", "&lt;i&gt;"),
    ("plate", None, "None"),
]


@pytest.mark.parametrize("name, value, shown", FILTERED)
def test_template_filters_show_a_rut_dotted_and_a_plate_hyphenated(name, value, shown):
    template = Template(f"{{% load tallador %}}{{{{ value|{name} }}}}")
    assert template.render(Context({"value": value})) == shown


# The migration operation CanonicalRuts, through the ledgers' history: their RUTs were CharFields,
# holding what people typed (0001), became RutFields (0002), and got their checks again (0003), as a
# project whose RutFields predate the checks gets them.


@pytest.fixture
def history(ledgers):
    """migrate(target) migrates the ledgers on the test's database; they end empty and migrated."""
    alias = TestsDatabase.alias

    def migrate(target):
        call_command("migrate", "ledgers", target, database=alias, verbosity=0)

    yield migrate
    sql("DELETE FROM ledgers_entry")
    sql("DELETE FROM ledgers_ledger")
    migrate("0003")


def lengths(table):
    """The length of each column of text of ``table``, as PostgreSQL keeps them (SQLite keeps none)."""
    return dict(
        sql(
            "SELECT column_name, character_maximum_length FROM information_schema.columns "
            "WHERE table_name = %s AND character_maximum_length IS NOT NULL",
            [table],
        )
    )


def takes(value, column="rut"):
    """Whether the ledgers' column takes ``value`` written by SQL, as a check decides."""
    try:
        with transaction.atomic(using=TestsDatabase.alias):
            # Values that the other columns take before and after: none is empty where that changes.
            insert_row("ledgers_ledger", **{"rut": "27", "spouse": "17407402K", "former": "", column: value})
            transaction.set_rollback(True, using=TestsDatabase.alias)
    except IntegrityError:
        return False
    return True


def applied():
    return {
        name
        for app, name in MigrationRecorder(connections[TestsDatabase.alias]).applied_migrations()
        if app == "ledgers"
    }


def test_canonical_ruts_makes_a_char_field_of_written_ruts_a_rut_field_and_back(history):
    history("0001")
    assert takes("12.345.678-5") and takes("")
    for number, (rut_text, spouse, former) in enumerate(
        [("12.345.678-5", "", "17.407.402-k"), ("CL 9.334.748-k", "6-k", ""), (" 0720410 ", "", "")], start=1
    ):
        insert_row("ledgers_ledger", id=number, rut=rut_text, spouse=spouse, former=former)
    for ledger in ["12.345.678-5", "12.345.678-5", " 0720410 "]:
        insert_row("ledgers_entry", ledger_id=ledger)
    history("0002")
    assert sql("SELECT rut, spouse, former FROM ledgers_ledger ORDER BY id") == [
        ("123456785", None, "17407402K"),
        ("9334748K", "6K", ""),
        ("720410", None, ""),
    ]
    assert sql("SELECT ledger_id FROM ledgers_entry ORDER BY id") == [("123456785",), ("123456785",), ("720410",)]
    assert [entry.ledger.rut for entry in Ledger.objects.get(rut="12.345.678-5").entries.all()] == ["123456785"] * 2
    on_postgresql = connections[TestsDatabase.alias].vendor == "postgresql"
    if on_postgresql:
        assert (lengths("ledgers_ledger"), lengths("ledgers_entry")) == (
            {"rut": 10, "spouse": 10, "former": 10},
            {"ledger_id": 10},
        )
    assert not takes("0123456785") and not takes("") and takes("", "former") and not takes("", "spouse")
    # Backwards: the checks go, and the lengths come back; the values stay canonical.
    # (A column that takes no NULL again needs the rows to hold none, as AlterField's would.)
    Ledger.objects.filter(id=1).update(spouse="19")
    Ledger.objects.filter(id=3).update(spouse="9.334.748-k")
    history("0001")
    assert "0002_ruts" not in applied()
    assert takes("0123456785") and takes("")
    if on_postgresql:
        assert (lengths("ledgers_ledger"), lengths("ledgers_entry")) == (
            {"rut": 20, "spouse": 20, "former": 20},
            {"ledger_id": 20},
        )
    assert sql("SELECT rut, spouse, former FROM ledgers_ledger ORDER BY id") == [
        ("123456785", "19", "17407402K"),
        ("9334748K", "6K", ""),
        ("720410", "9334748K", ""),
    ]


def test_canonical_ruts_stops_on_the_rows_it_cannot_take_and_leaves_the_table_as_it_was(history):
    history("0001")
    for number, rut_text in enumerate(["12.345.678-5", "12345678-5", "", "12.345.678-4", "6-k"], start=1):
        insert_row("ledgers_ledger", id=number, rut=rut_text, spouse="", former="")
    insert_row("ledgers_entry", ledger_id="6-k")
    before = sql("SELECT id, rut, spouse, former FROM ledgers_ledger ORDER BY id")
    with pytest.raises(RowsInTheWay) as info:
        history("0002")
    assert str(info.value).splitlines() == [
        "ledgers.Ledger.rut cannot take its canonical form and its check, so the migration is rolled back:",
        "  ledgers.Ledger.rut: '' in 1 row (pk 3) is empty, which the field takes only with blank=True or "
        "null=True; left as it is",
        "  ledgers.Ledger.rut: '12.345.678-4' in 1 row (pk 4) is not a RUT (the check character of 12345678 is "
        "'5', not '4'); left as it is",
        "  ledgers.Ledger.rut: one RUT, 123456785, in 2 spellings: '12.345.678-5' in 1 row (pk 1), '12345678-5' in "
        "1 row (pk 2); left as they are",
        "Correct or merge them (`manage.py tallador_canonical_ruts ledgers.Ledger --dry-run` reports them again), "
        "then migrate again.",
    ]
    assert isinstance(info.value, CommandError)  # manage.py migrate ends with its message, not a traceback
    assert sql("SELECT id, rut, spouse, former FROM ledgers_ledger ORDER BY id") == before
    assert sql("SELECT ledger_id FROM ledgers_entry") == [("6-k",)]
    assert applied() == {"0001_initial"} and takes("0-0")  # no check yet
    sql("DELETE FROM ledgers_ledger WHERE id IN (2, 3, 4)")
    history("0002")
    assert sql("SELECT rut FROM ledgers_ledger ORDER BY id") == [("123456785",), ("6K",)]
    assert sql("SELECT ledger_id FROM ledgers_entry") == [("6K",)]


def test_canonical_ruts_gives_rut_fields_made_before_the_checks_their_checks(history, unchecked):
    history("0002")  # and the columns without their checks, as an older version made them
    assert applied() == {"0001_initial", "0002_ruts"} and takes("0123456785")
    for number, (rut_text, spouse, former) in enumerate(
        [("0123456785", "", ""), ("06K", "0720410", "06K"), ("19", None, "")], start=1
    ):
        insert_row("ledgers_ledger", id=number, rut=rut_text, spouse=spouse, former=former)
    insert_row("ledgers_entry", ledger_id="06K")
    if connections[TestsDatabase.alias].vendor == "sqlite":
        # Checked again, as in a database whose tables have none: SQLite then copies the rows of the
        # other columns, which their own operations rewrite later, into a table that has them.
        sql("PRAGMA ignore_check_constraints = OFF")
    history("0003")
    assert sql("SELECT rut, spouse, former FROM ledgers_ledger ORDER BY id") == [
        ("123456785", None, ""),
        ("6K", "720410", "6K"),
        ("19", None, ""),
    ]
    assert sql("SELECT ledger_id FROM ledgers_entry") == [("6K",)]
    assert not takes("0123456785") and not takes("", "spouse") and takes("", "former")
    history("0002")  # reversed, the operation leaves the checks, which the RutFields before have too
    assert not takes("0123456785") and sql("SELECT rut FROM ledgers_ledger WHERE id = 1") == [("123456785",)]
    if connections[TestsDatabase.alias].vendor == "postgresql":  # and applied again, each check is one
        history("0003")
        assert [len(names) for field, names in rut_checks(TestsDatabase.alias) if field.model is Ledger] == [1] * 3


def test_canonical_ruts_rewrites_a_rut_key_with_the_keys_that_point_at_it(db, unchecked):
    """The operation alone, as a migration of the taxpayers would run it, on the people's key."""
    connection = connections[TestsDatabase.alias]
    insert_people()
    try:
        if connection.vendor == "sqlite":
            sql("PRAGMA ignore_check_constraints = OFF")
        state = MigrationLoader(connection).project_state()
        with connection.schema_editor() as editor:
            CanonicalRuts("person", "rut").database_forwards("taxpayers", editor, state, state)
        assert people_tables() == PEOPLE_REWRITTEN
        with refused():
            insert_row("taxpayers_person", rut="06K", name="")
        assert Account.objects.get(holder="12.345.678-5").members.count() == 2
    finally:
        delete_people()


@pytest.mark.parametrize(
    "operation, text",
    [
        (
            CanonicalRuts("ledger", "rut"),
            "tallador.django_migrations.CanonicalRuts(\n    model_name='ledger',\n    name='rut',\n)",
        ),
        (
            CanonicalRuts("ledger", "rut", RutField(unique=True)),
            "tallador.django_migrations.CanonicalRuts(\n    model_name='ledger',\n    name='rut',\n"
            "    field=tallador.django.RutField(unique=True),\n)",
        ),
    ],
)
def test_canonical_ruts_is_written_into_a_migration_by_its_path(operation, text):
    written, imports = MigrationWriter.serialize(operation)
    assert (written, "import tallador.django_migrations" in imports) == (text, True)
    assert operation.describe() == "Rewrite the RUTs of ledger.rut in their canonical form and check the column"
    assert operation.migration_name_fragment == "canonical_ledger_rut"


def test_sqlmigrate_says_that_canonical_ruts_is_no_sql_and_runs_none_of_it(unchecked, ledgers):
    insert_row("ledgers_ledger", **{**LEDGER, "rut": "06K"})
    out = io.StringIO()
    call_command("sqlmigrate", "ledgers", "0003", database=TestsDatabase.alias, stdout=out)
    assert out.getvalue().count("CANNOT BE WRITTEN AS SQL") == 3, out.getvalue()
    assert sql("SELECT rut FROM ledgers_ledger") == [("06K",)]


def test_canonical_ruts_alters_a_column_to_a_rut_field_alone():
    with pytest.raises(TypeError, match="to a RutField, not to a CharField"):
        CanonicalRuts("ledger", "rut", models.CharField(max_length=10))


# Django REST framework: tallador.rest_framework's fields, which a plain ModelSerializer builds for
# tallador's model fields, through DRF's APIClient in the project's API (django_project/taxpayers/api.py).


@pytest.fixture
def api(db, test_environment):
    """DRF's test client of the project's API, on the test's database."""
    third_party("rest_framework")
    from rest_framework.test import APIClient

    return APIClient()


def post(api, path, data, **headers):
    """The status and the body of a POST of ``data`` as JSON: a server error raises in the client."""
    response = api.post(f"/api/{path}/", data, format="json", headers=headers)
    return response.status_code, response.json()


def form_errors(value, field_class=RutFormField):
    """The messages of tallador.django's form field for ``value``, in the active language."""
    with pytest.raises(ValidationError) as info:
        field_class().clean(value)
    return info.value.messages


def validator_errors(value):
    """The messages of validate_rut for ``value``, which is not a text, in the active language."""
    with pytest.raises(ValidationError) as info:
        validate_rut(value)
    return info.value.messages


@pytest.mark.parametrize("text", [*WRITTEN, *(spelling for spelling, _ in PADDED), "17.407.402-k", "CL 9.334.748-k"])
def test_api_takes_every_written_form_and_holds_the_canonical_one(api, text):
    with rolled_back():
        status, body = post(api, "taxpayers", {"rut": text, "spouse": text, "car": "bb 1234"})
        assert status == 201, body
        canonical = rut.canonical(text)
        assert (body["rut"], body["spouse"], body["car"]) == (canonical, canonical, "BB1234")
        assert stored(body["id"]) == (canonical, canonical)
        Taxpayer.objects.all().delete()
        status, body = post(api, "dotted-taxpayers", {"rut": text})
        assert (status, body["rut"]) == (201, rut.format(canonical)), body
        assert Taxpayer.objects.get(pk=body["id"]).rut == canonical


# (a value of the RUT that the API refuses, and what it is): each answered as the form field answers.
API_REFUSED = [
    ("12.345.678-4", "a wrong check character"),
    ("12345678-k", "a wrong K"),
    ("12A4-5", "a letter"),
    ("1.000.000.000-0", "longer than the column"),
    ("5", "too short"),
    ("-.-", "separators alone"),
    ("0-0", "the number 0"),
    ("000-0", "zeros alone"),
    ("12\x1b4-5", "a control character"),
    ("12\u202e345678-5", "a format character"),
]
# (a JSON value that is not a text): each refused with validate_rut's message.
API_NOT_TEXTS = [123456785, 12.5, True, ["6-k"], {"rut": "6-k"}]


@pytest.mark.parametrize("text, kind", API_REFUSED)
def test_api_refuses_a_text_that_is_not_a_rut_with_the_form_field_message(api, text, kind):
    with rolled_back():
        for language, headers in [("en", {}), ("es-cl", {"Accept-Language": "es-cl"})]:
            status, body = post(api, "taxpayers", {"rut": text, "spouse": text}, **headers)
            with translation.override(language):
                assert (status, body) == (400, {"rut": form_errors(text), "spouse": form_errors(text)}), kind
        assert Taxpayer.objects.count() == 0


@pytest.mark.parametrize("value", API_NOT_TEXTS, ids=lambda value: type(value).__name__)
def test_api_refuses_a_value_that_is_not_a_text(api, value):
    with rolled_back():
        status, body = post(api, "taxpayers", {"rut": value, "car": value})
        assert (status, body["rut"]) == (400, validator_errors(value))
        assert body["car"][0].startswith(f"“{value}” is not a valid vehicle plate: a text is expected, not ")


# (field, the value posted, the status, the value answered or the message): DRF's own answers.
API_EMPTY = [
    ("rut", None, 400, "This field may not be null."),
    ("rut", "", 400, "This field may not be blank."),
    ("rut", "  ", 400, "This field may not be blank."),
    ("spouse", None, 201, None),
    ("spouse", "", 201, None),
    ("spouse", " \t", 201, None),
    ("car", "", 201, ""),
    ("car", None, 400, "This field may not be null."),
]


@pytest.mark.parametrize("field, value, status, answer", API_EMPTY)
def test_api_answers_an_empty_value_as_the_model_field_takes_it(api, field, value, status, answer):
    with rolled_back():
        got, body = post(api, "taxpayers", {"rut": "6-k", field: value})
        assert got == status, body
        if status == 201:
            assert body[field] == answer
            (row,) = sql(f"SELECT {field} FROM taxpayers_taxpayer")
            assert row == (answer,)
        else:
            assert body == {field: [answer]}
        assert post(api, "taxpayers", {})[1] == {"rut": ["This field is required."]}


def test_api_refuses_a_plate_that_is_not_one_with_the_form_field_message(api):
    with rolled_back():
        for text in ["AB-123", "AAAA12", "BB\x1b[2J1234"]:
            status, body = post(api, "taxpayers", {"rut": "6-k", "car": text}, **{"Accept-Language": "es-cl"})
            with translation.override("es-cl"):
                assert (status, body) == (400, {"car": form_errors(text, PlateFormField)})
            assert body["car"][0].isprintable()  # the text escaped, as in every message


@pytest.mark.parametrize("first, again", [("12.345.678-5", "0123456785"), ("6-k", "CL 06K")])
def test_api_refuses_a_second_spelling_of_a_unique_rut_as_its_duplicate(api, first, again):
    with rolled_back():
        assert post(api, "taxpayers", {"rut": first})[0] == 201
        assert post(api, "taxpayers", {"rut": again}) == (400, {"rut": ["taxpayer with this rut already exists."]})
        assert Taxpayer.objects.count() == 1


def test_api_updates_with_any_written_form_and_leaves_the_row_on_a_refusal(api):
    with rolled_back():
        _, body = post(api, "taxpayers", {"rut": "6-k", "car": "bcd12"})
        path = f"/api/taxpayers/{body['id']}/"
        response = api.patch(path, {"rut": "CL 9.334.748-k", "spouse": "06-K"}, format="json")
        assert (response.status_code, response.json()["rut"], response.json()["spouse"]) == (200, "9334748K", "6K")
        response = api.put(path, {"rut": "17.407.402-k", "car": "BB·1234"}, format="multipart")
        assert (response.status_code, response.json()["car"]) == (200, "BB1234")
        response = api.patch(path, {"rut": "17.407.402-4"}, format="json")
        assert (response.status_code, response.json()) == (400, {"rut": form_errors("17.407.402-4")})
        assert stored(body["id"]) == ("17407402K", "6K")
        assert api.get(path).json()["rut"] == "17407402K"
        assert api.get(f"/api/dotted-taxpayers/{body['id']}/").json()["rut"] == "17.407.402-K"


def test_api_finds_a_person_by_a_rut_key_in_any_written_form(api):
    with rolled_back():
        assert post(api, "people", {"rut": "6-k", "name": "Juan"}) == (
            201,
            {"rut": "6K", "name": "Juan", "sponsor": None},
        )
        assert post(api, "people", {"rut": "012.345.678-5", "name": "Ana", "sponsor": "6-K"})[1]["sponsor"] == "6K"
        assert post(api, "people", {"rut": "06K"}) == (400, {"rut": ["person with this rut already exists."]})
        status, body = post(api, "people", {"rut": "19", "sponsor": "12.345.678-4"})
        assert (status, list(body)) == (400, ["sponsor"])
        assert [person["rut"] for person in api.get("/api/people/").json()] == ["6K", "123456785"]
        assert api.get("/api/people/12.345.678-5/").json()["name"] == "Ana"


def test_a_model_serializer_builds_tallador_fields_without_the_stored_length():
    third_party("rest_framework")
    from rest_framework.serializers import ModelSerializer

    from django_project.taxpayers.api import TaxpayerSerializer
    from tallador import django as tallador_django, rest_framework as tallador_rest_framework

    fields = TaxpayerSerializer().fields
    assert type(fields["rut"]) is tallador_rest_framework.RutField and not fields["rut"].dotted
    assert (fields["rut"].max_length, fields["rut"].required, fields["rut"].allow_null) == (None, True, False)
    assert (fields["spouse"].allow_null, fields["spouse"].allow_blank, fields["spouse"].required) == (True, True, False)
    assert type(fields["car"]) is tallador_rest_framework.PlateField and fields["car"].allow_blank
    assert ModelSerializer.serializer_field_mapping[tallador_django.RutField] is tallador_rest_framework.RutField
    assert ModelSerializer.serializer_field_mapping[tallador_django.PlateField] is tallador_rest_framework.PlateField


# (field's arguments, data, the value validated or the codes of the errors): the fields alone, as a
# plain Serializer has them.
FIELD_CASES = [
    ({}, "012.345.678-5", "123456785"),
    ({"dotted": True}, "12345678-5", "123456785"),
    ({}, "12.345.678-4", ["invalid_rut"]),
    ({}, 123456785, ["invalid_rut"]),
    ({}, None, ["null"]),
    ({}, "", ["blank"]),
    ({"allow_null": True, "allow_blank": True}, "", None),
    ({"allow_blank": True}, "", ""),
    ({"max_length": 10}, "1.234.567-4", "12345674"),
    ({"max_length": 8}, "12.345.678-5", ["max_length"]),  # a model field of 8, the length of the stored form
    ({"max_length": 8}, "1.234.567-4", "12345674"),
    ({"error_messages": {"invalid_rut": "Not a RUT: %(value)s, %(reason)s"}}, "5", ["invalid_rut"]),
]


@pytest.mark.parametrize("arguments, data, expected", FIELD_CASES)
def test_rut_field_validates_to_the_canonical_form_or_fails_with_codes(arguments, data, expected):
    third_party("rest_framework")
    from rest_framework.exceptions import ValidationError as RestValidationError

    from tallador.rest_framework import RutField as RestRutField

    field = RestRutField(**arguments)
    if not isinstance(expected, list):
        assert field.run_validation(data) == expected
        return
    with pytest.raises(RestValidationError) as info:
        field.run_validation(data)
    assert [detail.code for detail in info.value.detail] == expected
    if "error_messages" in arguments:
        assert info.value.detail == [f"Not a RUT: 5, {reason('5')}"]


def test_rut_field_checks_an_empty_text_that_it_keeps_by_its_validators():
    """As a unique column's validator must see a second empty value, where DRF's CharField skips them."""
    third_party("rest_framework")
    from rest_framework.exceptions import ValidationError as RestValidationError

    from tallador.rest_framework import RutField as RestRutField

    def taken(value):
        raise RestValidationError("taken", code="unique")

    with pytest.raises(RestValidationError) as info:
        RestRutField(allow_blank=True, validators=[taken]).run_validation("")
    assert [detail.code for detail in info.value.detail] == ["unique"]
    assert RestRutField(allow_blank=True, allow_null=True, validators=[taken]).run_validation("") is None


@pytest.mark.parametrize(
    "value, shown", [("123456785", "12.345.678-5"), ("6K", "6-K"), ("0123456785", "12.345.678-5"), ("00", "00")]
)
def test_rut_field_represents_the_stored_form_or_dotted(value, shown):
    third_party("rest_framework")
    from tallador.rest_framework import PlateField as RestPlateField, RutField as RestRutField

    assert RestRutField().to_representation(value) == value
    assert RestRutField(dotted=True).to_representation(value) == shown
    assert RestPlateField().to_representation("BB1234") == "BB1234"


def test_the_app_is_ready_without_rest_framework_which_tallador_rest_framework_needs():
    script = """if True:
        import sys
        sys.modules["rest_framework"] = None  # any import of it fails
        import django
        from django.conf import settings
        settings.configure(INSTALLED_APPS=["tallador.django_app"])
        django.setup()
        from tallador.django import RutField
        try:
            import tallador.rest_framework
        except ImportError as error:
            print(error.name)
    """
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "rest_framework\n"), done.stderr
