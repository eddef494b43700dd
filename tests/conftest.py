import importlib.machinery
import importlib.util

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


def measures_references_of(request, extension):
    """Skips the test under the leak check when `extension`, a native module it
    runs, was built for the release interpreter: the debug interpreter's total
    count of references misses that code's changes to it."""
    import sysconfig

    if not extension.__file__.endswith(sysconfig.get_config_var("EXT_SUFFIX")):
        skip_under_leak_check(request, f"{extension.__name__} is built for the release interpreter")
