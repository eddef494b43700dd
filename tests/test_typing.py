"""The installed type stubs: mypy --strict accepts a typed user of the whole API and
rejects misuse, stubtest finds no difference from the built module, and the stubs'
class hierarchy is the module's.  The same for the Python interface (tallador.rut,
tallador.plate, the framework integrations, typed inline) and the stub of rs_text,
whose functions are compared with the module's one by one."""

import ast
import inspect
import subprocess
import sys
import types
from pathlib import Path

from conftest import third_party

third_party("mypy.build")

from tallador.core.impl import rs_tallador, rs_text  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
USER = Path(__file__).parent / "typing" / "user.py"
TEXT_USER = Path(__file__).parent / "typing" / "text_user.py"
STUBS = Path(rs_tallador.__file__).parent / "rs_tallador"
TEXT_STUBS = Path(rs_text.__file__).parent / "rs_text"

# Each line is a misuse that the stubs must make mypy report.
MISUSES = """\
from tallador.core.impl.rs_tallador import rs_verify
from tallador.core.impl.rs_tallador.rs_verify import Ppu
rs_verify.calculate_verifier("12345678")
rs_verify.validate_rut(12345678, 5)
rs_verify.validate_rut(12345678, verifier="5", check=True)
rs_verify.generate(3, 1, 10, seed="7")
rs_verify.generate(3, 1)
rs_verify.normalize_ppu(None)
text: str = rs_verify.ppu_to_numeric("BB1234")
Ppu("bcd12").raw = "x"
class Plate(Ppu): pass
rs_verify.generate(1, 1, 9)[0]["rut"]
rs_verify.InvalidRange.__name__ + rs_verify.no_such_thing
"""


def mypy(*argv, cwd):
    command = [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(cwd / "cache")]
    return subprocess.run([*command, *argv], capture_output=True, text=True, cwd=cwd)


def test_strict_mypy_accepts_a_typed_user_of_the_whole_api(tmp_path):
    result = mypy(str(USER), cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_strict_mypy_reports_each_misuse(tmp_path):
    (tmp_path / "misuse.py").write_text(MISUSES, encoding="utf-8")
    result = mypy("misuse.py", cwd=tmp_path)
    reported = {int(line.split(":")[1]) for line in result.stdout.splitlines() if ": error:" in line}
    assert reported == set(range(3, MISUSES.count("\n") + 1)), result.stdout


def test_stubtest_finds_no_mismatch(tmp_path):
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "tallador.core.impl.rs_tallador"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    assert "no issues found in 2 modules" in result.stdout


def test_stub_classes_have_the_bases_of_the_module(rv):
    tree = ast.parse((STUBS / "rs_verify.pyi").read_text(encoding="utf-8"))
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    assert set(rv.__all__) - {
        "calculate_verifier",
        "ppu_to_numeric",
        "normalize_ppu",
        "validate_rut",
        "generate",
    } <= set(classes)
    for name in rv.__all__:
        if name in classes:
            bases = [ast.unparse(base) for base in classes[name].bases] or ["object"]
            assert bases == [base.__name__ for base in getattr(rv, name).__bases__], name


def test_stubs_and_marker_are_installed():
    package = Path(rs_tallador.__file__).parents[2]
    assert (package / "py.typed").is_file()
    assert sorted(path.name for path in STUBS.iterdir()) == ["__init__.pyi", "rs_verify.pyi"]
    assert sorted(path.name for path in TEXT_STUBS.iterdir()) == [
        "__init__.pyi",
        "batch.pyi",
        "cli.pyi",
        "draws.pyi",
        "generation.pyi",
        "plate.pyi",
        "rut.pyi",
        "transform.pyi",
    ]


# Each line is a misuse of the Python interface that mypy must report.
TEXT_MISUSES = """\
from tallador import plate, rut
from tallador.django import validate_rut
from tallador.pydantic import Rut
from pydantic import BaseModel
class Taxpayer(BaseModel): rut: Rut
rut.validate(None)
digits: int = rut.compact("12.345.678-5")
rut.is_valid("12.345.678-5", strict=True)
plate.numeric("BB1234").upper()
plate.normalize(b"bcd12")
rut.no_such_thing
Taxpayer(rut=123456785)
validate_rut("12.345.678-5").upper()
first: str = rut.format_many(["6-k"])[0]
from tallador.core.impl.rs_text.rut import no_such_thing
rut.write_ruts(3.5, 3, 1, 10)
number: int = rut.iter_ruts(1, 1, 9).write("ruts.txt", dotted="yes")
from tallador.hypothesis import ruts; ruts(forms="plain")
text: str = ruts().example()
from tallador.faker import Provider; Provider.rut_min = "1"
split_number: int = rut.split_many(["6-k"])[0][0]
rut.join_many([12345678], ["5"], 2)
rut.format_many(["6-k"], "hyphen")
"""
FIRST_TEXT_MISUSE = 6

# Django and DRF have no type hints here (no django-stubs): their names are
# Any, so subclassing them is allowed in tallador's modules for them alone.
# pyarrow has none either, where it is installed at all (not on Debian 13).
PACKAGE_CONFIG = """\
[mypy]
mypy_path = {python}

[mypy-django.*,rest_framework.*,pyarrow.*]
ignore_missing_imports = True

[mypy-tallador.django,tallador.django_app.*,tallador.django_migrations,tallador.rest_framework]
disallow_subclassing_any = False
"""


def test_strict_mypy_accepts_a_typed_user_of_the_python_interface(tmp_path):
    result = mypy(str(TEXT_USER), cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_the_typed_user_of_the_python_interface_runs(tmp_path):
    result = subprocess.run([sys.executable, str(TEXT_USER)], capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_strict_mypy_reports_each_misuse_of_the_python_interface(tmp_path):
    (tmp_path / "misuse.py").write_text(TEXT_MISUSES, encoding="utf-8")
    result = mypy("misuse.py", cwd=tmp_path)
    reported = {int(line.split(":")[1]) for line in result.stdout.splitlines() if ": error:" in line}
    assert reported == set(range(FIRST_TEXT_MISUSE, TEXT_MISUSES.count("\n") + 1)), result.stdout


def test_strict_mypy_accepts_the_package_sources(tmp_path):
    (tmp_path / "mypy.ini").write_text(PACKAGE_CONFIG.format(python=ROOT / "python"), encoding="utf-8")
    result = mypy("--config-file", "mypy.ini", "-p", "tallador", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def stub_namespaces():
    """{submodule: {function: [(parameter name, kind)]}} as the stub of each
    submodule of rs_text (rs_text/<submodule>.pyi) declares them."""
    namespaces = {}
    for stub in TEXT_STUBS.glob("*.pyi"):
        if stub.stem == "__init__":
            continue
        tree = ast.parse(stub.read_text(encoding="utf-8"))
        namespaces[stub.stem] = {
            function.name: [(arg.arg, "POSITIONAL_ONLY") for arg in function.args.posonlyargs]
            + [(arg.arg, "POSITIONAL_OR_KEYWORD") for arg in function.args.args]
            for function in tree.body
            if isinstance(function, ast.FunctionDef)
        }
    return namespaces


def test_rs_text_stub_imports_every_submodule():
    tree = ast.parse((TEXT_STUBS / "__init__.pyi").read_text(encoding="utf-8"))
    imported = {
        alias.asname
        for node in tree.body
        if isinstance(node, ast.ImportFrom) and node.level == 1
        for alias in node.names
        if alias.asname == alias.name
    }
    assert imported == stub_namespaces().keys()


def test_rs_text_stub_declares_every_function_with_its_parameters():
    declared = stub_namespaces()
    assert declared.keys() == {name for name, value in vars(rs_text).items() if isinstance(value, types.ModuleType)}
    for namespace, functions in declared.items():
        runtime = getattr(rs_text, namespace)
        names = {
            name for name, value in vars(runtime).items() if not name.startswith("_") and not isinstance(value, type)
        }
        assert names == functions.keys(), namespace
        for name, parameters in functions.items():
            signature = inspect.signature(getattr(runtime, name))
            assert [(p.name, p.kind.name) for p in signature.parameters.values()] == parameters, name


def test_rs_text_stubtest_finds_no_mismatch(tmp_path):
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "tallador.core.impl.rs_text"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stdout + result.stderr
