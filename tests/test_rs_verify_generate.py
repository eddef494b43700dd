"""generate(n, min, max, seed=None): checks, draws, the result list, and a
call that holds the interpreter throughout."""

import collections
import errno
import gc
import itertools
import os
import signal
import subprocess
import sys
import threading
import time

import pytest


@pytest.mark.parametrize(
    "args, error, message",
    [
        ((0, 1, 10), "InvalidInput", "`n` must be greater than zero: '0' was given."),
        ((-3, -1, -1), "InvalidInput", "`n` must be greater than zero: '-3' was given."),
        ((3, -1, 10), "InvalidInput", "`min` and `max` must be non-negative: min='-1', max='10'."),
        ((3, 5, -2), "InvalidInput", "`min` and `max` must be non-negative: min='5', max='-2'."),
        ((3, 1, 10, -5), "InvalidInput", "`seed` must be non-negative: '-5' was given."),
        ((3, 10, 1, -5), "InvalidInput", "`seed` must be non-negative: '-5' was given."),
        ((3, 10, 1, -(2**63)), "InvalidInput", f"`seed` must be non-negative: '{-(2**63)}' was given."),
        ((3, 10, 1), "InvalidRange", "Invalid range: `min` '10' must be less than `max` '1'."),
        ((1, 5, 5), "InvalidRange", "Invalid range: `min` '5' must be less than `max` '5'."),
        ((11, 1, 10), "InsufficientRange", "Range too small to generate '11' unique RUTs: only '10' available."),
        (
            (2**31 - 1, 2**31 - 3, 2**31 - 1),
            "InsufficientRange",
            "Range too small to generate '2147483647' unique RUTs: only '3' available.",
        ),
    ],
)
def test_errors_in_order_of_checks(rv, args, error, message):
    with pytest.raises(getattr(rv, error)) as info:
        rv.generate(*args)
    assert info.value.args == (message,)
    assert isinstance(info.value, rv.GenerateException)


def test_seeded_lists_repeat_and_extend(rv):
    first = rv.generate(50, 100, 10**6, seed=0)
    assert first == rv.generate(50, 100, 10**6, seed=0)
    assert rv.generate(20, 100, 10**6, seed=0) == first[:20]
    assert rv.generate(50, 100, 10**6, seed=1) != first
    assert rv.generate(5, 0, 2**31 - 1, seed=2**63 - 1) == rv.generate(5, 0, 2**31 - 1, seed=2**63 - 1)


def test_records_are_distinct_in_range_with_verifiers(rv):
    result = rv.generate(3000, 17, 5000, seed=9)
    assert type(result) is list and len(result) == 3000
    values = [record["correlative"] for record in result]
    assert len(set(values)) == 3000 and min(values) >= 17 and max(values) <= 5000
    for record in result:
        assert type(record) is dict and list(record) == ["correlative", "verifier"]
        assert record["verifier"] == rv.calculate_verifier(record["correlative"])


@pytest.mark.parametrize("low, high", [(1, 10), (0, 1), (2**31 - 5, 2**31 - 1), (0, 999)])
def test_full_range_yields_every_value_once(rv, low, high):
    values = [record["correlative"] for record in rv.generate(high - low + 1, low, high, seed=4)]
    assert sorted(values) == list(range(low, high + 1))


def test_known_verifiers_of_drawn_values(rv):
    verifiers = {r["correlative"]: r["verifier"] for r in rv.generate(10, 1, 10, seed=3)}
    assert (verifiers[1], verifiers[6], verifiers[10]) == ("9", "K", "8")


def test_sparse_range_over_whole_31_bits(rv):
    values = [r["correlative"] for r in rv.generate(1000, 0, 2**31 - 1, seed=5)]
    assert len(set(values)) == 1000 and max(values) > 2**30


def test_draws_are_uniform(rv):
    # 10 values, first draw of many seeds: chi-square with 9 degrees of freedom.
    counts = [0] * 10
    seeds = 20000
    for seed in range(seeds):
        counts[rv.generate(1, 0, 9, seed=seed)[0]["correlative"]] += 1
    expected = seeds / 10
    chi_square = sum((c - expected) ** 2 / expected for c in counts)
    assert chi_square < 27.9  # p = 0.001


def test_unseeded_streams_differ_and_continue(rv):
    runs = [tuple(r["correlative"] for r in rv.generate(20, 0, 2**31 - 1)) for _ in range(3)]
    assert len(set(runs)) == 3
    seen = {}

    def draw(key):
        seen[key] = tuple(r["correlative"] for r in rv.generate(20, 0, 2**31 - 1))

    threads = [threading.Thread(target=draw, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(set(seen.values()) | set(runs)) == 7


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_forked_child_draws_a_fresh_stream(rv):
    rv.generate(5, 0, 2**31 - 1)  # key this thread's generator before forking
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        values = ",".join(str(r["correlative"]) for r in rv.generate(20, 0, 2**31 - 1))
        os.write(write_end, values.encode())
        os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        child = pipe.read()
    os.waitpid(pid, 0)
    parent = ",".join(str(r["correlative"]) for r in rv.generate(20, 0, 2**31 - 1))
    assert child and child != parent


# Draws for tens of milliseconds, in which the draws alone once detached from
# the interpreter and ran the signal handlers.
LARGE = (10**6, 0, 2**31 - 1)


def test_no_other_thread_runs_during_a_large_generate(rv):
    # The other thread notes the time each time it gets the interpreter, then
    # sleeps.  It may get it at the thread switches just before and after the
    # call, never during it: no note falls inside the call's time, less a
    # margin of a few switch intervals at either end.  No collection runs
    # meanwhile, whose pass over the million new dicts would come between
    # the call's end and the time taken after it.
    ticks, stop = [], threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.0005)

    other = threading.Thread(target=count)
    collecting = gc.isenabled()
    gc.disable()
    other.start()
    try:
        while len(ticks) < 3:
            time.sleep(0.001)
        start = time.monotonic()
        drawn = rv.generate(*LARGE)
        end = time.monotonic()
    finally:
        stop.set()
        other.join()
        if collecting:
            gc.enable()
    assert len(drawn) == LARGE[0]
    margin = 4 * sys.getswitchinterval()
    assert [tick for tick in ticks if start + margin < tick < end - margin] == []


class Interrupted(Exception):
    pass


def test_a_signal_during_generate_is_handled_after_it_returns(rv):
    # Two calls made from C, by map() as deque() consumes it, with no check
    # for signals between them: a handler run during the first finds the
    # second still to come; the signal comes 5 ms into the first.
    sizes = iter([LARGE[0], 10])
    left_when_handled = []

    def handler(signum, frame):
        left_when_handled.append(sizes.__length_hint__())
        raise Interrupted

    def python_call():
        """A call of Python code, which runs a pending handler at its start."""

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.005)
        try:
            collections.deque(map(rv.generate, sizes, itertools.repeat(0), itertools.repeat(2**31 - 1)), maxlen=0)
            python_call()
        except Interrupted:
            pass
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert left_when_handled == [0]


def test_memory_error_when_the_room_cannot_be_had():
    script = """
import resource
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
from tallador.core.impl.rs_tallador import rs_verify
try:
    rs_verify.generate(2**31 - 1, 0, 2**31 - 1)
except MemoryError:
    print("MemoryError")
try:
    rs_verify.generate(20_000_000, 0, 2**31 - 1, seed=1)
except MemoryError:
    print("MemoryError")
print(len(rs_verify.generate(1000, 0, 2**31 - 1, seed=1)))
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["MemoryError", "MemoryError", "1000"]


# Installs a seccomp filter by which getrandom(2) fails with ENOSYS for the
# rest of the process (printing "unsupported" where that cannot be done),
# then draws without a seed: generate on a fresh thread and on the main
# thread, a stream, and generate again past the re-keying of a generator
# keyed before the filter.
WITHOUT_ENTROPY = """
import ctypes, errno, platform, threading
from tallador.core.impl.rs_tallador import rs_verify
from tallador.core.impl.rs_text import _InternalFault
from tallador.rut import iter_ruts

GETRANDOM = {"x86_64": 318, "aarch64": 278}.get(platform.machine())

class SockFilter(ctypes.Structure):
    _fields_ = [("code", ctypes.c_ushort), ("jt", ctypes.c_ubyte), ("jf", ctypes.c_ubyte), ("k", ctypes.c_uint)]

class SockFprog(ctypes.Structure):
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.POINTER(SockFilter))]

def deny_getrandom():
    if GETRANDOM is None:
        return False
    program = (SockFilter * 4)(
        SockFilter(0x20, 0, 0, 0),                 # load the system call's number
        SockFilter(0x15, 0, 1, GETRANDOM),         # getrandom?
        SockFilter(0x06, 0, 0, 0x00050000 | errno.ENOSYS),  # then fail with ENOSYS
        SockFilter(0x06, 0, 0, 0x7FFF0000),        # else allow
    )
    libc = ctypes.CDLL(None, use_errno=True)
    return (libc.prctl(38, 1, 0, 0, 0) == 0  # PR_SET_NO_NEW_PRIVS
            and libc.prctl(22, 2, ctypes.byref(SockFprog(4, program)), 0, 0) == 0)  # a seccomp filter

def draw(n=3):
    try:
        rs_verify.generate(n, 0, 2**31 - 1)
    except BaseException as fault:  # the internal fault, which is no Exception
        kind = type(fault)
        print(f"{kind.__module__}.{kind.__name__}", kind is _InternalFault, isinstance(fault, Exception), fault,
              flush=True)

def stream():
    try:
        list(iter_ruts(3, 1, 9))
    except OSError as error:
        print(type(error).__name__, error.errno == errno.ENOSYS, error.strerror, flush=True)

rs_verify.generate(3, 0, 9)  # the main thread's generator, keyed before the filter
if not deny_getrandom():
    print("unsupported")
else:
    thread = threading.Thread(target=draw)
    thread.start()
    thread.join()
    stream()
    draw(2_000_000)  # words of more than 2**16 blocks: the generator is re-keyed
    print(rs_verify.generate(3, 0, 9, seed=1) == rs_verify.generate(3, 0, 9, seed=1))
"""


def test_entropy_failure_is_an_internal_fault_of_generate_and_an_os_error_of_streams():
    run = subprocess.run([sys.executable, "-c", WITHOUT_ENTROPY], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    if run.stdout == "unsupported\n":
        pytest.skip("seccomp filters are not available")
    reason = os.strerror(errno.ENOSYS)
    assert run.stdout.splitlines() == [
        f"rs_verify.InternalFault True False The thread's random generator could not be initialised: {reason}",
        f"OSError True The thread's random generator could not be initialised: {reason}",
        f"rs_verify.InternalFault True False The thread's random generator could not be re-keyed: {reason}",
        "True",
    ]
