"""Type stubs of rs_verify: RUT check digits, unique random RUTs and plates (PPU)."""

from typing import Literal, Self, SupportsIndex, TypedDict, final, type_check_only

__all__ = [
    "calculate_verifier",
    "ppu_to_numeric",
    "normalize_ppu",
    "validate_rut",
    "generate",
    "Ppu",
    "PpuException",
    "UnknownFormat",
    "InvalidLength",
    "UnknownLetter",
    "EmptyLetter",
    "UnknownDigraph",
    "EmptyDigraph",
    "ParsingError",
    "VerifierException",
    "EmptyVerifier",
    "InvalidVerifier",
    "UnexpectedComputation",
    "GenerateException",
    "InvalidRange",
    "InvalidInput",
    "InsufficientRange",
    "UnexpectedGeneration",
]

# The four plate layouts, as Ppu.format names them.
type _Layout = Literal["LLLNN", "LLLNNN", "LLLLNN", "LLNNNN"]

@type_check_only
class _GeneratedRut(TypedDict):
    """One item of the list that generate() returns."""

    correlative: int
    verifier: str

def calculate_verifier(digits: SupportsIndex) -> str:
    """The verifier ("0" to "9" or "K") of a number from 0 to 4294967295."""

def ppu_to_numeric(ppu: str) -> int:
    """The numeric form of a plate, as written (a five-character plate is not widened)."""

def normalize_ppu(ppu: str) -> str:
    """The plate trimmed, upper-cased and widened to six characters."""

def validate_rut(digits: SupportsIndex, verifier: str) -> bool:
    """Whether the verifier (trimmed, any case) belongs to the number."""

def generate(
    n: SupportsIndex, min: SupportsIndex, max: SupportsIndex, seed: SupportsIndex | None = None
) -> list[_GeneratedRut]:
    """``n`` distinct correlatives from ``min`` to ``max`` with their verifiers."""

@final
class Ppu:
    """A vehicle plate in every form, computed once; immutable."""

    def __new__(cls, ppu: str) -> Self: ...
    @property
    def raw(self) -> str: ...
    @property
    def numeric(self) -> int: ...
    @property
    def normalized(self) -> str: ...
    @property
    def verifier(self) -> str: ...
    @property
    def format(self) -> _Layout: ...
    @property
    def complete(self) -> str: ...

class PpuException(Exception): ...
class UnknownFormat(PpuException): ...
class InvalidLength(PpuException): ...
class UnknownLetter(PpuException): ...
class EmptyLetter(PpuException): ...
class UnknownDigraph(PpuException): ...
class EmptyDigraph(PpuException): ...
class ParsingError(PpuException): ...
class VerifierException(Exception): ...
class EmptyVerifier(VerifierException): ...
class InvalidVerifier(VerifierException): ...
class UnexpectedComputation(VerifierException): ...
class GenerateException(Exception): ...
class InvalidRange(GenerateException): ...
class InvalidInput(GenerateException): ...
class InsufficientRange(GenerateException): ...
class UnexpectedGeneration(GenerateException): ...
