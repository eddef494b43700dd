"""A typed program over the Python interface: tallador.rut, tallador.plate and the
framework integrations.  `mypy --strict` must accept it as it is, and it runs.

Django ships no type hints (and no django-stubs are installed here), so to mypy
Django's own names are Any; what is checked is tallador.django's own signatures.
pydantic is typed, and its models are checked without its mypy plugin.
"""

import os
import pathlib
import tempfile
from typing import Annotated, Any, assert_type

from faker import Faker
from hypothesis.strategies import SearchStrategy
from pydantic import BaseModel

import tallador
import tallador.core.impl.rs_text.rut
import tallador.faker
import tallador.hypothesis
from tallador import plate, rs_verify, rut
from tallador.core.impl import rs_text
from tallador.core.impl.rs_text.generation import RutStream
from tallador.django import (
    INVALID_PLATE,
    INVALID_RUT,
    PlateField,
    PlateFormField,
    RutField,
    RutFormField,
    validate_plate,
    validate_rut,
)
from tallador.pydantic import Plate, Rut, RutSchema

assert_type(tallador.__version__, str)
assert_type(tallador.rs_verify.calculate_verifier(12345678), str)
assert tallador.rs_verify is rs_verify

assert_type(rut.compact(" 12.345.678-5 "), str)
assert_type(rut.calc_check_digit("12345678"), str)
assert_type(rut.validate("12.345.678-5"), str)
assert_type(rut.is_valid("12.345.678-5"), bool)
assert_type(rut.is_valid(None), bool)
assert_type(rut.format("123456785"), str)
assert_type(rs_text.rut.validate("6-k"), str)
assert_type(rut.canonical("012.345.678-5"), str)
assert_type(rs_text.rut.canonical("0012345678-5"), str)
assert_type(rut.canonical_many(["012.345.678-5", None]), list[str | None])
assert_type(rut.format_many(("123456785",)), list[str | None])
assert_type(rut.compact_many(["6-k", 6]), list[str | None])
assert rut.format_many(["0123456785", "x"]) == ["12.345.678-5", None]
assert_type(rut.format_many(["0123456785"], style="hyphen"), list[str | None])
assert_type(rut.calc_check_digit_many([12345678, None]), list[str | None])
assert_type(rut.join_many([12345678], ["5"]), list[str | None])
assert_type(rut.split_many(["12.345.678-5"]), tuple[list[int | None], list[str | None]])
assert rut.join_many(*rut.split_many(["012.345.678-5", "x"])) == ["123456785", None]
assert_type(rs_text.cli.normalize_rut("012.345.678-5", "dotted"), str | None)


class Sink:
    def __init__(self) -> None:
        self.written = b""

    def report(self, line: int, text: str | bytes, reason: str | None, /) -> None:
        pass

    def write(self, data: bytes, /) -> None:
        self.written += data


def normalize_fd(fd: int) -> bytes:
    sink = Sink()
    assert_type(rs_text.cli.normalize_lines(fd, "rut", "canonical", sink.report, sink), int)
    return sink.written


def normalize_to(fd: int, out: int) -> None:
    output = rs_text.cli.Output(out)
    assert_type(rs_text.cli.normalize_lines(fd, None, "hyphen", Sink().report, output, threads=2), int)
    output.write("done\n")
    output.flush()


assert_type(tallador.core.impl.rs_text.rut.compact("6-k"), str)
assert rs_text.rut is tallador.core.impl.rs_text.rut
stream: RutStream = rut.iter_ruts(2, 1, 10, seed=1)
assert_type(next(stream), rut.Rut)
assert str(rut.Rut(6, "K")) == "6-K"
with tempfile.TemporaryDirectory() as directory:
    named = pathlib.Path(directory) / "ruts.txt"
    assert_type(rut.write_ruts(named, 3, 1, 10, seed=1), int)
    assert_type(rut.write_ruts(str(named), 3, 1, 10), int)
    assert_type(rut.iter_ruts(3, 1, 10).write(os.fsencode(named), "csv"), int)
    assert named.read_text().count("\n") == 4

assert_type(tallador.hypothesis.ruts(), SearchStrategy[rut.Rut])
assert_type(tallador.hypothesis.ruts(forms="messy"), SearchStrategy[str])
assert_type(tallador.hypothesis.ruts(forms=("hyphen", "dotted"), min_number=10), SearchStrategy[str])
assert_type(tallador.hypothesis.invalid_ruts(rut.InvalidChecksum), SearchStrategy[str])
assert_type(tallador.hypothesis.plates("LLNNNN"), SearchStrategy[str])
fake = Faker("es_CL")
fake.add_provider(tallador.faker.Provider)
provider = tallador.faker.Provider(fake.factories[0])
assert_type(provider.rut(dotted=True), str)
assert_type(provider.plate("LLLNN"), str)

reasons: list[str] = []
for text in ("12.345.678-4", "12.345.678-X", "1234567890123-5"):
    try:
        rut.validate(text)
    except (rut.InvalidChecksum, rut.InvalidLength, rut.InvalidFormat) as error:
        assert_type(error, rut.InvalidChecksum | rut.InvalidLength | rut.InvalidFormat)
        reasons.append(error.message)
assert len(reasons) == 3
try:
    rut.canonical("12.345.678-4")
except rut.InvalidChecksum as checksum:
    assert_type(checksum.message, str)
    assert_type(checksum.number, int | None)
    assert_type(checksum.expected, str | None)
    assert_type(checksum.given, str | None)
try:
    rut.canonical("0-0")
except rut.InvalidFormat as format_error:
    assert_type(format_error.character, str | None)
try:
    rut.canonical("5")
except rut.InvalidLength as length_error:
    assert_type(length_error.length, int | None)
family: type[ValueError] = rut.InvalidRut

assert_type(plate.compact("bb-1234"), str)
assert_type(plate.normalize("bcd12"), str)
assert_type(plate.is_valid(1234), bool)
assert_type(plate.validate("BB·1234"), str)
assert_type(plate.calc_check_digit("BB1234"), str)
assert_type(plate.numeric("BB-1234"), int)
assert_type(plate.Ppu("BB1234").complete, str)
assert_type(plate.normalize_many(["bcd-12", "AB-123"]), list[str | None])
try:
    plate.validate("AB-123")
except plate.InvalidPlate as plate_error:
    assert isinstance(plate_error, ValueError)
    assert_type(plate_error.message, str)


class Taxpayer(BaseModel):
    rut: Rut
    spouse: Rut | None = None


taxpayer = Taxpayer(rut="12.345.678-5")
assert_type(taxpayer.rut, str)
assert_type(taxpayer.spouse, str | None)
assert taxpayer.model_dump() == {"rut": "123456785", "spouse": None}


class Driver(BaseModel):
    rut: Annotated[str, RutSchema(dotted=True)]
    car: Plate


driver = Driver(rut="0123456785", car="bcd 12")
assert_type(driver.car, str)
assert driver.model_dump() == {"rut": "12.345.678-5", "car": "BCD012"}

field = RutField(unique=True)
assert_type(field, RutField)
assert_type(field.deconstruct(), tuple[str, str, list[Any], dict[str, Any]])
assert_type(field.to_python("12.345.678-5"), str | None)
assert_type(RutFormField(required=False), RutFormField)
assert_type(INVALID_RUT, str)
validate_rut("12.345.678-5")
assert_type(PlateField(blank=True), PlateField)
assert_type(PlateFormField(), PlateFormField)
assert_type(INVALID_PLATE, str)
validate_plate("BB-1234")
