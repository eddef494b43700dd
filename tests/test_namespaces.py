"""Every part of rs_text is a module, and every object names where it lives."""

import importlib
import pickle
import sys
import types

import pytest

from tallador.core.impl import rs_text

PARTS = ["rut", "plate", "batch", "transform", "draws", "generation", "cli"]
PACKAGE = [
    "tallador",
    "tallador.rut",
    "tallador.plate",
    "tallador.cli",
    "tallador._batch",
    "tallador._bulk",
    "tallador._errors",
    "tallador._generation",
    "tallador._numpy_texts",
    "tallador._pickling",
    "tallador._records",
    "tallador._series",
    "tallador._shown",
    "tallador._transform",
]


@pytest.mark.parametrize("part", PARTS)
def test_each_part_of_rs_text_is_an_importable_module(part):
    name = f"tallador.core.impl.rs_text.{part}"
    module = importlib.import_module(name)
    assert module is getattr(rs_text, part) is sys.modules[name]
    assert isinstance(module, types.ModuleType) and module.__name__ == name


def held(module):
    """(name, object) of everything of the package's own that `module` binds."""
    for name, value in vars(module).items():
        home = getattr(value, "__module__", None)
        if callable(value) and isinstance(home, str) and home.startswith("tallador"):
            yield f"{module.__name__}.{name}", value


def modules():
    yield from (importlib.import_module(name) for name in PACKAGE)
    yield rs_text
    yield from (getattr(rs_text, part) for part in PARTS)


@pytest.mark.parametrize("module", list(modules()), ids=lambda module: module.__name__)
def test_every_object_names_a_module_that_holds_it(module):
    for where, value in held(module):
        home = importlib.import_module(value.__module__)
        found = home
        for step in value.__qualname__.split("."):
            found = getattr(found, step, None)
        assert found is value, f"{where}: {value.__module__}.{value.__qualname__}"


def test_native_functions_pickle_by_reference():
    for part in ["batch", "transform", "cli", "generation"]:
        for name, value in vars(getattr(rs_text, part)).items():
            if isinstance(value, types.BuiltinFunctionType):
                assert pickle.loads(pickle.dumps(value)) is value, name
