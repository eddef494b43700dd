"""Reference and memory-block leak check, for a debug build of the interpreter.

Loaded with `-p leak_check` (this folder on PYTHONPATH) and switched on with
`--leak-check`.  Each test body then runs several times over the same
fixtures: warm-up runs fill the caches that a first call fills (the
UTF-8 form of a constant str, compiled regular expressions, interned names),
then each measured run records how far sys.gettotalrefcount() and
sys.getallocatedblocks() moved.  A test leaks when one of them grew on every
measured run, the rule that tells a steady leak from the noise of caches that
fill once.  Failing calls count like any other: most bodies here assert that
an exception is raised, so the error paths are repeated as well.

Before the measured runs, the objects that exist are collected and then
frozen (gc.freeze), so that the collection after each run walks only what
the runs made.  They stay frozen for the tests that follow, so that the
collection before a test's runs walks only what was made since the last
test's: a full collection, which walks every object of the session, comes
once every FULL_COLLECTION_EVERY tests, to free what frozen objects left as
garbage, and after a test that hypothesis drives, which runs unfrozen.  The
counts that a test's runs are judged by are the same either way: garbage
that no one can reach is not touched by the runs.
"""

import gc
import sys

import pytest

WARM_UP_RUNS = 2  # the first run included
MEASURED_RUNS = 3
FULL_COLLECTION_EVERY = 100  # measured tests

# Audit events of starting another process.
PROCESS_EVENTS = {"subprocess.Popen", "os.fork", "os.forkpty", "os.posix_spawn", "os.spawn", "os.system", "os.exec"}


class ProcessWatch:
    """Notes, from an audit hook, whether a test run started another process."""

    def __init__(self):
        self.started = False
        sys.addaudithook(self.hook)

    def hook(self, event, args):
        if event in PROCESS_EVENTS:
            self.started = True


process_watch = None
measured_tests = 0


def pytest_addoption(parser):
    parser.addoption(
        "--leak-check",
        action="store_true",
        help="repeat each test and fail when references or memory blocks keep growing",
    )


def pytest_configure(config):
    global process_watch
    if not config.getoption("--leak-check"):
        return
    if not hasattr(sys, "gettotalrefcount"):
        raise pytest.UsageError("--leak-check needs a debug build of the interpreter (sys.gettotalrefcount)")
    process_watch = ProcessWatch()


def pytest_unconfigure(config):
    if process_watch is not None:
        gc.unfreeze()


def reset_fixtures(arguments):
    """Undoes what a run left in the fixtures that gather it, so that runs start alike."""
    if "monkeypatch" in arguments:
        arguments["monkeypatch"].undo()
    for name in ("capsys", "capsysbinary", "capfd", "capfdbinary"):
        if name in arguments:
            arguments[name].readouterr()
    for name in ("caplog", "recwarn"):
        if name in arguments:
            arguments[name].clear()


def counts():
    gc.collect()
    if hasattr(sys, "_clear_internal_caches"):
        sys._clear_internal_caches()
    return sys.gettotalrefcount(), sys.getallocatedblocks()


def freeze_what_exists():
    """Collects what is not frozen yet, everything now and then, and freezes what is left."""
    global measured_tests
    if measured_tests % FULL_COLLECTION_EVERY == 0:
        gc.unfreeze()
    measured_tests += 1
    gc.collect()
    gc.freeze()


def measured_deltas(run):
    """How far the two counts moved over each measured run: two lists."""
    ref_deltas, block_deltas = [], []
    freeze_what_exists()
    refs, blocks = counts()
    for _ in range(MEASURED_RUNS):
        run()
        new_refs, new_blocks = counts()
        ref_deltas.append(new_refs - refs)
        block_deltas.append(new_blocks - blocks)
        refs, blocks = new_refs, new_blocks
    return ref_deltas, block_deltas


@pytest.hookimpl(tryfirst=True)
def pytest_pyfunc_call(pyfuncitem):
    if process_watch is None:
        return None
    function = pyfuncitem.obj
    arguments = {name: pyfuncitem.funcargs[name] for name in pyfuncitem._fixtureinfo.argnames}
    driven_by_hypothesis = getattr(function, "is_hypothesis_test", False)
    if driven_by_hypothesis:
        # Hypothesis looks for the referrers of what it is given, which
        # gc.get_referrers does not find among frozen objects.
        gc.unfreeze()
    process_watch.started = False
    function(**arguments)
    # Run once only: a test that starts another process (its allocations
    # depend on that process) or says so (conftest.run_once_under_leak_check),
    # and one that hypothesis drives (hypothesis's own caches grow as it
    # explores).
    if process_watch.started or driven_by_hypothesis or getattr(pyfuncitem, "leak_check_once", False):
        return True

    def run():
        reset_fixtures(arguments)
        function(**arguments)

    for _ in range(WARM_UP_RUNS - 1):
        run()
    ref_deltas, block_deltas = measured_deltas(run)
    if all(delta > 0 for delta in ref_deltas):
        pytest.fail(f"references leak: {ref_deltas} more after each run", pytrace=False)
    if all(delta > 0 for delta in block_deltas):
        pytest.fail(f"memory blocks leak: {block_deltas} more after each run", pytrace=False)
    return True
