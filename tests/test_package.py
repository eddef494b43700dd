"""The package itself: what `import tallador` offers, help() on every public function,
and an import that needs none of the optional third-party packages."""

import doctest
import importlib.metadata
import inspect
import pydoc
import subprocess
import sys
import textwrap

import pytest

import tallador
from conftest import configure_django, measures_references_of
from tallador.core.impl.rs_tallador import rs_verify

# Optional packages that tallador works with but must never need.
OPTIONAL = ("numpy", "pyarrow", "pandas", "pydantic", "pydantic_core", "django", "dask", "distributed", "stdnum")


def test_import_offers_version_modules_and_rs_verify():
    assert tallador.__version__ == importlib.metadata.version("tallador") == "0.2.0"
    assert set(tallador.__all__) == {"__version__", "plate", "rs_verify", "rut"}
    assert tallador.rs_verify is rs_verify is sys.modules["tallador.core.impl.rs_tallador.rs_verify"]
    from tallador import plate, rs_verify as imported, rut
    assert imported is rs_verify
    assert (rut.__name__, plate.__name__) == ("tallador.rut", "tallador.plate")


def public_modules():
    modules = [tallador, tallador.rut, tallador.plate]
    for name in ("tallador.pydantic", "tallador.django"):
        try:
            modules.append(__import__(name, fromlist=["_"]))
        except ImportError:  # the framework is not installed
            pass
    return modules


def public_callables():
    """Every function and class in a public module's __all__, but rs_verify's Ppu,
    whose doc is its text signature alone."""
    return [pytest.param(module, name, value, id=f"{module.__name__}.{name}")
            for module in public_modules() for name in module.__all__
            if (inspect.isroutine(value := getattr(module, name)) or inspect.isclass(value))
            and value is not rs_verify.Ppu]


@pytest.mark.parametrize("module, name, value", public_callables())
def test_every_public_function_and_class_has_a_docstring(module, name, value):
    assert (inspect.getdoc(value) or "").strip(), f"{module.__name__}.{name} has no docstring"


@pytest.mark.parametrize("module", public_modules(), ids=lambda module: module.__name__)
def test_help_of_each_module_teaches_its_functions(module):
    assert module.__doc__ and module.__doc__.strip()
    if module.__name__ == "tallador.django":
        configure_django()  # Django's lazy messages, shown by help(), need settings
    page = pydoc.render_doc(module, renderer=pydoc.plaintext)
    for name in module.__all__:
        value = getattr(module, name)
        if inspect.isroutine(value):
            assert inspect.getdoc(value).splitlines()[0] in page, name


@pytest.mark.parametrize("module", public_modules(), ids=lambda module: module.__name__)
def test_examples_in_the_docstrings_hold(request, module):
    if module.__name__ == "tallador.pydantic":
        measures_references_of(request, sys.modules["pydantic_core._pydantic_core"])
    failed, _ = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
    assert not failed


def test_import_needs_none_of_the_optional_packages():
    script = textwrap.dedent(f"""
        import sys
        for name in {OPTIONAL!r}:
            sys.modules[name] = None  # any import of it now fails
        import tallador
        # Neither is needed by the import itself (bench/README.md: import time).
        assert "importlib.metadata" not in sys.modules and "pickle" not in sys.modules
        import tallador.cli, tallador.core.impl.rs_tallador
        from tallador import plate, rs_verify, rut
        assert rut.is_valid("12.345.678-5") and not rut.is_valid(None) and plate.is_valid("BB-1234")
        assert rs_verify.Ppu("bcd12").complete == "BCD012-3"
        for name in ("tallador.pydantic", "tallador.django"):
            try:
                __import__(name)
            except ImportError as error:
                print(name, error.name)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["tallador.pydantic pydantic", "tallador.django django"]
