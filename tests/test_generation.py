"""iter_ruts and write_ruts: generate's RUTs streamed, formatted and written natively;
and generate itself letting go of the interpreter and stopping at a signal."""

import csv
import io
import json
import os
import subprocess
import sys
import textwrap

import pytest

from tallador._generation import iter_ruts, write_ruts
from tallador.rut import Rut, format_rut

# One request per form of the seen set and mapping: a byte map over a full
# small range (half-words), a table, a bitmap, and a table large enough to
# be filled through prefetches.
REQUESTS = [
    (1000, 0, 999, 3),
    (3000, 17, 5000, 9),
    (5000, 100, 60000, 1),
    (70000, 0, 2**31 - 1, 1),
    (20000, 1_000_000, 25_000_000, 7),
]

FORMATS = ["plain", "csv", "jsonl"]


def python_rows(drawn, form, dotted):
    """The text of generate's list as the command line formatted it in Python."""
    out = io.StringIO()
    rows = [{"rut": format_rut(item["correlative"], item["verifier"], dotted=dotted), **item} for item in drawn]
    if form == "csv":
        writer = csv.DictWriter(out, fieldnames=["rut", "correlative", "verifier"], lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
    elif form == "jsonl":
        out.writelines(json.dumps(row, ensure_ascii=False) + "\n" for row in rows)
    else:
        out.writelines(row["rut"] + "\n" for row in rows)
    return out.getvalue().encode()


@pytest.mark.parametrize("request_", REQUESTS, ids=str)
def test_iter_ruts_yields_generates_list(rv, request_):
    drawn = rv.generate(*request_)
    streamed = list(iter_ruts(*request_))
    assert streamed == [Rut(item["correlative"], item["verifier"]) for item in drawn]
    assert all(type(rut) is Rut for rut in streamed[:10])


def test_iter_ruts_is_lazy_and_ends(rv):
    stream = iter_ruts(10, 1, 10, seed=3)
    assert iter(stream) is stream
    first = [next(stream) for _ in range(4)]
    rest = list(stream)
    assert sorted(rut.number for rut in first + rest) == list(range(1, 11))
    assert list(stream) == []
    with pytest.raises(StopIteration):
        next(stream)


def test_iter_ruts_without_seed_draws_distinct_values():
    numbers = [rut.number for rut in iter_ruts(50_000, 0, 60_000)]
    assert len(set(numbers)) == 50_000
    assert min(numbers) >= 0 and max(numbers) <= 60_000


@pytest.mark.parametrize("dotted", [False, True])
@pytest.mark.parametrize("form", FORMATS)
@pytest.mark.parametrize("request_", REQUESTS[::2] + [(40_000, 0, 2**31 - 1, 5)], ids=str)
def test_write_ruts_bytes_equal_pythons_formatting(rv, request_, form, dotted):
    expected = python_rows(rv.generate(*request_), form, dotted)
    out = io.BytesIO()
    assert write_ruts(out, *request_, format=form, dotted=dotted) == request_[0]
    assert out.getvalue() == expected


class Trickle(io.RawIOBase):
    """A raw file that takes at most 1000 bytes a write, as a raw file may."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        taken = bytes(b[:1000])
        self.data += taken
        return len(taken)


@pytest.mark.parametrize("target", ["fd", "file", "raw", "trickle"])
def test_write_ruts_to_each_kind_of_target(rv, tmp_path, target):
    request_ = (30_000, 0, 10**9, 2)
    expected = python_rows(rv.generate(*request_), "csv", False)
    path = tmp_path / "ruts.csv"
    if target == "fd":
        fd = os.open(path, os.O_WRONLY | os.O_CREAT)
        try:
            assert write_ruts(fd, *request_, format="csv") == 30_000
        finally:
            os.close(fd)
        assert path.read_bytes() == expected
    elif target in ("file", "raw"):
        with open(path, "wb", buffering=0 if target == "raw" else -1) as file:
            assert write_ruts(file, *request_, format="csv") == 30_000
        assert path.read_bytes() == expected
    else:
        trickle = Trickle()
        assert write_ruts(trickle, *request_, format="csv") == 30_000
        assert bytes(trickle.data) == expected


def test_write_after_iterating_writes_the_rest(rv):
    drawn = rv.generate(9000, 0, 10**6, seed=4)
    stream = iter_ruts(9000, 0, 10**6, seed=4)
    taken = [next(stream) for _ in range(5000)]
    out = io.BytesIO()
    assert stream.write(out) == 4000
    assert taken == [Rut(item["correlative"], item["verifier"]) for item in drawn[:5000]]
    assert out.getvalue() == python_rows(drawn[5000:], "plain", False)
    assert stream.write(out) == 0


@pytest.mark.parametrize(
    "args",
    [(0, 1, 10), (3, -1, 10), (3, 10, 1), (1, 5, 5), (11, 1, 10), (3, 1, 10, -5), (3, 10, 1, -5)],
    ids=str,
)
def test_bad_requests_raise_as_generate_does(rv, args):
    with pytest.raises(rv.GenerateException) as expected:
        rv.generate(*args)
    out = io.BytesIO()
    for call in (lambda: iter_ruts(*args), lambda: write_ruts(out, *args)):
        with pytest.raises(type(expected.value)) as raised:
            call()
        assert str(raised.value) == str(expected.value)
    assert out.getvalue() == b""


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda out: write_ruts(out, "3", 1, 10), TypeError),
        (lambda out: write_ruts(out, 3, 1, 2**31), OverflowError),
        (lambda out: write_ruts(out, 3, 1, 10, seed="1"), TypeError),
        (lambda out: write_ruts(out, 3, 1, 10, format="xml"), ValueError),
        (lambda out: write_ruts(out, 3, 1, 10, format=b"csv"), TypeError),
        (lambda out: write_ruts(-1, 3, 1, 10), ValueError),
        (lambda out: write_ruts("out.txt", 3, 1, 10), TypeError),
        (lambda out: write_ruts(io.StringIO(), 3, 1, 10), TypeError),
    ],
)
def test_bad_arguments_raise_before_anything_is_written(call, error):
    out = io.BytesIO()
    with pytest.raises(error):
        call(out)
    assert out.getvalue() == b""


def test_a_full_disk_raises_enospc():
    fd = os.open("/dev/full", os.O_WRONLY)
    try:
        with pytest.raises(OSError) as raised:
            write_ruts(fd, 100_000, 0, 10**6, seed=1)
    finally:
        os.close(fd)
    assert raised.value.errno == 28  # ENOSPC


def test_a_closed_pipe_raises_broken_pipe():
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        with pytest.raises(BrokenPipeError):
            write_ruts(write_end, 100_000, 0, 10**6, seed=1)
    finally:
        os.close(write_end)


def test_a_failing_write_method_raises_its_error():
    class Failing(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError) as raised:
        write_ruts(Failing(), 10, 0, 100)
    assert raised.value.errno == 28


def run_child(script, timeout=120, guarded=False):
    """Runs `script` in a fresh interpreter, after GUARD if `guarded`; returns its standard output."""
    code = (textwrap.dedent(GUARD) if guarded else "") + textwrap.dedent(script)
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout)
    assert run.returncode == 0, run.stderr
    return run.stdout


# Builds where every draw is slower: the debug interpreter's (-O0), or one
# with AddressSanitizer preloaded.
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")
SLOW_BUILD = hasattr(sys, "gettotalrefcount") or SANITIZED

# Should a child miss the signal, it must not build a list of 10**8 dicts:
# its address space is capped (but under AddressSanitizer, which reserves
# terabytes), and it ends itself after a minute.
GUARD = f"""
    import faulthandler, resource
    faulthandler.dump_traceback_later(60, exit=True)
    if not {SANITIZED}:
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
"""

# The draw of 10**8 values takes seconds (far longer in a slow build); a
# signal 0.3 s in must stop it long before that, with KeyboardInterrupt,
# while another thread keeps counting.
INTERRUPT = """
    import os, signal, threading, time
    from tallador.core.impl.rs_tallador import rs_verify
    from tallador._generation import write_ruts
    count, done = 0, False

    def counter():
        global count
        while not done:
            count += 1

    thread = threading.Thread(target=counter)
    thread.start()
    threading.Timer(0.3, signal.pthread_kill, (threading.main_thread().ident, signal.SIGINT)).start()
    start = time.monotonic()
    counted = count
    try:
        CALL
    except KeyboardInterrupt:
        print("KeyboardInterrupt", time.monotonic() - start, count - counted)
    done = True
    thread.join()
    print(len(rs_verify.generate(5, 0, 2**31 - 1)), len(rs_verify.generate(70000, 0, 2**31 - 1)))
"""


@pytest.mark.parametrize(
    "call",
    [
        "rs_verify.generate(10**8, 0, 2**31 - 1)",
        "rs_verify.generate(10**8, 0, 2**31 - 1, seed=1)",
        "write_ruts(os.open(os.devnull, os.O_WRONLY), 10**8, 0, 2**31 - 1, format='csv')",
        "write_ruts(open(os.devnull, 'wb'), 10**8, 0, 2**31 - 1)",
        "write_ruts(os.open(os.devnull, os.O_WRONLY), 2**31 - 1, 0, 2**31 - 1)",
    ],
)
def test_sigint_stops_a_long_draw_while_other_threads_run(call):
    words = run_child(INTERRUPT.replace("CALL", call), guarded=True).split()
    assert words[0] == "KeyboardInterrupt"
    assert float(words[1]) < (8.0 if SLOW_BUILD else 2.0)
    assert int(words[2]) > 1000  # the counting thread ran during the draw
    assert words[3:] == ["5", "70000"]


def test_sigint_while_writing_a_file_leaves_whole_lines(tmp_path):
    path = tmp_path / "ruts.txt"
    out = run_child(f"""
        import os, signal, threading
        from tallador._generation import write_ruts
        threading.Timer(0.3, signal.pthread_kill, (threading.main_thread().ident, signal.SIGINT)).start()
        fd = os.open({str(path)!r}, os.O_WRONLY | os.O_CREAT)
        try:
            write_ruts(fd, 10**8, 0, 2**31 - 1, seed=3, dotted=True)
        except KeyboardInterrupt:
            print("KeyboardInterrupt")
    """, guarded=True)
    assert out.split() == ["KeyboardInterrupt"]
    data = path.read_bytes()
    assert data.endswith(b"\n")
    lines = data.decode().splitlines()
    assert 0 < len(lines) < 10**8
    streamed = iter_ruts(10**8, 0, 2**31 - 1, seed=3)
    assert lines[:1000] == [format_rut(*next(streamed), dotted=True) for _ in range(min(1000, len(lines)))]


def test_streaming_holds_the_seen_set_not_the_list():
    # 3 million rows over a range of 10**9: a table of 24 MB, where
    # generate's list would take about 700 MB.  VmHWM, not ru_maxrss, which
    # a child inherits from the process it was forked from.
    out = run_child("""
        import os
        from tallador._generation import write_ruts
        fd = os.open(os.devnull, os.O_WRONLY)
        print(write_ruts(fd, 3 * 10**6, 0, 10**9, seed=1, format="jsonl"))
        with open("/proc/self/status") as status:
            print(next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) // 1024)
    """)
    rows, peak_mb = map(int, out.split())
    assert rows == 3 * 10**6
    assert peak_mb < 24 + 64


def test_a_file_size_limit_leaves_only_whole_lines(rv, tmp_path):
    # The limit cuts a write short in the middle of a line; the next write
    # fails with EFBIG, and the part line is cut off again.
    path = tmp_path / "ruts.txt"
    out = run_child(f"""
        import os, resource, signal
        from tallador._generation import write_ruts
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100_003, resource.RLIM_INFINITY))
        fd = os.open({str(path)!r}, os.O_WRONLY | os.O_CREAT)
        try:
            write_ruts(fd, 50_000, 0, 10**9, seed=8, format="jsonl")
        except OSError as error:
            print(error.errno)
    """)
    assert int(out) == 27  # EFBIG
    data = path.read_bytes()
    assert 100_003 - 80 < len(data) < 100_003 and data.endswith(b"\n")
    assert python_rows(rv.generate(50_000, 0, 10**9, seed=8), "jsonl", False).startswith(data)


def test_threads_sharing_a_stream_share_out_its_ruts(rv):
    import threading

    stream = iter_ruts(60_000, 0, 10**6, seed=6)
    taken = [[], []]

    def take(mine):
        for rut in stream:
            mine.append(rut)

    threads = [threading.Thread(target=take, args=(mine,)) for mine in taken]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    expected = [Rut(item["correlative"], item["verifier"]) for item in rv.generate(60_000, 0, 10**6, seed=6)]
    assert sorted(taken[0] + taken[1]) == sorted(expected)
