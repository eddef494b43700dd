"""The distributions: `python -m build` makes an sdist and, from that sdist, a wheel;
the sdist holds exactly the build's sources, and the wheel installs into a fresh
virtual environment, offline, with its stubs and its command."""

import os
import subprocess
import sys
import tarfile
import tomllib
import venv
import zipfile
from pathlib import Path

import pytest

pytest.importorskip("build", reason="the build front end (python3-build) is not installed")

ROOT = Path(__file__).resolve().parent.parent
IMPL = "tallador/core/impl/"
VERSION = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["version"]


@pytest.fixture(scope="module")
def dists(tmp_path_factory):
    """(sdist, wheel). Without --sdist or --wheel, build makes the wheel from the
    unpacked sdist, so a file missing from the sdist fails the build."""
    out = tmp_path_factory.mktemp("dist")
    done = subprocess.run([sys.executable, "-m", "build", "--no-isolation", "--outdir", str(out), str(ROOT)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    (sdist,), (wheel,) = out.glob("*.tar.gz"), out.glob("*.whl")
    return sdist, wheel


def build_sources():
    """The files a build needs, as found in the checkout."""
    top = {"pyproject.toml", "CMakeLists.txt", "README.md", "LICENSE", "verify/CMakeLists.txt",
           "verify/flags.cmake", "verify/sources.cmake"}
    trees = [path for folder in ("verify/src", "python/tallador") for path in (ROOT / folder).rglob("*")
             if path.is_file() and "__pycache__" not in path.parts and path.suffix not in {".pyc", ".so"}]
    return top | {path.relative_to(ROOT).as_posix() for path in trees}


def test_sdist_holds_exactly_the_build_sources(dists):
    sdist, _ = dists
    with tarfile.open(sdist) as archive:
        prefix, _, _ = archive.getnames()[0].partition("/")
        names = {member.name.removeprefix(prefix + "/") for member in archive.getmembers() if member.isfile()}
    assert prefix == f"tallador-{VERSION}"
    assert names == build_sources() | {"PKG-INFO"}


def test_wheel_holds_the_module_stubs_and_command(dists):
    _, wheel = dists
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        entry_points = archive.read(f"tallador-{VERSION}.dist-info/entry_points.txt").decode()
        metadata = archive.read(f"tallador-{VERSION}.dist-info/METADATA").decode()
        licence = archive.read(f"tallador-{VERSION}.dist-info/licenses/LICENSE").decode()
    assert {f"{IMPL}rs_tallador/__init__.pyi", f"{IMPL}rs_tallador/rs_verify.pyi", "tallador/py.typed",
            "tallador/cli.py", "tallador/rut.py", "tallador/__main__.py"} <= names
    assert {f"{IMPL}rs_text/{name}.pyi" for name in ("__init__", "rut", "plate", "batch", "generation", "cli")} <= names
    assert [name for name in names if name.startswith(IMPL + "rs_tallador.") and name.endswith(".so")]
    assert not [name for name in names if "__pycache__" in name or name.endswith(".pyc")]
    assert "tallador = tallador.cli:main" in entry_points
    assert licence == (ROOT / "LICENSE").read_text() and "MIT License" in licence
    headers = [line.partition(": ") for line in metadata.split("\n\n")[0].splitlines()]
    assert ("License-Expression", ": ", "MIT") in headers and ("License-File", ": ", "LICENSE") in headers
    assert ("Classifier", ": ", "Programming Language :: Python :: 3.14") in headers
    assert ("Classifier", ": ", "Typing :: Typed") in headers


def test_wheel_installs_into_a_fresh_environment(dists, tmp_path):
    _, wheel = dists
    venv.create(tmp_path / "env", with_pip=True)
    bin_dir = tmp_path / "env" / "bin"
    env = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}

    def run(*command):
        done = subprocess.run(command, capture_output=True, text=True, cwd=tmp_path, env=env)
        assert done.returncode == 0, done.stdout + done.stderr
        return done.stdout

    run(str(bin_dir / "python"), "-m", "pip", "install", "--quiet", "--no-index", "--no-deps",
        "--disable-pip-version-check", str(wheel))
    shown = run(str(bin_dir / "python"), "-c", "import tallador.core.impl.rs_tallador as m\n"
                "from tallador.core.impl.rs_tallador.rs_verify import Ppu, calculate_verifier\n"
                "print(m.__file__, calculate_verifier(12345678), Ppu('bcd12').complete)")
    where, verifier, complete = shown.split()
    assert Path(where).is_relative_to(tmp_path / "env")
    assert (verifier, complete) == ("5", "BCD012-3")
    assert run(str(bin_dir / "tallador"), "verifier", "12.345.678") == "5\n"
