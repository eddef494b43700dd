"""tallador.pydantic's Rut and Plate in real pydantic 2 models: what they accept, what
they hold and write, how they fail, and their JSON schemas."""

import json
import re
from typing import Annotated

import pytest

from conftest import measures_references_of, third_party

pydantic = third_party("pydantic", minversion="2")
third_party("pydantic_core")

import pydantic_core  # noqa: E402
from pydantic import BaseModel, TypeAdapter, ValidationError  # noqa: E402

from tallador import plate, rut  # noqa: E402
from tallador.pydantic import Plate, Rut, RutSchema  # noqa: E402


@pytest.fixture(autouse=True)
def counted(request):
    measures_references_of(request, pydantic_core._pydantic_core)


class Taxpayer(BaseModel):
    rut: Rut
    spouse: Rut | None = None


class Shown(BaseModel):
    rut: Annotated[str, RutSchema(dotted=True)]
    car: Plate | None = None


ADAPTER = TypeAdapter(Rut)
DOTTED = TypeAdapter(Annotated[str, RutSchema(dotted=True)])
PLATE = TypeAdapter(Plate)

# Written forms of one RUT, all held as its canonical form.
WRITTEN = [
    "12.345.678-5",
    "12345678-5",
    "123456785",
    " 12.345.678-5 ",
    "12 345 678-5",
    "CL12345678-5",
    "012.345.678-5",
    "0123456785",
]
# (text, error class of tallador.rut.canonical)
INVALID = [
    ("12.345.678-4", rut.InvalidChecksum),
    ("", rut.InvalidRut),
    ("12.345.678-X", rut.InvalidRut),
    ("1234567890123-5", rut.InvalidRut),
    ("rut", rut.InvalidRut),
    ("12\ud800-5", rut.InvalidFormat),
    ("0-0", rut.InvalidFormat),
    ("000-0", rut.InvalidFormat),
]


@pytest.mark.parametrize("text", WRITTEN)
def test_every_written_form_is_held_canonical(text):
    taxpayer = Taxpayer(rut=text)
    assert taxpayer.rut == rut.canonical(text) == "123456785"
    assert type(taxpayer.rut) is str


def test_models_of_one_rut_are_equal_however_it_was_typed():
    assert len({Taxpayer(rut=text).model_dump_json() for text in WRITTEN}) == 1
    assert Taxpayer(rut="0720410", spouse="6-k") == Taxpayer(rut="72.041-0", spouse="06K")
    assert Taxpayer(rut="0720410") != Taxpayer(rut="6-k")


def test_the_verifier_k_is_stored_upper_case():
    assert Taxpayer(rut="6-k").rut == rut.validate("6-k") == "6K"


@pytest.mark.parametrize("text, error_class", INVALID)
def test_an_invalid_rut_fails_with_the_reason(text, error_class):
    with pytest.raises(error_class) as expected:
        rut.canonical(text)
    with pytest.raises(ValidationError) as info:
        Taxpayer(rut=text)
    (error,) = info.value.errors()
    # pydantic holds UTF-8 text only, so a lone surrogate in the reason is escaped.
    reason = str(expected.value).encode("utf-8", "backslashreplace").decode("utf-8")
    assert error["type"] == "invalid_rut"
    assert error["loc"] == ("rut",)
    assert error["ctx"] == {"reason": reason}
    assert error["msg"] == f"Value is not a valid RUT: {reason}"
    assert f"Value is not a valid RUT: {reason}" in str(info.value)


# (adapter, text, the message): controls and format characters escaped as repr escapes them,
# as the command line and Django show them.
HOSTILE = [
    (
        ADAPTER,
        "12\x1b4-5",
        "Value is not a valid RUT: the number of a RUT is made of digits, but '12\\x1b45' holds '\\x1b'",
    ),
    (ADAPTER, "12345678-\x1b", "Value is not a valid RUT: the check character of 12345678 is '5', not '\\x1b'"),
    (
        ADAPTER,
        "12\ud800-5",
        "Value is not a valid RUT: the number of a RUT is made of digits, but '12\\ud8005' holds '\\ud800'",
    ),
    (
        PLATE,
        "BB\u202e1234",
        "Value is not a valid vehicle plate: PPU does not match any known format: 'BB\\u202e1234'.",
    ),
]


@pytest.mark.parametrize("adapter, text, message", HOSTILE)
def test_a_message_escapes_controls_and_format_characters(adapter, text, message):
    with pytest.raises(ValidationError) as info:
        adapter.validate_python(text)
    assert [error["msg"] for error in info.value.errors()] == [message]


@pytest.mark.parametrize("value", [123456785, 12.5, b"123456785", None, ["123456785"]])
def test_a_value_that_is_not_a_str_fails_as_pydantic_does_for_str(value):
    with pytest.raises(ValidationError) as info:
        Taxpayer(rut=value)
    assert [error["type"] for error in info.value.errors()] == ["string_type"]


def test_serialises_to_the_compact_string():
    taxpayer = Taxpayer(rut="12.345.678-5", spouse="6-k")
    assert taxpayer.model_dump() == {"rut": "123456785", "spouse": "6K"}
    assert json.loads(taxpayer.model_dump_json()) == {"rut": "123456785", "spouse": "6K"}
    assert Taxpayer.model_validate_json(taxpayer.model_dump_json()) == taxpayer


def test_a_type_adapter_and_json_input_validate_alike():
    assert ADAPTER.validate_python("12.345.678-5") == ADAPTER.validate_json('"12.345.678-5"') == "123456785"
    assert ADAPTER.dump_json("123456785") == b'"123456785"'
    with pytest.raises(ValidationError):
        ADAPTER.validate_json('"12.345.678-4"')


def test_the_dotted_option_writes_the_dotted_form_and_reads_it_back():
    shown = Shown(rut="0123456785", car="bb 1234")
    assert shown.rut == "123456785"  # held canonical, as for Rut
    assert shown.model_dump() == {"rut": "12.345.678-5", "car": "BB1234"}
    assert json.loads(shown.model_dump_json()) == {"rut": "12.345.678-5", "car": "BB1234"}
    assert Shown.model_validate_json(shown.model_dump_json()) == shown
    assert [DOTTED.dump_python(DOTTED.validate_python(text)) for text in ("6-k", "72041-0", "100.000.000-7")] == [
        "6-K",
        "72.041-0",
        "100.000.000-7",
    ]
    assert repr(RutSchema(dotted=True)) == "RutSchema(dotted=True)"


@pytest.mark.parametrize("text, held", [("BB-1234", "BB1234"), ("bcd 12", "BCD012"), ("BB·1234", "BB1234")])
def test_a_plate_is_held_normalised(text, held):
    assert PLATE.validate_python(text) == held == plate.validate(text)
    assert PLATE.validate_json(json.dumps(text)) == held


@pytest.mark.parametrize("text", ["AB-123", "AAAA12", ""])
def test_an_invalid_plate_fails_with_the_reason(text):
    with pytest.raises(plate.InvalidPlate) as expected:
        plate.validate(text)
    with pytest.raises(ValidationError) as info:
        Shown(rut="6-k", car=text)
    (error,) = info.value.errors()
    assert (error["type"], error["loc"]) == ("invalid_plate", ("car",))
    assert error["msg"] == f"Value is not a valid vehicle plate: {expected.value}"
    with pytest.raises(ValidationError) as info:
        Shown(rut="6-k", car=1234)
    assert [error["type"] for error in info.value.errors()] == ["string_type"]


def test_json_schema_gives_type_format_description_and_pattern():
    validation = ADAPTER.json_schema(mode="validation")
    serialization = ADAPTER.json_schema(mode="serialization")
    for schema in (validation, serialization):
        assert schema["type"] == "string" and schema["format"] == "rut"
        assert "RUT" in schema["description"]
    # Input may be written in many ways, so only the output has a pattern.
    assert "pattern" not in validation
    pattern = re.compile(serialization["pattern"])
    assert all(pattern.search(ADAPTER.validate_python(text)) for text in (*WRITTEN, "6-k", "72041-0"))
    assert not any(pattern.search(text) for text in ("12.345.678-5", "12345678-5", "6k", ""))
    assert Taxpayer.model_json_schema()["properties"]["rut"]["format"] == "rut"


def test_json_schemas_of_the_dotted_form_and_of_plates():
    serialization = DOTTED.json_schema(mode="serialization")
    pattern = re.compile(serialization["pattern"])
    assert all(
        pattern.search(DOTTED.dump_python(DOTTED.validate_python(text)))
        for text in (*WRITTEN, "6-k", "72041-0", "100.000.000-7")
    )
    assert not any(pattern.search(text) for text in ("123456785", "012.345.678-5", "1.2345.678-5", "6-k"))
    schema = PLATE.json_schema(mode="serialization")
    assert (schema["type"], schema["format"]) == ("string", "plate") and "plate" in schema["description"]
    assert "pattern" not in PLATE.json_schema(mode="validation")
    pattern = re.compile(schema["pattern"])
    assert all(pattern.search(PLATE.validate_python(text)) for text in ("BB-1234", "bcd 12", "BBBB12", "BCD123"))
    assert not any(pattern.search(text) for text in ("BB-1234", "BCD12", "bb1234", ""))
