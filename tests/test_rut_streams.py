"""iter_ruts and write_ruts: generate's RUTs streamed, formatted and written natively,
letting go of the interpreter and stopping at a signal; and whatever ends a write (a
full disk, a file size limit, a stalled reader, Ctrl-C, a fork) leaves the stream right
after the last row that reached the output, without a byte lost or a number drawn twice."""

import ctypes
import errno
import fcntl
import inspect
import io
import os
import re
import signal
import subprocess
import sys
import termios
import textwrap
import threading
import time
import warnings

import pytest

from python_rows import python_rows
from tallador._generation import iter_ruts, write_ruts
from tallador.rut import Rut, format_rut

# One request per form of the seen set and mapping: a byte map over a full
# small range (half-words), a table, a bitmap, and a table large enough to
# be filled through prefetches.
REQUESTS = [
    (1000, 1, 1000, 3),
    (3000, 17, 5000, 9),
    (5000, 100, 60000, 1),
    (70000, 1, 999_999_999, 1),
    (20000, 1_000_000, 25_000_000, 7),
]

FORMATS = ["plain", "csv", "jsonl"]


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
    numbers = [rut.number for rut in iter_ruts(50_000, 1, 60_000)]
    assert len(set(numbers)) == 50_000
    assert min(numbers) >= 0 and max(numbers) <= 60_000


@pytest.mark.parametrize("dotted", [False, True])
@pytest.mark.parametrize("form", FORMATS)
@pytest.mark.parametrize("request_", REQUESTS[::2] + [(40_000, 1, 999_999_999, 5)], ids=str)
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
    request_ = (30_000, 1, 999_999_999, 2)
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
    drawn = rv.generate(9000, 1, 10**6, seed=4)
    stream = iter_ruts(9000, 1, 10**6, seed=4)
    taken = [next(stream) for _ in range(5000)]
    out = io.BytesIO()
    assert stream.write(out) == 4000
    assert taken == [Rut(item["correlative"], item["verifier"]) for item in drawn[:5000]]
    assert out.getvalue() == python_rows(drawn[5000:], "plain", False)
    assert stream.write(out) == 0


@pytest.mark.parametrize(
    "args, message",
    [
        ((0, 1, 10), "argument 'n' must be at least 1, not 0"),
        ((-(2**70), 1, 10), f"argument 'n' must be at least 1, not {-(2**70)}"),
        ((3, 0, 10), "argument 'min' must be at least 1, the least number of a RUT, not 0"),
        ((3, -1, 10), "argument 'min' must be at least 1, the least number of a RUT, not -1"),
        ((3, 1, 10**9), "argument 'max' must be at most 999999999, the greatest number of a RUT, not 1000000000"),
        (
            (3, 10**9, 2**31 - 1),
            "argument 'max' must be at most 999999999, the greatest number of a RUT, not 2147483647",
        ),
        ((3, 1, 2**70), f"argument 'max' must be at most 999999999, the greatest number of a RUT, not {2**70}"),
        ((3, 1, 10, -5), "argument 'seed' must be at least 0, not -5"),
        ((3, 1, 10, 2**63), f"argument 'seed' must be at most {2**63 - 1}, not {2**63}"),
        ((3, 10, 1), "argument 'max' must be greater than min (10), not 1"),
        ((1, 5, 5), "argument 'max' must be greater than min (5), not 5"),
        ((11, 1, 10), "argument 'n' must be at most max - min + 1 (10), not 11"),
        ((2**40, 1, 10), f"argument 'n' must be at most max - min + 1 (10), not {2**40}"),
    ],
)
def test_arguments_beyond_their_limits_raise_value_errors_naming_them(args, message):
    out = io.BytesIO()
    for call in (lambda: iter_ruts(*args), lambda: write_ruts(out, *args)):
        with pytest.raises(ValueError) as raised:
            call()
        assert type(raised.value) is ValueError and str(raised.value) == message
    assert out.getvalue() == b""


def test_the_limits_hold_every_rut_that_validate_accepts(rv):
    from tallador import rut

    drawn = list(iter_ruts(5, 999_999_995, 999_999_999, seed=1)) + list(iter_ruts(2, 1, 2, seed=1))
    assert sorted(number for number, _ in drawn) == [
        1,
        2,
        999_999_995,
        999_999_996,
        999_999_997,
        999_999_998,
        999_999_999,
    ]
    assert all(rut.is_valid(format_rut(*item, dotted=True)) for item in drawn)
    assert len(rv.generate(3, 0, 2**31 - 1, seed=1)) == 3  # rs_verify.generate keeps its own range


@pytest.mark.parametrize("stream", [io.StringIO(), io.TextIOWrapper(io.BytesIO())], ids=type)
def test_a_text_stream_is_refused_naming_its_buffer(stream):
    with pytest.raises(TypeError, match=r"not the text stream .*sys\.stdout\.buffer"):
        write_ruts(stream, 3, 1, 10)
    assert stream.tell() == 0


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda out: write_ruts(out, "3", 1, 10), TypeError),
        (lambda out: write_ruts(out, 3, 1, 2**31), ValueError),
        (lambda out: write_ruts(out, 3.0, 1, 10), TypeError),
        (lambda out: write_ruts(out, 3, 1, 10, seed="1"), TypeError),
        (lambda out: write_ruts(out, 3, 1, 10, format="xml"), ValueError),
        (lambda out: write_ruts(out, 3, 1, 10, format=b"csv"), TypeError),
        (lambda out: write_ruts(-1, 3, 1, 10), ValueError),
        (lambda out: write_ruts(3.5, 3, 1, 10), TypeError),
        (lambda out: write_ruts(object(), 3, 1, 10), TypeError),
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
            write_ruts(fd, 100_000, 1, 10**6, seed=1)
    finally:
        os.close(fd)
    assert raised.value.errno == 28  # ENOSPC


def test_a_closed_pipe_raises_broken_pipe():
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        with pytest.raises(BrokenPipeError):
            write_ruts(write_end, 100_000, 1, 10**6, seed=1)
    finally:
        os.close(write_end)


def test_a_failing_write_method_raises_its_error():
    class Failing(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError) as raised:
        write_ruts(Failing(), 10, 1, 100)
    assert raised.value.errno == 28


def run_child(script, timeout=120):
    """Runs `script` in a fresh interpreter; returns its standard output."""
    run = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True, timeout=timeout
    )
    assert run.returncode == 0, run.stderr
    return run.stdout


# Builds where every draw is slower: the debug interpreter's (-O0), or one
# with AddressSanitizer preloaded.
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")
SLOW_BUILD = hasattr(sys, "gettotalrefcount") or SANITIZED

# A child raises KeyboardInterrupt at SIGINT even when started from a
# background job, which inherits SIGINT ignored.  Should it miss the
# signal, it must not build a list of 10**8 dicts: its address space is
# capped (but under AddressSanitizer, which reserves terabytes), and it ends
# itself after a minute.
GUARD = f"""
    import faulthandler, resource, signal
    signal.signal(signal.SIGINT, signal.default_int_handler)
    faulthandler.dump_traceback_later(60, exit=True)
    if not {SANITIZED}:
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
"""


def interrupted_child(script):
    """Runs `script` (after GUARD) in a fresh interpreter and sends it SIGINT
    0.3 s after it prints "started", as a terminal's Ctrl-C would: from
    outside, so that no thread of the child has to win the interpreter to
    send it.  Returns the rest of its standard output."""
    code = textwrap.dedent(GUARD) + textwrap.dedent(script)
    with subprocess.Popen(
        [sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    ) as child:
        assert child.stdout.readline().split() == ["started"], child.stderr.read()
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    assert child.returncode == 0, err
    return out


# Writing 10**8 rows takes seconds (far longer in a slow build); a signal
# 0.3 s in must stop it long before that, with KeyboardInterrupt, while
# another thread keeps counting.
INTERRUPT = """
    import os, threading, time
    from tallador.core.impl.rs_tallador import rs_verify
    from tallador._generation import write_ruts
    count, done = 0, False

    def counter():
        global count
        while not done:
            count += 1

    thread = threading.Thread(target=counter)
    thread.start()
    start = time.monotonic()
    counted = count
    try:
        print("started", flush=True)
        CALL
    except KeyboardInterrupt:
        print("KeyboardInterrupt", time.monotonic() - start, count - counted)
    done = True
    thread.join()
    print(len(rs_verify.generate(5, 1, 999_999_999)), len(rs_verify.generate(70000, 1, 999_999_999)))
"""


@pytest.mark.parametrize(
    "call",
    [
        "write_ruts(os.open(os.devnull, os.O_WRONLY), 10**8, 1, 999_999_999, format='csv')",
        "write_ruts(open(os.devnull, 'wb'), 10**8, 1, 999_999_999)",
        "write_ruts(os.open(os.devnull, os.O_WRONLY), 999_999_999, 1, 999_999_999)",
    ],
)
def test_sigint_stops_a_long_draw_while_other_threads_run(call):
    words = interrupted_child(INTERRUPT.replace("CALL", call)).split()
    assert words[0] == "KeyboardInterrupt"
    assert float(words[1]) < 0.3 + (8.0 if SLOW_BUILD else 2.0)
    assert int(words[2]) > 1000  # the counting thread ran during the draw
    assert words[3:] == ["5", "70000"]


def test_sigint_while_writing_a_file_leaves_whole_lines(tmp_path):
    path = tmp_path / "ruts.txt"
    out = interrupted_child(f"""
        import os
        from tallador._generation import write_ruts
        fd = os.open({str(path)!r}, os.O_WRONLY | os.O_CREAT)
        try:
            print("started", flush=True)
            write_ruts(fd, 10**8, 1, 999_999_999, seed=3, dotted=True)
        except KeyboardInterrupt:
            print("KeyboardInterrupt")
    """)
    assert out.split() == ["KeyboardInterrupt"]
    data = path.read_bytes()
    assert data.endswith(b"\n")
    lines = data.decode().splitlines()
    assert 0 < len(lines) < 10**8
    streamed = iter_ruts(10**8, 1, 999_999_999, seed=3)
    assert lines[:1000] == [format_rut(*next(streamed), dotted=True) for _ in range(min(1000, len(lines)))]


def test_streaming_holds_the_seen_set_not_the_list():
    # 3 million rows over a range of nearly 10**9: a table of 24 MB, where
    # generate's list would take about 700 MB.  VmHWM, not ru_maxrss, which
    # a child inherits from the process it was forked from.
    out = run_child("""
        import os
        from tallador._generation import write_ruts
        fd = os.open(os.devnull, os.O_WRONLY)
        print(write_ruts(fd, 3 * 10**6, 1, 999_999_999, seed=1, format="jsonl"))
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
            write_ruts(fd, 50_000, 1, 999_999_999, seed=8, format="jsonl")
        except OSError as error:
            print(error.errno)
    """)
    assert int(out) == 27  # EFBIG
    data = path.read_bytes()
    assert 100_003 - 80 < len(data) < 100_003 and data.endswith(b"\n")
    assert python_rows(rv.generate(50_000, 1, 999_999_999, seed=8), "jsonl", False).startswith(data)


def test_threads_sharing_a_stream_share_out_its_ruts(rv):
    import threading

    stream = iter_ruts(60_000, 1, 10**6, seed=6)
    taken = [[], []]

    def take(mine):
        for rut in stream:
            mine.append(rut)

    threads = [threading.Thread(target=take, args=(mine,)) for mine in taken]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    expected = [Rut(item["correlative"], item["verifier"]) for item in rv.generate(60_000, 1, 10**6, seed=6)]
    assert sorted(taken[0] + taken[1]) == sorted(expected)


# ---- writes that do not complete ------------------------------------------

# What a failed write says it wrote: its rows and bytes, and the bytes of a
# part row left after them in the file.
WRITTEN = re.compile(
    r"after (\d+) rows \((\d+) bytes\) were written"
    r"(?:; the next row's first (\d+) bytes follow them in the file, where the next write starts)?$"
)


def check_failed_write(error, before, after, expected):
    """The file `after` a write of `expected` over `before` from its start failed with
    `error`: whole rows, then the part row it names, then the file's own bytes."""
    said = WRITTEN.search(error.strerror)
    assert said, error.strerror
    rows, whole, part = int(said[1]), int(said[2]), int(said[3] or 0)
    header = expected.startswith(b"rut,correlative,verifier\n")
    assert 0 < whole and expected[whole - 1 : whole] == b"\n" and expected[:whole].count(b"\n") == rows + header
    assert len(after) == len(before)
    assert after[: whole + part] == expected[: whole + part]
    assert after[whole + part :] == before[whole + part :]
    return whole


def test_a_file_size_limit_in_the_middle_of_a_file_keeps_what_lies_beyond(rv, tmp_path):
    # The limit falls inside the file and inside a row; the resumed write,
    # the limit lifted, puts every row once over the file's start.
    path, copy = tmp_path / "ruts.jsonl", tmp_path / "at-the-failure"
    before = b"x" * (1 << 20) + b"TRAILER"
    path.write_bytes(before)
    out = run_child(f"""
        import os, resource, shutil, signal
        from tallador.rut import iter_ruts
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (300_003, resource.RLIM_INFINITY))
        fd = os.open({str(path)!r}, os.O_WRONLY)
        stream = iter_ruts(10_000, 1, 999_999_999, seed=8)
        try:
            stream.write(fd, "jsonl")
        except OSError as error:
            print(error.errno, os.lseek(fd, 0, os.SEEK_CUR))
            print(error.strerror)
        resource.setrlimit(resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        shutil.copyfile({str(path)!r}, {str(copy)!r})
        print(stream.write(fd, "jsonl"))
    """)
    numbers, strerror, resumed = out.splitlines()
    failure, position = map(int, numbers.split())
    expected = python_rows(rv.generate(10_000, 1, 999_999_999, seed=8), "jsonl", False)
    whole = check_failed_write(OSError(failure, strerror), before, copy.read_bytes(), expected)
    assert failure == errno.EFBIG and position == whole
    assert int(resumed) == expected[whole:].count(b"\n")
    assert path.read_bytes() == expected + before[len(expected) :]


libc = ctypes.CDLL(None, use_errno=True)
MS_REMOUNT = 32


@pytest.fixture
def small_tmpfs(tmp_path):
    """A tmpfs of 1 MiB, mounted here for the test (as root); `resize(size)` changes its size."""
    where = tmp_path / "small"
    where.mkdir()
    if libc.mount(b"tallador-test", bytes(where), b"tmpfs", 0, b"size=1m") != 0:
        pytest.skip(f"cannot mount a tmpfs: {os.strerror(ctypes.get_errno())}")

    def resize(size):
        assert libc.mount(b"tallador-test", bytes(where), b"tmpfs", MS_REMOUNT, f"size={size}".encode()) == 0

    try:
        yield where, resize
    finally:
        libc.umount2(bytes(where), 2)  # MNT_DETACH


def test_a_full_filesystem_in_the_middle_of_a_file_keeps_what_lies_beyond(rv, small_tmpfs):
    # A sparse file of 8 MiB whose trailer holds the filesystem's last pages:
    # writing its holes from the start runs out of room within the file.
    where, resize = small_tmpfs
    resize("1m")  # as the fixture made it, should the test run again
    path = where / "ruts.txt"
    size = 8 << 20
    before = bytes(size - 7) + b"TRAILER"
    fd = os.open(path, os.O_RDWR | os.O_CREAT)
    try:
        os.pwrite(fd, b"TRAILER", size - 7)
        stream = iter_ruts(200_000, 1, 999_999_999, seed=9)
        with pytest.raises(OSError) as raised:
            stream.write(fd, "csv", True)
        expected = python_rows(rv.generate(200_000, 1, 999_999_999, seed=9), "csv", True)
        whole = check_failed_write(raised.value, before, os.pread(fd, size, 0), expected)
        assert raised.value.errno == errno.ENOSPC and os.lseek(fd, 0, os.SEEK_CUR) == whole
        resize("16m")
        # The header came out before the failure, and does not again.
        assert stream.write(fd, "csv", True) == expected[whole:].count(b"\n")
        assert os.pread(fd, size, 0) == expected + before[len(expected) :]
    finally:
        os.close(fd)
        path.unlink()


def bytes_held(read_end):
    """The bytes waiting in a pipe."""
    held = bytearray(4)
    fcntl.ioctl(read_end, termios.FIONREAD, held)
    return int.from_bytes(held, sys.byteorder)


def read_all(read_end, into, pause=0.0):
    """Reads a pipe to its end into the bytearray `into`, pausing between reads."""
    while chunk := os.read(read_end, 8192):
        into += chunk
        time.sleep(pause)


def test_a_non_blocking_pipe_with_a_slow_reader_gets_every_row_once(rv):
    expected = python_rows(rv.generate(100_000, 1, 999_999_999, seed=10), "plain", False)
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    received = bytearray()
    reader = threading.Thread(target=read_all, args=(read_end, received, 0.001))
    reader.start()
    try:
        assert write_ruts(write_end, 100_000, 1, 999_999_999, seed=10) == 100_000
    finally:
        os.close(write_end)
        reader.join()
        os.close(read_end)
    assert bytes(received) == expected


def test_ctrl_c_while_the_reader_stalls_ends_the_write_and_the_rest_follows_once(rv):
    # SIGINT once the pipe is full and the write waits on it; should the
    # write not end, closing the reader ends it with BrokenPipeError.
    expected = python_rows(rv.generate(200_000, 1, 999_999_999, seed=11), "csv", False)
    read_end, write_end = os.pipe()
    stream = iter_ruts(200_000, 1, 999_999_999, seed=11)
    returned = threading.Event()

    def interrupt():
        while bytes_held(read_end) < 60_000:
            time.sleep(0.001)
        os.kill(os.getpid(), signal.SIGINT)
        if not returned.wait(60):
            os.close(read_end)

    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    interrupter = threading.Thread(target=interrupt)
    interrupter.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            stream.write(write_end, "csv")
    finally:
        returned.set()
        interrupter.join()
        signal.signal(signal.SIGINT, previous)
    first = bytes_held(read_end)
    received = bytearray()
    reader = threading.Thread(target=read_all, args=(read_end, received))
    reader.start()
    try:
        rest = stream.write(write_end, "csv")
    finally:
        os.close(write_end)
        reader.join()
        os.close(read_end)
    assert received[first - 1 : first] == b"\n"
    assert rest == expected[first:].count(b"\n")
    assert bytes(received) == expected


def test_rows_a_failed_write_drew_come_out_first_when_iterated(rv):
    fd = os.open("/dev/full", os.O_WRONLY)
    stream = iter_ruts(20_000, 1, 10**6, seed=14)
    try:
        with pytest.raises(OSError):
            stream.write(fd)
    finally:
        os.close(fd)
    assert list(stream) == [
        Rut(item["correlative"], item["verifier"]) for item in rv.generate(20_000, 1, 10**6, seed=14)
    ]


class Refusing(io.RawIOBase):
    """A raw file with room for `room` bytes, taken at most 1000 a write; then
    it refuses as `refusal` says: raising ENOSPC, raising BlockingIOError for a
    write it took part of, or returning None, as a non-blocking file does."""

    def __init__(self, room, refusal):
        self.data, self.room, self.refusal = bytearray(), room, refusal

    def writable(self):
        return True

    def write(self, b):
        taken = bytes(b[: min(1000, self.room)])
        self.data += taken
        self.room -= len(taken)
        if self.room > 0 or len(taken) == len(b):
            return len(taken)
        if self.refusal == "blocks":
            raise BlockingIOError(errno.EAGAIN, "full", len(taken))
        if taken:
            return len(taken)
        if self.refusal == "raises":
            raise OSError(errno.ENOSPC, "full")
        return None


@pytest.mark.parametrize("refusal", ["raises", "blocks", "returns None"])
def test_rows_a_write_method_did_not_take_stay_in_the_stream(rv, refusal):
    expected = python_rows(rv.generate(5000, 1, 999_999_999, seed=12), "plain", True)
    stream = iter_ruts(5000, 1, 999_999_999, seed=12)
    refusing = Refusing(12_345, refusal)
    with pytest.raises(OSError) as raised:
        stream.write(refusing, dotted=True)
    taken = bytes(refusing.data)
    whole = taken.rfind(b"\n") + 1
    assert len(taken) == 12_345 > whole
    assert f"{len(taken) - whole} bytes of the next row went out too" in raised.value.__notes__[-1]
    rest = io.BytesIO()
    assert stream.write(rest, dotted=True) == expected[whole:].count(b"\n")
    assert taken[:whole] + rest.getvalue() == expected


def test_a_signal_handler_that_draws_gets_numbers_of_its_own(rv):
    # list() takes the stream's RUTs in C, so the handler runs only from the
    # stream's own check for signals, among its draws; its unseeded draws
    # share the thread's generator with the stream's.  Both draw over
    # 1..999999999, where shared words would be shared numbers.
    by_handler = []

    def handler(signum, frame):
        if len(by_handler) < 600:  # where chance alone gives 0.6 shared numbers
            by_handler.extend(rut.number for rut in iter_ruts(20, 1, 999_999_999))
            by_handler.extend(item["correlative"] for item in rv.generate(20, 1, 999_999_999))

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.001, 0.001)
        streamed = list(iter_ruts(10**6, 1, 999_999_999))
        during = len(by_handler)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert during >= 120  # three runs of the handler or more
    numbers = {rut.number for rut in streamed}
    assert len(numbers) == 10**6
    assert len(numbers.intersection(by_handler)) <= 5


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_a_child_forked_during_a_write_gets_a_stream_it_can_use():
    stream = iter_ruts(2 * 10**7, 1, 999_999_999, seed=13)
    devnull = os.open(os.devnull, os.O_WRONLY)
    writer = threading.Thread(target=stream.write, args=(devnull,))
    writer.start()
    try:
        while True:  # until the writer holds the stream
            try:
                next(stream)
            except ValueError:
                break
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)  # fork() with threads
            pid = os.fork()
        if pid == 0:
            status = 1
            try:
                numbers = [rut.number for rut in (next(stream) for _ in range(5000))]
                rest = stream.write(devnull)
                status = 0 if len(set(numbers)) == 5000 and 0 < rest < 2 * 10**7 else 2
            finally:
                os._exit(status)
        _, status = os.waitpid(pid, 0)
    finally:
        writer.join()
        os.close(devnull)
    assert os.waitstatus_to_exitcode(status) == 0


def test_write_shows_its_parameters_bound_and_unbound():
    stream = iter_ruts(1, 1, 9, seed=1)
    assert list(inspect.signature(stream.write).parameters) == ["file", "format", "dotted", "progress"]
    parameters = inspect.signature(type(stream).write).parameters
    assert list(parameters) == ["self", "file", "format", "dotted", "progress"]
    assert parameters["self"].kind is inspect.Parameter.POSITIONAL_ONLY


# ---- items as text --------------------------------------------------------


def test_str_of_a_streamed_rut_is_its_hyphen_form_which_reads_back_and_repr_stays():
    from tallador import rut

    for item in iter_ruts(3000, 1, 999_999_999, seed=5):
        assert str(item) == f"{item}" == format_rut(*item)
        assert rut.canonical(str(item)) == f"{item.number}{item.verifier}"
    assert (str(Rut(6, "K")), repr(Rut(6, "K"))) == ("6-K", "Rut(number=6, verifier='K')")


# ---- writing to a path ----------------------------------------------------

# The ways of naming a file: each gives write_ruts the same path.
PATH_FORMS = {"str": str, "bytes": os.fsencode, "PathLike": lambda path: path}


def open_descriptors():
    """The file descriptors this process has open."""
    return sorted(os.listdir("/proc/self/fd"))


@pytest.mark.parametrize("form", PATH_FORMS)
def test_a_path_is_created_with_the_umasks_mode_written_whole_and_closed(rv, tmp_path, form):
    request_ = (30_000, 1, 999_999_999, 2)
    path = tmp_path / "ruts.csv"
    before = open_descriptors()
    umask = os.umask(0o027)
    try:
        assert write_ruts(PATH_FORMS[form](path), *request_, format="csv") == 30_000
    finally:
        os.umask(umask)
    assert open_descriptors() == before
    assert path.stat().st_mode & 0o777 == 0o640
    assert path.read_bytes() == python_rows(rv.generate(*request_), "csv", False)


@pytest.mark.parametrize("form", PATH_FORMS)
def test_a_path_to_a_longer_file_is_truncated_and_a_stream_writes_the_rest_to_it(rv, tmp_path, form):
    path = tmp_path / "ruts.txt"
    path.write_bytes(b"an older and longer file\n" * 10_000)
    drawn = rv.generate(9000, 1, 10**6, seed=4)
    stream = iter_ruts(9000, 1, 10**6, seed=4)
    taken = [next(stream) for _ in range(5000)]
    assert stream.write(PATH_FORMS[form](path), dotted=True) == 4000
    assert taken == [Rut(item["correlative"], item["verifier"]) for item in drawn[:5000]]
    assert path.read_bytes() == python_rows(drawn[5000:], "plain", True)
    assert stream.write(PATH_FORMS[form](path)) == 0
    assert path.read_bytes() == b""  # an ended stream still truncates what it is given


@pytest.mark.parametrize(
    "name, error, code",
    [
        (lambda tmp: tmp, IsADirectoryError, errno.EISDIR),
        (lambda tmp: tmp / "missing" / "ruts.txt", FileNotFoundError, errno.ENOENT),
        (lambda tmp: str(tmp / "ruts.txt" / "below"), NotADirectoryError, errno.ENOTDIR),
        (lambda tmp: b"/dev/full", OSError, errno.ENOSPC),
    ],
    ids=["directory", "missing directory", "below a file", "full device"],
)
def test_a_path_that_cannot_be_written_raises_oserror_naming_it_and_leaves_nothing_open(tmp_path, name, error, code):
    (tmp_path / "ruts.txt").write_bytes(b"")
    path = name(tmp_path)
    before = open_descriptors()
    with pytest.raises(error) as raised:
        write_ruts(path, 100_000, 1, 10**6, seed=1)
    assert (raised.value.errno, raised.value.filename) == (code, path)
    assert open_descriptors() == before


def test_a_path_without_permission_raises_permission_error(tmp_path):
    # Root passes every permission check: the write is tried by nobody.
    path = tmp_path / "ruts.txt"
    path.write_bytes(b"kept\n")
    path.chmod(0o444)
    tmp_path.chmod(0o755)
    as_nobody = {"user": 65534, "group": 65534, "extra_groups": []} if os.geteuid() == 0 else {}
    run = subprocess.run(
        [
            sys.executable,
            "-c",
            textwrap.dedent(f"""
        from tallador.rut import write_ruts
        try:
            write_ruts({str(path)!r}, 10, 1, 100)
        except PermissionError as error:
            print(error.errno, error.filename)
    """),
        ],
        capture_output=True,
        text=True,
        timeout=120,
        **as_nobody,
    )
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == [str(errno.EACCES), str(path)]
    assert path.read_bytes() == b"kept\n"


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda path: write_ruts(path, 3, 1, 10, format="xml"), ValueError),
        (lambda path: write_ruts(path, 3, 1, 10, format=b"csv"), TypeError),
        (lambda path: write_ruts(path, 0, 1, 10), ValueError),
        (lambda path: write_ruts(path, 3, 1, 10, seed="1"), TypeError),
        (lambda path: write_ruts(os.fsencode(path) + b"\0", 3, 1, 10), ValueError),
    ],
)
def test_bad_arguments_with_a_path_create_no_file(tmp_path, call, error):
    path = tmp_path / "ruts.txt"
    with pytest.raises(error):
        call(path)
    assert not path.exists()


def test_a_path_whose_fspath_fails_raises_its_error():
    class Broken:
        def __fspath__(self):
            raise RuntimeError("no path today")

    with pytest.raises(RuntimeError, match="no path today"):
        write_ruts(Broken(), 3, 1, 10)


def test_a_file_size_limit_on_a_path_leaves_whole_lines_and_names_the_file(rv, tmp_path):
    path = tmp_path / "ruts.txt"
    out = run_child(f"""
        import os, resource, signal
        from tallador._generation import write_ruts
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100_003, resource.RLIM_INFINITY))
        before = len(os.listdir("/proc/self/fd"))
        try:
            write_ruts({str(path)!r}, 50_000, 1, 999_999_999, seed=8, format="jsonl")
        except OSError as error:
            print(error.errno, error.filename, len(os.listdir("/proc/self/fd")) - before)
    """)
    assert out.split() == [str(errno.EFBIG), str(path), "0"]
    data = path.read_bytes()
    assert 100_003 - 80 < len(data) < 100_003 and data.endswith(b"\n")
    assert python_rows(rv.generate(50_000, 1, 999_999_999, seed=8), "jsonl", False).startswith(data)


@pytest.mark.parametrize("fifo", [False, True], ids=["long write", "fifo without a reader"])
def test_sigint_while_writing_a_path_leaves_whole_lines_and_closes_it(tmp_path, fifo):
    path = tmp_path / "ruts.txt"
    if fifo:
        os.mkfifo(path)
    out = interrupted_child(f"""
        import os
        from tallador._generation import write_ruts
        before = len(os.listdir("/proc/self/fd"))
        try:
            print("started", flush=True)
            write_ruts({str(path)!r}, 10**8, 1, 999_999_999, seed=3)
        except KeyboardInterrupt:
            print("KeyboardInterrupt", len(os.listdir("/proc/self/fd")) - before)
    """)
    assert out.split() == ["KeyboardInterrupt", "0"]
    if not fifo:
        data = path.read_bytes()
        assert data.endswith(b"\n") and 0 < data.count(b"\n") < 10**8
        streamed = iter_ruts(10**8, 1, 999_999_999, seed=3)
        assert data.splitlines()[:1000] == [str(next(streamed)).encode() for _ in range(1000)]
