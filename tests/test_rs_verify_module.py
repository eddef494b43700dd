"""The package module, the rs_verify submodule and what they bind."""

import sys

import pytest

import tallador.core.impl.rs_tallador as package_module

FUNCTIONS = ["calculate_verifier", "ppu_to_numeric", "normalize_ppu", "validate_rut", "generate"]
EXCEPTIONS = [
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
ALL = FUNCTIONS + ["Ppu"] + EXCEPTIONS

SIGNATURES = {
    "calculate_verifier": "(digits)",
    "ppu_to_numeric": "(ppu)",
    "normalize_ppu": "(ppu)",
    "validate_rut": "(digits, verifier)",
    "generate": "(n, min, max, seed=None)",
}


def test_package_module_holds_only_the_submodule(rv):
    assert package_module.__all__ == ["rs_verify"]
    assert [name for name in vars(package_module) if not name.startswith("__")] == ["rs_verify"]
    assert package_module.__doc__ == ""
    assert rv.__name__ == "rs_verify"
    assert sys.modules["tallador.core.impl.rs_tallador.rs_verify"] is rv
    from tallador.core.impl.rs_tallador.rs_verify import calculate_verifier

    assert calculate_verifier is rv.calculate_verifier


def test_all_lists_every_attribute_in_binding_order(rv):
    assert rv.__all__ == ALL
    assert list(vars(rv))[-len(ALL) :] == ALL


def test_functions_are_bound_to_their_module(rv):
    for name, signature in SIGNATURES.items():
        function = getattr(rv, name)
        assert function.__name__ == name
        assert function.__text_signature__ == signature
        assert function.__doc__ is None
        assert function.__module__ == "rs_verify"
        assert function.__self__ is rv


def test_top_level_load_shares_every_class(rv, top_level_rs_verify):
    assert top_level_rs_verify.__all__ == ALL
    for name in EXCEPTIONS + ["Ppu"]:
        assert getattr(top_level_rs_verify, name) is getattr(rv, name)
    assert top_level_rs_verify.generate is not rv.generate
    assert top_level_rs_verify.generate.__self__ is top_level_rs_verify
    with pytest.raises(rv.EmptyVerifier, match="^Verifier cannot be empty.$"):
        top_level_rs_verify.validate_rut(1, "")
