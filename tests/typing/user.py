"""A typed program that uses the whole API; `mypy --strict` must accept it as it is."""

from typing import Literal, assert_type

import tallador.core.impl.rs_tallador.rs_verify as verify_module
from tallador.core.impl import rs_tallador
from tallador.core.impl.rs_tallador import rs_verify
from tallador.core.impl.rs_tallador.rs_verify import Ppu, PpuException, VerifierException
from tallador.rut import Rut, format_rut, parse_number, parse_rut

assert_type(rs_tallador.rs_verify.calculate_verifier(12345678), str)
assert_type(rs_verify.calculate_verifier(digits=True), str)
assert_type(rs_verify.validate_rut(12345678, "5"), bool)
assert_type(rs_verify.validate_rut(digits=6, verifier="k"), bool)
assert_type(rs_verify.normalize_ppu("bcd12"), str)
assert_type(rs_verify.ppu_to_numeric(ppu="BB1234"), int)

for item in rs_verify.generate(3, 1, 1000, seed=7) + verify_module.generate(n=1, min=0, max=10, seed=None):
    assert_type(item["correlative"], int)
    assert_type(item["verifier"], str)

plate = Ppu("bcd12")
assert_type(Ppu(ppu="BCD012"), Ppu)
assert_type(plate.raw, str)
assert_type(plate.normalized, str)
assert_type(plate.numeric, int)
assert_type(plate.verifier, str)
assert_type(plate.complete, str)
layout: Literal["LLLNN", "LLLNNN", "LLLLNN", "LLNNNN"] = plate.format

errors: list[type[Exception]] = [
    PpuException,
    rs_verify.UnknownFormat,
    rs_verify.InvalidLength,
    rs_verify.UnknownLetter,
    rs_verify.EmptyLetter,
    rs_verify.UnknownDigraph,
    rs_verify.EmptyDigraph,
    rs_verify.ParsingError,
    VerifierException,
    rs_verify.EmptyVerifier,
    rs_verify.InvalidVerifier,
    rs_verify.UnexpectedComputation,
    rs_verify.GenerateException,
    rs_verify.InvalidRange,
    rs_verify.InvalidInput,
    rs_verify.InsufficientRange,
    rs_verify.UnexpectedGeneration,
]
family: type[PpuException] = rs_verify.UnknownDigraph
try:
    rs_verify.validate_rut(1, "10")
except VerifierException as error:
    message: str = str(error)

rut = parse_rut("12.345.678-5")
assert_type(rut, Rut)
assert_type(format_rut(rut.number, rut.verifier, dotted=True), str)
assert_type(parse_number("72.041"), int)
