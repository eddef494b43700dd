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
from conftest import configure_django, measures_references_of, skip_under_leak_check
from tallador.core.impl.rs_tallador import rs_verify

# Optional packages that tallador works with but must never need.
OPTIONAL = (
    "numpy",
    "pyarrow",
    "pandas",
    "pydantic",
    "pydantic_core",
    "django",
    "rest_framework",
    "dask",
    "distributed",
    "stdnum",
    "hypothesis",
    "faker",
)
# The modules of the integrations, each with the package it needs first.
INTEGRATIONS = {
    "tallador.pydantic": "pydantic",
    "tallador.django": "django",
    "tallador.django_admin": "django",
    "tallador.django_migrations": "django",
    "tallador.rest_framework": "django",
    "tallador.hypothesis": "hypothesis",
    "tallador.faker": "faker",
    "tallador.pandas": "pandas",
    "tallador.dask": "distributed",
}


def test_import_offers_version_modules_and_rs_verify():
    assert tallador.__version__ == importlib.metadata.version("tallador") == "0.3.0"
    assert set(tallador.__all__) == {"__version__", "plate", "rs_verify", "rut"}
    assert tallador.rs_verify is rs_verify is sys.modules["tallador.core.impl.rs_tallador.rs_verify"]
    from tallador import plate, rs_verify as imported, rut

    assert imported is rs_verify
    assert (rut.__name__, plate.__name__) == ("tallador.rut", "tallador.plate")


def public_modules():
    modules = [tallador, tallador.rut, tallador.plate]
    try:
        configure_django()  # tallador.django_admin and tallador.django_migrations import Django's apps
    except ImportError:  # Django is not installed
        pass
    for name in INTEGRATIONS:
        try:
            modules.append(__import__(name, fromlist=["_"]))
        except ImportError:  # the framework is not installed
            pass
    return modules


def public_callables():
    """Every function and class in a public module's __all__, but rs_verify's Ppu,
    whose doc is its text signature alone."""
    return [
        pytest.param(module, name, value, id=f"{module.__name__}.{name}")
        for module in public_modules()
        for name in module.__all__
        if (inspect.isroutine(value := getattr(module, name)) or inspect.isclass(value)) and value is not rs_verify.Ppu
    ]


@pytest.mark.parametrize("module, name, value", public_callables())
def test_every_public_function_and_class_has_a_docstring(module, name, value):
    assert (inspect.getdoc(value) or "").strip(), f"{module.__name__}.{name} has no docstring"


@pytest.mark.parametrize("module", public_modules(), ids=lambda module: module.__name__)
def test_help_of_each_module_teaches_its_functions(module):
    assert module.__doc__ and module.__doc__.strip()
    if module.__name__.startswith("tallador.django") or module.__name__ == "tallador.rest_framework":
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
    if module.__name__ == "tallador.pandas":
        skip_under_leak_check(request, "pandas counts references apart from the debug interpreter")
    if module.__name__ == "tallador.hypothesis":
        skip_under_leak_check(request, "hypothesis keeps caches of the strategies it has drawn from")
    failed, _ = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
    assert not failed


def test_the_extras_ask_for_no_newer_version_than_is_tested_here():
    """Each package of an extra (tallador[django], ...) that this environment has
    meets that extra's floor: a floor above the versions that the tests run on
    (Debian 13's the oldest) would refuse a user what is known to work."""
    from packaging.requirements import Requirement

    met = set()
    for line in importlib.metadata.requires("tallador") or ():
        requirement = Requirement(line)
        if requirement.marker is None or "extra" not in str(requirement.marker):
            continue
        try:
            installed = importlib.metadata.version(requirement.name)
        except importlib.metadata.PackageNotFoundError:
            continue
        assert requirement.specifier.contains(installed, prereleases=True), (line, installed)
        met.add(requirement.name.lower())
    assert {"django", "pytest"} <= met, met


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
        for name in {list(INTEGRATIONS)!r}:
            try:
                __import__(name)
            except ImportError as error:
                print(name, error.name.partition(".")[0])  # the package, or one of its modules
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [f"{name} {needed}" for name, needed in INTEGRATIONS.items()]


# What tallador.rut and tallador.plate import only when first read, and where each lives.
LAZY = {
    "tallador.rut": {
        "is_valid_many": "tallador._batch",
        "canonical_many": "tallador._transform",
        "compact_many": "tallador._transform",
        "format_many": "tallador._transform",
        "iter_ruts": "tallador._generation",
        "write_ruts": "tallador._generation",
        "Rut": "tallador._records",
        "calc_check_digit_many": "tallador._numbers",
        "join_many": "tallador._numbers",
        "split_many": "tallador._numbers",
    },
    "tallador.plate": {"is_valid_many": "tallador._batch", "normalize_many": "tallador._transform"},
}


def fresh(script):
    """The standard output of `script` run by a fresh interpreter, which must succeed."""
    done = subprocess.run(
        [sys.executable, "-I", "-c", textwrap.dedent(script)], capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_import_loads_neither_typing_nor_re_nor_the_bulk_modules():
    # Each costs the import a good part of its time (bench/startup.py); the calls of one value need none.
    shown = fresh("""
        import sys
        import tallador
        from tallador import plate, rut
        assert rut.validate("12.345.678-5") == "123456785" and plate.normalize("bcd12") == "BCD012"
        print(*sorted(sys.modules))
    """).split()
    loaded = {
        "typing",
        "re",
        "annotationlib",
        "collections",
        "tallador._batch",
        "tallador._transform",
        "tallador._records",
        "tallador._generation",
        "tallador._numbers",
    } & set(shown)
    assert not loaded


@pytest.mark.parametrize("module, name", [(module, name) for module, names in LAZY.items() for name in names])
def test_a_lazy_name_is_its_home_object_however_it_is_reached(module, name):
    home = LAZY[module][name]
    shown = fresh(f"""
        import importlib, pickle, sys
        import tallador
        public = sys.modules[{module!r}]
        assert {name!r} in dir(public) and {name!r} in public.__all__ and {home!r} not in sys.modules
        from {module} import {name} as imported
        star = {{}}
        exec("from {module} import *", star)
        value = getattr(public, {name!r})
        home = sys.modules[{home!r}]
        assert imported is value is star[{name!r}] is vars(public)[{name!r}]
        assert value in vars(home).values()
        assert pickle.loads(pickle.dumps(value)) is value
        print(value.__qualname__)
    """)
    assert shown.split() == [name]


@pytest.mark.parametrize("module", list(LAZY))
def test_an_unknown_name_of_a_lazy_module_is_an_attribute_error(module):
    public = importlib.import_module(module)
    with pytest.raises(AttributeError, match=rf"^module '{module}' has no attribute 'no_such_thing'$"):
        public.no_such_thing  # noqa: B018
    with pytest.raises(ImportError, match="no_such_thing"):
        exec(f"from {module} import no_such_thing", {})


def test_the_first_stream_and_parse_rut_import_what_they_make_and_read():
    # A stream made before tallador.rut.Rut was read makes Rut rows all the same, and
    # parse_rut compiles its patterns on its first call.
    shown = fresh("""
        import sys
        from tallador.core.impl.rs_text import generation
        rows = list(generation.iter_ruts(3, 1, 100, seed=7))
        from tallador import rut
        assert all(type(row) is rut.Rut for row in rows) and rows == list(rut.iter_ruts(3, 1, 100, seed=7))
        assert "re" not in sys.modules
        assert rut.parse_rut(" 12.345.678-k ") == rut.Rut(12345678, "K") and rut.parse_number("7.654.321") == 7654321
        print(rut.Rut.__module__, rut.Rut._fields)
    """)
    assert shown.split() == ["tallador.rut", "('number',", "'verifier')"]


def test_the_command_line_imports_its_file_and_format_modules_on_first_use():
    # tempfile brings shutil, random and the compressors (bench/README.md: import time).
    shown = fresh("""
        import sys
        import tallador.cli as cli
        unloaded = {"tempfile", "shutil", "random", "json", "csv"} - set(sys.modules)
        assert cli.json.dumps({"a": 1}) == '{"a": 1}' and cli.json is sys.modules["json"]
        print(*sorted(unloaded))
    """)
    assert shown.split() == ["csv", "json", "random", "shutil", "tempfile"]


@pytest.mark.parametrize("arguments", [["--help"], ["validate", "12.345.678-5", "12.345.678-0"], ["plate", "BB1234"]])
def test_the_command_line_runs_without_typing(arguments):
    # typing serves only type checkers here, and would add a millisecond to every start.
    shown = fresh(f"""
        import contextlib, io, sys
        import tallador.cli as cli
        with contextlib.redirect_stdout(io.StringIO()) as out:
            try:
                status = cli.main({arguments!r})
            except SystemExit as exit:
                status = exit.code
        print(status, "typing" in sys.modules, bool(out.getvalue()))
    """)
    assert shown.split()[1:] == ["False", "True"]


@pytest.mark.parametrize(
    ("module", "missing", "message"),
    [
        ("tallador.pandas", "pandas", "tallador.pandas needs pandas: pip install pandas"),
        ("tallador.dask", "distributed", "tallador.dask needs Dask's distributed: pip install distributed"),
    ],
)
def test_an_integration_whose_library_is_missing_says_what_to_install(module, missing, message):
    # A module set to None in sys.modules cannot be imported, as if it were not installed.
    code = (
        f"import sys\nsys.modules[{missing!r}] = None\n"
        f"try:\n    import {module}\nexcept ImportError as error:\n    print(error)\n"
        "import tallador.rut\nprint(tallador.rut.split_many(['6-k']))\n"
    )
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    assert out.splitlines() == [message, "([6], ['K'])"]
