"""The installed type stubs: mypy --strict accepts a typed user of the whole API and
rejects misuse, stubtest finds no difference from the built module, and the stubs'
class hierarchy is the module's."""

import ast
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("mypy", reason="mypy is not installed")

from tallador.core.impl import rs_tallador  # noqa: E402

USER = Path(__file__).parent / "typing" / "user.py"
STUBS = Path(rs_tallador.__file__).parent / "rs_tallador"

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
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "tallador.core.impl.rs_tallador"],
                            capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "no issues found in 2 modules" in result.stdout


def test_stub_classes_have_the_bases_of_the_module(rv):
    tree = ast.parse((STUBS / "rs_verify.pyi").read_text(encoding="utf-8"))
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    assert set(rv.__all__) - {"calculate_verifier", "ppu_to_numeric", "normalize_ppu", "validate_rut",
                              "generate"} <= set(classes)
    for name in rv.__all__:
        if name in classes:
            bases = [ast.unparse(base) for base in classes[name].bases] or ["object"]
            assert bases == [base.__name__ for base in getattr(rv, name).__bases__], name


def test_stubs_and_marker_are_installed():
    package = Path(rs_tallador.__file__).parents[2]
    assert (package / "py.typed").is_file()
    assert sorted(path.name for path in STUBS.iterdir()) == ["__init__.pyi", "rs_verify.pyi"]
