"""Subinterpreters: importing the module in one fails with a clean ImportError or works, and nothing crashes.

Each case runs in a fresh interpreter process, so that a crash, at import or
at shutdown, shows as that process's failure and not as this one's.
"""

import subprocess
import sys
import textwrap

import pytest

# Calls every function, Ppu and an exception of each family; prints one line.
EXERCISE = """
import tallador.core.impl.rs_tallador as package
rv = package.rs_verify
results = [rv.calculate_verifier(12345678), rv.validate_rut(6, "k"), rv.normalize_ppu("bcd12"),
           rv.ppu_to_numeric("BB1234"), repr(rv.Ppu(" bcd12")),
           rv.generate(3, 0, 9, seed=1) == rv.generate(3, 0, 9, seed=1)]
for call, error in ((lambda: rv.Ppu("AB-123"), rv.UnknownFormat), (lambda: rv.validate_rut(1, ""), rv.EmptyVerifier),
                    (lambda: rv.generate(0, 0, 1), rv.InvalidInput), (lambda: rv.normalize_ppu(5), TypeError)):
    try:
        call()
    except error as raised:
        results.append(type(raised).__name__)
print("{where}", results, flush=True)
"""

EXPECTED = (
    "['5', True, 'BCD012', 5681234, \"Ppu(raw=' bcd12', normalized='BCD012', numeric='123012', "
    "verifier='3', complete='BCD012-3', format='LLLNN')\", True, 'UnknownFormat', 'EmptyVerifier', "
    "'InvalidInput', 'TypeError']"
)


def exercise(where):
    return EXERCISE.replace("{where}", where)


def run_python(script):
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, f"exit status {run.returncode}\n{run.stderr}"
    return run.stdout.splitlines()


def require_legacy_interpreters():
    try:
        import _interpreters
    except ImportError:
        pytest.skip("no _interpreters module")
    if not hasattr(_interpreters, "new_config"):
        pytest.skip("_interpreters cannot make a legacy configuration")


# Isolated interpreters have a GIL of their own.  The module is imported in
# one, through the package and as top-level rs_verify, before and after the
# main interpreter has imported it; then the main interpreter uses it.
ISOLATED = (
    textwrap.dedent("""
    from concurrent import interpreters
    import importlib.util
    path = importlib.util.find_spec("tallador.core.impl.rs_tallador").origin
    top_level = (
        "import importlib.machinery, importlib.util\\n"
        f"loader = importlib.machinery.ExtensionFileLoader('rs_verify', {path!r})\\n"
        f"spec = importlib.util.spec_from_file_location('rs_verify', {path!r}, loader=loader)\\n"
        "loader.exec_module(importlib.util.module_from_spec(spec))\\n"
    )
    for first_in_main in (False, True):
        if first_in_main:
            import tallador.core.impl.rs_tallador
        for code in ("import tallador.core.impl.rs_tallador\\n", top_level):
            interp = interpreters.create()
            try:
                interp.exec(code + EXERCISE_ISOLATED)
            except interpreters.ExecutionFailed as failure:
                assert failure.excinfo.type.__name__ == "ImportError", failure
                print("isolated ImportError", flush=True)
            interp.close()
    exec(EXERCISE_MAIN)
""")
    .replace("EXERCISE_ISOLATED", repr(exercise("isolated")))
    .replace("EXERCISE_MAIN", repr(exercise("main")))
)


def test_isolated_interpreter_refuses_or_works():
    pytest.importorskip("concurrent.interpreters", reason="concurrent.interpreters is new in CPython 3.14")
    lines = run_python(ISOLATED)
    assert lines[-1] == f"main {EXPECTED}"
    assert all(line in ("isolated ImportError", f"isolated {EXPECTED}") for line in lines[:-1])
    assert len(lines) == 5


# Legacy subinterpreters share the main interpreter's GIL and allocator, and
# so the module's process-wide classes; the first import may happen in one.
LEGACY = textwrap.dedent("""
    import _interpreters, gc, sys, threading
    config = _interpreters.new_config("legacy")
    CASE = sys.argv[1]

    def in_subinterpreter(code, destroy=True):
        interp = _interpreters.create(config)
        failure = _interpreters.exec(interp, code)
        assert failure is None, failure
        if destroy:
            _interpreters.destroy(interp)

    if CASE == "sub-first":
        in_subinterpreter({sub!r})
        gc.collect()
        exec({main!r})
    elif CASE == "main-first":
        exec({main!r})
        for _ in range(5):
            in_subinterpreter({sub!r})
        exec({main!r})
    elif CASE == "left-alive":
        in_subinterpreter({sub!r}, destroy=False)
        exec({main!r})
    elif CASE == "beside-threads":
        exec({main!r})
        stop = threading.Event()
        def keep_calling():
            rv = sys.modules["tallador.core.impl.rs_tallador"].rs_verify
            while not stop.is_set():
                rv.Ppu("bcd12"), rv.generate(5, 0, 100)
                try:
                    rv.validate_rut(1, "x")
                except rv.InvalidVerifier:
                    pass
        thread = threading.Thread(target=keep_calling)
        thread.start()
        for _ in range(3):
            in_subinterpreter({sub!r})
        stop.set()
        thread.join()
""").format(sub=exercise("sub"), main=exercise("main"))


@pytest.mark.parametrize(
    "case, printed",
    [
        ("sub-first", ["sub", "main"]),
        ("main-first", ["main"] + ["sub"] * 5 + ["main"]),
        ("left-alive", ["sub", "main"]),
        ("beside-threads", ["main"] + ["sub"] * 3),
    ],
    ids=lambda value: value if isinstance(value, str) else "",
)
def test_legacy_subinterpreter_works(case, printed):
    require_legacy_interpreters()
    lines = run_python(LEGACY.replace("sys.argv[1]", repr(case)))
    assert lines == [f"{where} {EXPECTED}" for where in printed]


# The classes are shared by every interpreter of the process.  A class
# whose version tag (the key of the attribute cache and of specialised
# code) came from one interpreter's own counter would be taken for a class
# of the other interpreter that got the same number: thousands of new
# classes bring the counters to the same values, then a cached lookup on
# one class answers for the other.  Each interpreter churns and then reads
# attributes of both kinds; nothing may be answered wrongly or crash.
CHURN = """
import tallador.core.impl.rs_tallador as package
rv = package.rs_verify
wrong = None
for i in range(6000):
    K = type("C%d" % i, (), {"__slots__": tuple("abcdefg"), "marker": i})
    K.marker; hasattr(rv.UnknownFormat, "marker")
    try:
        K.marker
    except AttributeError as error:
        wrong = str(error)
        break
def get(o): return o.g
k = K(); k.g = 1
for _ in range(50): get(k)
try:
    rv.Ppu("AB-123")
except rv.UnknownFormat as raised:
    raised.__suppress_context__ = True
    args = raised.args
    try:
        get(raised)
    except AttributeError as error:
        missing = str(error)
print("{where}", wrong, repr(missing), args, flush=True)
"""

CHURN_CASES = textwrap.dedent("""
    import _interpreters, sys
    CASE = sys.argv[1]
    churn = {churn!r}
    first = churn.replace("{{where}}", "sub")
    interp = _interpreters.create(_interpreters.new_config("legacy"))
    if CASE == "main-first":
        import tallador.core.impl.rs_tallador as package
        try:
            package.rs_verify.Ppu("AB-123")
        except package.rs_verify.UnknownFormat as raised:
            raised.args
        assert _interpreters.exec(interp, first) is None
    else:
        assert _interpreters.exec(interp, first) is None
        exec(churn.replace("{{where}}", "main"))
    _interpreters.destroy(interp)
""").format(churn=CHURN)

CHURNED = "None \"'UnknownFormat' object has no attribute 'g'\" (\"PPU does not match any known format: 'AB-123'.\",)"


@pytest.mark.parametrize("case, printed", [("main-first", ["sub"]), ("sub-first", ["sub", "main"])])
def test_classes_keep_their_identity_beside_new_classes(case, printed):
    require_legacy_interpreters()
    lines = run_python(CHURN_CASES.replace("sys.argv[1]", repr(case)))
    assert lines == [f"{where} {CHURNED}" for where in printed]


# An interpreter with an allocator of its own (isolated, whatever its GIL)
# would make the process-wide classes in memory that dies with it; it gets
# an ImportError instead, through the package and as top-level rs_verify,
# and the main interpreter then imports and works.
OWN_ALLOCATOR = textwrap.dedent("""
    import _interpreters, importlib.util
    path = importlib.util.find_spec("tallador.core.impl.rs_tallador").origin
    top_level = (
        "import importlib.machinery, importlib.util\\n"
        f"loader = importlib.machinery.ExtensionFileLoader('rs_verify', {path!r})\\n"
        f"spec = importlib.util.spec_from_file_location('rs_verify', {path!r}, loader=loader)\\n"
        "loader.exec_module(importlib.util.module_from_spec(spec))\\n"
    )
    for gil in ("own", "shared"):
        for code in ("import tallador.core.impl.rs_tallador\\n", top_level):
            config = _interpreters.new_config("isolated")
            config.gil = gil
            interp = _interpreters.create(config)
            failure = _interpreters.exec(interp, code)
            print(gil, failure.type.__name__, "subinterpreters" in failure.msg, flush=True)
            _interpreters.destroy(interp)
    exec(EXERCISE_MAIN)
""").replace("EXERCISE_MAIN", repr(exercise("main")))


def test_interpreter_with_its_own_allocator_gets_import_error():
    require_legacy_interpreters()
    lines = run_python(OWN_ALLOCATOR)
    assert lines == ["own ImportError True"] * 2 + ["shared ImportError True"] * 2 + [f"main {EXPECTED}"]


# No interpreter can rebind a class attribute, which would leave a function
# of a destroyed interpreter behind in a class that the others use.
REBIND = textwrap.dedent("""
    import _interpreters
    import tallador.core.impl.rs_tallador as package
    rv = package.rs_verify
    interp = _interpreters.create(_interpreters.new_config("legacy"))
    assert _interpreters.exec(interp, '''
    import tallador.core.impl.rs_tallador as package
    try:
        package.rs_verify.UnknownFormat.__str__ = lambda self: "replaced"
    except TypeError as error:
        print("sub", error, flush=True)
    ''') is None
    _interpreters.destroy(interp)
    try:
        rv.Ppu("AB-123")
    except rv.UnknownFormat as raised:
        print("main", str(raised), flush=True)
""")


def test_no_interpreter_rebinds_a_class_attribute():
    require_legacy_interpreters()
    assert run_python(REBIND) == [
        "sub cannot set '__str__' attribute of immutable type 'UnknownFormat'",
        "main PPU does not match any known format: 'AB-123'.",
    ]
