import importlib
import importlib.machinery
import importlib.util
import sys

import pytest

from tallador.core.impl import rs_tallador


@pytest.fixture(scope="session")
def rv():
    """The submodule rs_verify, reached through the package."""
    return rs_tallador.rs_verify


@pytest.fixture(scope="session")
def top_level_rs_verify():
    """The same extension file loaded a second time as top-level `rs_verify`."""
    loader = importlib.machinery.ExtensionFileLoader("rs_verify", rs_tallador.__file__)
    spec = importlib.util.spec_from_file_location("rs_verify", rs_tallador.__file__, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def configure_django():
    """Django set up for the tests, once per process, with the project of
    tests/django_project: tallador's app, the admin, an app of taxpayers."""
    import os

    import django
    from django.conf import settings

    if not settings.configured:
        os.environ["DJANGO_SETTINGS_MODULE"] = "django_project.settings"
        django.setup()


def skip_under_leak_check(request, reason):
    """Skips the test when the leak check (tests/leak_check.py) repeats it: for a
    test whose repeated runs that check cannot measure, for `reason`."""
    if request.config.getoption("--leak-check", default=False):
        pytest.skip(f"not measurable by the leak check: {reason}")


def run_once_under_leak_check(request):
    """Has the leak check (tests/leak_check.py) run the test once, unmeasured, as
    it runs a test that starts a process: for one whose allocations depend on
    processes that it reuses rather than starts (a pool's workers, which a
    fork server forks with no audit event in this process)."""
    request.node.leak_check_once = True


def measures_references_of(request, extension):
    """Skips the test under the leak check when `extension`, a native module it
    runs, was built for the release interpreter: the debug interpreter's total
    count of references misses that code's changes to it."""
    import sysconfig

    if not extension.__file__.endswith(sysconfig.get_config_var("EXT_SUFFIX")):
        skip_under_leak_check(request, f"{extension.__name__} is built for the release interpreter")


INTERPRETER = "CPython {}.{}".format(*sys.version_info[:2])


def importable(name):
    """(the module `name`, None), or (None, why it cannot be had here): a
    package that only the tests use may be missing, or installed without a
    compiled part for this interpreter (Debian builds NumPy, pyarrow and
    pydantic-core for some CPythons only)."""
    try:
        return importlib.import_module(name), None
    except ImportError as error:
        if importlib.util.find_spec(name.partition(".")[0]) is None:
            return None, f"{name} is not installed for {INTERPRETER}"
        return None, f"{name} is not built for {INTERPRETER} ({missing_module(error)} is missing)"


def third_party(name, minversion=None):
    """The module `name`, or a skip (of the test, or of the whole file when
    called at its top) that says why it cannot be had (see importable)."""
    __tracebackhide__ = True  # the skip is reported at the caller's line
    module, reason = importable(name)
    if module is not None and minversion is not None:
        from packaging.version import Version

        if Version(module.__version__) < Version(minversion):
            reason = f"{name} {module.__version__} is older than {minversion}"
    if reason is not None:
        # Raised outside any handler, so that the skip carries no chained
        # ImportError: 3.15's traceback module re-imports the package to word one.
        pytest.skip(reason, allow_module_level=True)
    return module


def missing_module(error):
    """The name of the module whose absence raised `error`, an ImportError,
    found along its chain of causes (a package often words its own)."""
    while error is not None:
        if isinstance(error, ImportError) and error.name:
            return error.name
        error = error.__cause__ or error.__context__
    return "a part of it"


def interpreter_message(call, *args):
    """The message of the TypeError that `call(*args)` raises: the
    interpreter's own wording, which differs from one CPython to the next."""
    with pytest.raises(TypeError) as info:
        call(*args)
    return str(info.value)
