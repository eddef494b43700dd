"""The distributions: `python -m build` makes an sdist and, from that sdist, a wheel;
the sdist holds exactly the build's sources, and the wheel installs into a fresh
virtual environment, offline, with its stubs and its command.  Every CPython here
that the package supports builds its own wheel from the sdist, which installs and
runs in an environment of that interpreter and needs no C++ runtime of the system."""

import fcntl
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile
import tomllib
import venv
import zipfile
from pathlib import Path

import pytest

from conftest import skip_under_leak_check

pytest.importorskip("build", reason="the build front end (python3-build) is not installed")

ROOT = Path(__file__).resolve().parent.parent
IMPL = "tallador/core/impl/"
VERSION = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["version"]
VERSIONS = ["3.13", "3.14", "3.15"]
THIS_VERSION = "{}.{}".format(*sys.version_info[:2])
# Whether an interpreter can build the package offline: headers, the build
# front end and backend, and ensurepip for its environments.
CAN_BUILD = """
import ensurepip, os, sysconfig, build, scikit_build_core
raise SystemExit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))
"""


@pytest.fixture(scope="module", autouse=True)
def not_under_leak_check(request):
    # The distributions are built and tried by other processes, whose counts
    # the leak check cannot read; the test run builds and tries them already.
    skip_under_leak_check(request, "the distributions are built and run by other processes")


# Where the runs of one test command share the wheels they build (the test
# and deep tasks name it): a wheel that the same interpreter and compiler
# build from an sdist of the same files is built once, by the first run
# that needs it, while the others wait for it.
WHEELHOUSE = os.environ.get("TALLADOR_WHEELHOUSE")


def built(command):
    done = subprocess.run(command, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]


def build_key(python, sdist):
    """What the wheel that `python` builds from `sdist` depends on: its files, the interpreter, the compilers."""
    key = hashlib.sha256()
    with tarfile.open(sdist) as archive:
        for member in sorted(archive.getmembers(), key=lambda member: member.name):
            key.update(member.name.encode() + b"\0")
            if member.isfile():
                key.update(archive.extractfile(member).read())
    for command in (
        [python, "-c", "import sys; print(sys.version, sys.abiflags)"],
        ["c++", "--version"],
        ["cmake", "--version"],
    ):
        key.update(subprocess.run(command, capture_output=True, check=True).stdout)
    key.update(os.environ.get("CXX", "").encode())
    return key.hexdigest()[:32]


def wheel_built_by(python, sdist, out):
    """The wheel that `python` builds from `sdist`, unpacked (as build does without --sdist or --wheel), into
    `out`, or the one built from the same files with the same interpreter and compilers that WHEELHOUSE holds."""
    if WHEELHOUSE:
        out = Path(WHEELHOUSE) / build_key(python, sdist)
        out.mkdir(parents=True, exist_ok=True)
    with open(out / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not list(out.glob("*.whl")):
            unpacked = out / "sdist"
            shutil.rmtree(unpacked, ignore_errors=True)
            with tarfile.open(sdist) as archive:
                archive.extractall(unpacked, filter="data")
            (source,) = unpacked.iterdir()
            built([python, "-m", "build", "--no-isolation", "--wheel", "--outdir", str(out), str(source)])
            shutil.rmtree(unpacked)
    (wheel,) = out.glob("*.whl")
    return wheel


@pytest.fixture(scope="module")
def dists(tmp_path_factory):
    """(sdist, wheel): the wheel is built from the unpacked sdist, so a file
    missing from the sdist fails the build."""
    out = tmp_path_factory.mktemp("dist")
    built([sys.executable, "-m", "build", "--no-isolation", "--sdist", "--outdir", str(out), str(ROOT)])
    (sdist,) = out.glob("*.tar.gz")
    return sdist, wheel_built_by(sys.executable, sdist, out)


def interpreter(version):
    """The path of CPython `version`, or a skip saying why it cannot build here."""
    path = shutil.which(f"python{version}")
    if path is None:
        pytest.skip(f"python{version} is not installed")
    if subprocess.run([path, "-c", CAN_BUILD], capture_output=True).returncode != 0:
        pytest.skip(f"python{version} lacks its headers, python3-build or ensurepip")
    return path


@pytest.fixture(scope="module")
def wheel_of(dists, tmp_path_factory):
    """wheel_of(version): the wheel that CPython `version` builds from the sdist
    (for this interpreter, the one of `dists`), built once."""
    sdist, this_wheel = dists
    wheels = {THIS_VERSION: this_wheel}

    def wheel(version):
        if version not in wheels:
            wheels[version] = wheel_built_by(interpreter(version), sdist, tmp_path_factory.mktemp(f"dist-{version}"))
        return wheels[version]

    return wheel


def build_sources():
    """The files a build needs, as found in the checkout."""
    top = {
        "pyproject.toml",
        "CMakeLists.txt",
        "README.md",
        "LICENSE",
        "verify/CMakeLists.txt",
        "verify/flags.cmake",
        "verify/sources.cmake",
    }
    trees = [
        path
        for folder in ("verify/src", "python/tallador")
        for path in (ROOT / folder).rglob("*")
        if path.is_file() and "__pycache__" not in path.parts and path.suffix not in {".pyc", ".so"}
    ]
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
    assert {
        f"{IMPL}rs_tallador/__init__.pyi",
        f"{IMPL}rs_tallador/rs_verify.pyi",
        "tallador/py.typed",
        "tallador/cli.py",
        "tallador/rut.py",
        "tallador/__main__.py",
    } <= names
    # The Django app: its command and its Spanish catalogue, compiled, for an installed package.
    assert {
        "tallador/django_app/apps.py",
        "tallador/django_app/management/commands/tallador_canonical_ruts.py",
        "tallador/django_app/locale/es/LC_MESSAGES/django.po",
        "tallador/django_app/locale/es/LC_MESSAGES/django.mo",
    } <= names
    assert {
        f"{IMPL}rs_text/{name}.pyi" for name in ("__init__", "rut", "plate", "batch", "transform", "generation", "cli")
    } <= names
    assert [name for name in names if name.startswith(IMPL + "rs_tallador.") and name.endswith(".so")]
    assert not [name for name in names if "__pycache__" in name or name.endswith(".pyc")]
    assert "tallador = tallador.cli:main" in entry_points
    assert licence == (ROOT / "LICENSE").read_text() and "MIT License" in licence
    headers = [line.partition(": ") for line in metadata.split("\n\n")[0].splitlines()]
    assert ("License-Expression", ": ", "MIT") in headers and ("License-File", ": ", "LICENSE") in headers
    for version in ("3.13", "3.14", "3.15"):
        assert ("Classifier", ": ", f"Programming Language :: Python :: {version}") in headers
    assert ("Classifier", ": ", "Typing :: Typed") in headers


@pytest.mark.parametrize("version", VERSIONS)
def test_wheel_installs_into_a_fresh_environment(wheel_of, version, tmp_path):
    python = sys.executable if version == THIS_VERSION else interpreter(version)
    wheel = wheel_of(version)
    tag = "cp" + version.replace(".", "")
    abi = tag + (sys.abiflags if python == sys.executable else "")  # cp314d from a debug build
    assert wheel.name.startswith(f"tallador-{VERSION}-{tag}-{abi}-"), wheel.name
    if python == sys.executable:
        venv.create(tmp_path / "env", with_pip=True)
    else:
        subprocess.run([python, "-m", "venv", str(tmp_path / "env")], check=True, capture_output=True)
    bin_dir = tmp_path / "env" / "bin"
    env = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}

    def run(*command):
        done = subprocess.run(command, capture_output=True, text=True, cwd=tmp_path, env=env)
        assert done.returncode == 0, done.stdout + done.stderr
        return done.stdout

    run(
        str(bin_dir / "python"),
        "-m",
        "pip",
        "install",
        "--quiet",
        "--no-index",
        "--no-deps",
        "--disable-pip-version-check",
        str(wheel),
    )
    shown = run(
        str(bin_dir / "python"),
        "-c",
        "import tallador.core.impl.rs_tallador as m\n"
        "from tallador.core.impl.rs_tallador.rs_verify import Ppu, calculate_verifier\n"
        "print(m.__file__, calculate_verifier(12345678), Ppu('bcd12').complete)",
    )
    where, verifier, complete = shown.split()
    assert Path(where).is_relative_to(tmp_path / "env")
    assert (verifier, complete) == ("5", "BCD012-3")
    assert run(str(bin_dir / "tallador"), "verifier", "12.345.678") == "5\n"
    assert (
        run(
            str(bin_dir / "python"),
            "-c",
            "import sys\nfrom tallador import plate, rut\n"
            "print(sys.version_info[:2], rut.format('123456785'), rut.is_valid_many(['6-K', '6-0']),"
            " plate.validate('bb-1234'))",
        )
        == f"{tuple(map(int, version.split('.')))} 12.345.678-5 [True, False] BB1234\n"
    )


@pytest.mark.skipif(shutil.which("auditwheel") is None, reason="auditwheel (python3-auditwheel) is not installed")
@pytest.mark.parametrize("version", VERSIONS)
def test_wheel_needs_no_cxx_runtime_of_the_system(wheel_of, version):
    """auditwheel finds a manylinux tag the wheel can carry, and no libstdc++ or
    libgcc_s among the libraries it needs: the modules carry their own runtime."""
    done = subprocess.run(["auditwheel", "show", str(wheel_of(version))], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    shown = " ".join(done.stdout.split())
    assert 'consistent with the following platform tag: "manylinux_2_' in shown, shown
    assert "libstdc++" not in shown and "libgcc_s" not in shown, shown


def test_a_shared_wheel_is_one_of_the_same_files_interpreter_and_compilers(tmp_path):
    def sdist_of(name, text, mtime):
        (tmp_path / "src.txt").write_text(text)
        path = tmp_path / f"{name}.tar.gz"
        with tarfile.open(path, "w:gz") as archive:
            info = archive.gettarinfo(tmp_path / "src.txt", arcname="tallador/src.txt")
            info.mtime = mtime
            with open(tmp_path / "src.txt", "rb") as file:
                archive.addfile(info, file)
        return path

    first, touched, edited = sdist_of("a", "one", 1), sdist_of("b", "one", 2), sdist_of("c", "two", 1)
    assert build_key(sys.executable, first) == build_key(sys.executable, touched)
    assert build_key(sys.executable, first) != build_key(sys.executable, edited)
    other = shutil.which("python3.13") or shutil.which("python3.15")
    if other and Path(other).resolve() != Path(sys.executable).resolve():
        assert build_key(sys.executable, first) != build_key(other, first)
