"""The exception hierarchy and how domain errors are raised."""

import weakref

import pytest

from test_rs_verify_module import EXCEPTIONS

FAMILIES = {
    "PpuException": [
        "UnknownFormat",
        "InvalidLength",
        "UnknownLetter",
        "EmptyLetter",
        "UnknownDigraph",
        "EmptyDigraph",
        "ParsingError",
    ],
    "VerifierException": ["EmptyVerifier", "InvalidVerifier", "UnexpectedComputation"],
    "GenerateException": ["InvalidRange", "InvalidInput", "InsufficientRange", "UnexpectedGeneration"],
}

DOCS = {
    "PpuException": "Base class for all exceptions raised by the PPU.",
    "UnknownFormat": "Raised when the given PPU does not match any known format.",
    "InvalidLength": "Raised when PPU letters or digraphs are of invalid length.",
    "UnknownLetter": "Raised when the given PPU has letters out of the mapping.",
    "EmptyLetter": "Raised when internal mapping functions encounter an empty letter.",
    "UnknownDigraph": "Raised when the given PPU has digraphs out of the mapping.",
    "EmptyDigraph": "Raised when internal mapping functions encounter an empty digraph.",
    "ParsingError": "Raised when failed to create the numeric representation of the given PPU.",
    "VerifierException": "Base class for all exceptions raised by the verifier.",
    "EmptyVerifier": "Raised when the given verifier is empty on RUT validation.",
    "InvalidVerifier": "Raised when the given verifier is invalid on RUT validation.",
    "UnexpectedComputation": "Raised when the verifier computation fails.",
    "GenerateException": "Base class for all exceptions raised by the RUT generator.",
    "InvalidRange": "Raised when the generator given lower bound is greater than upper bound.",
    "InvalidInput": "Raised when generator's given parameters are invalid.",
    "InsufficientRange": "Raised when the requested amount of RUTs is greater than the available range.",
    "UnexpectedGeneration": "Raised to support unidentified errors during RUT generation.",
}


@pytest.mark.parametrize("name", EXCEPTIONS)
def test_class_names_bases_and_docs(rv, name):
    cls = getattr(rv, name)
    assert cls.__module__ == "rs_verify"
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__doc__ == DOCS[name]
    family = next((base for base, leaves in FAMILIES.items() if name in leaves), None)
    expected_base = getattr(rv, family) if family else Exception
    assert cls.__bases__ == (expected_base,)
    assert not issubclass(cls, (ValueError, TypeError, LookupError, ArithmeticError))
    assert vars(cls).keys() <= {"__module__", "__doc__", "__weakref__", "__dict__"}


def test_family_catches_its_own_leaves_only(rv):
    assert rv.UnknownFormat.__mro__ == (rv.UnknownFormat, rv.PpuException, Exception, BaseException, object)
    caught = [name for name in EXCEPTIONS if issubclass(getattr(rv, name), rv.VerifierException)]
    assert caught == ["VerifierException", "EmptyVerifier", "InvalidVerifier", "UnexpectedComputation"]


def test_raised_instance_carries_only_its_message(rv):
    with pytest.raises(rv.EmptyVerifier) as info:
        rv.validate_rut(1, "")
    assert type(info.value) is rv.EmptyVerifier
    assert info.value.args == ("Verifier cannot be empty.",)
    assert str(info.value) == "Verifier cannot be empty."


@pytest.mark.parametrize("name", EXCEPTIONS)
def test_classes_behave_as_classes_made_by_a_class_statement(rv, name):
    cls = getattr(rv, name)
    raised = cls("message")
    assert raised.args == ("message",) and str(raised) == "message"
    with pytest.raises(cls):
        raise raised
    assert weakref.ref(raised)() is raised
    raised.note = 1  # instances keep a __dict__, as Exception's do
    assert vars(raised) == {"note": 1}
    with pytest.raises(AttributeError, match=f"^'{name}' object has no attribute 'missing'$"):
        raised.missing  # noqa: B018

    class Own(cls):
        extra = "kept"

    assert Own("x").extra == "kept" and isinstance(Own("x"), cls)
    with pytest.raises(cls):
        raise Own("x")


@pytest.mark.parametrize("name", EXCEPTIONS)
@pytest.mark.parametrize("attribute", ["__str__", "__doc__", "marker"])
def test_class_attributes_cannot_be_rebound(rv, name, attribute):
    # The classes are shared by every interpreter in the process, so none
    # of them may change one.
    cls = getattr(rv, name)
    with pytest.raises(TypeError, match=f"immutable type '{name}'"):
        setattr(cls, attribute, lambda self: "replaced")
    assert not hasattr(cls, "marker")
    assert str(cls("message")) == "message"
