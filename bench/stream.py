"""Times and measures streamed generation (tallador._generation) against generate.

Speed: write_ruts of 10 million csv rows (1 to 99 999 999, seed 1) to
/dev/null, through a file descriptor and through a buffered file object,
and to a pipe that `cat` drains to /dev/null, against rs_verify.generate of
the same call building its list.  They are timed interleaved, one call of
each a round in an order that turns from round to round, and the ratio is
the median of the per-round ratios write / generate (target: at most 1.5).
iter_ruts is timed beside them, for information.

Memory: in a fresh interpreter, write_ruts of 100 million rows over a range
of a billion to /dev/null; the peak resident size of the whole process
(ru_maxrss) against the seen set's bytes (target: at most the set plus
64 MB).

Signals: SIGINT sent to a fresh interpreter 0.3 s into write_ruts of 10**8
rows (to a file descriptor and to a file object); the time from the signal
to the KeyboardInterrupt (target: at most 0.1 s), and how far a second
thread counted meanwhile.  Ctrl-C while the output is blocked: SIGINT to a
fresh interpreter whose write_ruts waits on a full pipe that nobody reads,
50 ms after the pipe filled up; the time to the KeyboardInterrupt (target:
at most 0.1 s).

Bytes: write_ruts' output equals the Python formatting of generate's list
(as the command line wrote it, through csv and json), for every format.

    python bench/stream.py [--rounds N] [--quick]
"""

import argparse
import fcntl
import io
import os
import signal
import statistics
import subprocess
import sys
import termios
import time
from pathlib import Path

from _timing import interleaved, ratios, timed

from tallador._generation import iter_ruts, write_ruts
from tallador.core.impl.rs_tallador import rs_verify

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from python_rows import python_rows  # the tests' oracle of the rows

MB = 1 << 20


def speed(n, rounds):
    request = (n, 1, 99_999_999, 1)
    devnull = os.open(os.devnull, os.O_WRONLY)
    buffered = open(os.devnull, "wb")
    cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    sides = {
        "generate (list)": lambda: rs_verify.generate(*request),
        "write_ruts csv, fd": lambda: write_ruts(devnull, *request, format="csv"),
        "write_ruts csv, file": lambda: write_ruts(buffered, *request, format="csv"),
        "write_ruts csv, pipe": lambda: write_ruts(cat.stdin.fileno(), *request, format="csv"),
        "iter_ruts (consumed)": lambda: sum(1 for _ in iter_ruts(*request)),
    }
    times = interleaved({name: (lambda call=call: timed(call)) for name, call in sides.items()}, rounds)
    base = times["generate (list)"]
    print(f"speed: {n:,} rows of (n, 1, 99_999_999, seed=1), {rounds} rounds, median s (range); ratio to generate")
    for name, samples in times.items():
        ratio, low, high = ratios(samples, base)
        target = "  target 1.50: " + ("yes" if ratio <= 1.5 else "NO") if name.startswith("write") else ""
        print(
            f"  {name:24} {statistics.median(samples):7.3f} s ({min(samples):.3f}-{max(samples):.3f})"
            f"  ratio {ratio:5.3f} ({low:.3f}-{high:.3f}){target}"
        )
    os.close(devnull)
    buffered.close()
    cat.stdin.close()
    cat.wait()


# VmHWM rather than ru_maxrss, which a child inherits from the parent it
# was forked from, across the exec.
MEMORY_PROBE = """
import os, sys
from tallador._generation import write_ruts
n, top = int(sys.argv[1]), int(sys.argv[2])
fd = os.open(os.devnull, os.O_WRONLY)
rows = write_ruts(fd, n, 1, top, seed=1, format="csv")
with open("/proc/self/status") as status:
    peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
print(rows, peak * 1024)
"""


def seen_set_bytes(n, count):
    """The bytes of the seen set that the generator chooses (verify/src/utils/rut/seen_set.hpp)."""
    table = 8 * n
    if count <= 1 << 18 and count <= table:
        return count
    return min((count + 31) // 32 * 4, table)


def memory(n, top):
    set_bytes = seen_set_bytes(n, top)
    run = subprocess.run(
        [sys.executable, "-c", MEMORY_PROBE, str(n), str(top)], capture_output=True, text=True, check=True
    )
    rows, peak = map(int, run.stdout.split())
    assert rows == n
    excess = peak - set_bytes
    print(
        f"memory: {n:,} rows over 1..{top:,} to /dev/null: peak RSS {peak / MB:.1f} MB, "
        f"seen set {set_bytes / MB:.1f} MB, beyond it {excess / MB:.1f} MB  "
        f"target 64 MB: {'yes' if excess <= 64 * MB else 'NO'}"
    )


# The child prints "started" and then runs the call; the parent sends SIGINT
# 0.3 s later, from outside as a terminal's Ctrl-C does (a thread of the
# child would first have to win the interpreter from the counting thread),
# and reads the monotonic clock, which both processes share.  A child that
# missed the signal ends itself after 60 s, and cannot build a list of 10**8
# dicts in its 4 GB of address space.
INTERRUPT_PROBE = """
import faulthandler, os, resource, signal, sys, threading, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # a background job inherits SIGINT ignored
faulthandler.dump_traceback_later(60, exit=True)
resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
from tallador.core.impl.rs_tallador import rs_verify
from tallador._generation import write_ruts
count, done = 0, False

def counter():
    global count
    while not done:
        count += 1

thread = threading.Thread(target=counter)
thread.start()
start_count = count
try:
    print("started", flush=True)
    eval(sys.argv[1])
    print("finished")
except KeyboardInterrupt:
    print(time.monotonic(), count - start_count)
done = True
thread.join()
"""


def interrupted(call):
    """(seconds from SIGINT to KeyboardInterrupt, the second thread's count), or None."""
    with subprocess.Popen(
        [sys.executable, "-c", INTERRUPT_PROBE, call], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    ) as child:
        if child.stdout.readline().split() != ["started"]:
            return None
        time.sleep(0.3)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    words = out.split()
    if child.returncode != 0 or len(words) != 2:
        print(f"  {call}: the child failed (status {child.returncode}): {out.strip()} {err.strip()}")
        return None
    return float(words[0]) - sent, int(words[1])


INTERRUPTED = [
    "write_ruts(os.open(os.devnull, os.O_WRONLY), 10**8, 1, 999_999_999, format='csv')",
    "write_ruts(open(os.devnull, 'wb'), 10**8, 1, 999_999_999, format='csv')",
]


def interrupts(repeats):
    print(
        f"signals: SIGINT 0.3 s into the call, {repeats} runs each; seconds from the signal to KeyboardInterrupt,"
        " and the count of a second thread meanwhile"
    )
    for call in INTERRUPTED:
        latencies, counts = [], []
        for _ in range(repeats):
            got = interrupted(call)
            latencies.append(got[0] if got else float("inf"))
            counts.append(got[1] if got else 0)
        print(
            f"  {call:78} max {max(latencies):.4f} s (median {statistics.median(latencies):.4f})"
            f"  counted >= {min(counts):,}  target 0.1 s: {'yes' if max(latencies) <= 0.1 else 'NO'}"
        )


# The child writes to the descriptor it is given, the write end of a pipe
# that the parent never reads, and prints the monotonic time at its
# KeyboardInterrupt.
BLOCKED_PROBE = """
import faulthandler, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
faulthandler.dump_traceback_later(60, exit=True)
from tallador._generation import write_ruts
try:
    write_ruts(int(sys.argv[1]), 10**7, 1, 999_999_999, format="csv")
    print("finished")
except KeyboardInterrupt:
    print(time.monotonic())
"""


def bytes_held(read_end):
    held = bytearray(4)
    fcntl.ioctl(read_end, termios.FIONREAD, held)
    return int.from_bytes(held, sys.byteorder)


def interrupted_while_blocked():
    """Seconds from SIGINT to KeyboardInterrupt in a write that waits on a full pipe, or None."""
    read_end, write_end = os.pipe()
    with subprocess.Popen(
        [sys.executable, "-c", BLOCKED_PROBE, str(write_end)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        pass_fds=(write_end,),
    ) as child:
        os.close(write_end)
        deadline = time.monotonic() + 60
        while bytes_held(read_end) < 60_000 and time.monotonic() < deadline:
            time.sleep(0.001)
        time.sleep(0.05)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    os.close(read_end)
    words = out.split()
    if child.returncode != 0 or len(words) != 1 or words[0] == "finished":
        print(f"  blocked write: the child failed (status {child.returncode}): {out.strip()} {err.strip()}")
        return None
    return float(words[0]) - sent


def blocked_interrupts(repeats):
    latencies = [interrupted_while_blocked() for _ in range(repeats)]
    got = [latency for latency in latencies if latency is not None]
    worst = max(got) if len(got) == repeats else float("inf")
    median = statistics.median(got) if got else float("inf")
    met = "yes" if worst <= 0.1 else "NO"
    print(
        f"Ctrl-C while the output blocks: SIGINT 50 ms after the pipe filled, {repeats} runs: max {worst:.4f} s"
        f" (median {median:.4f})  target 0.1 s: {met}"
    )


def same_bytes():
    request = (20_000, 1, 999_999_999, 5)
    drawn = rs_verify.generate(*request)
    results = []
    for form in ("plain", "csv", "jsonl"):
        for dotted in (False, True):
            out = io.BytesIO()
            write_ruts(out, *request, format=form, dotted=dotted)
            results.append((f"{form}{' dotted' if dotted else ''}", out.getvalue() == python_rows(drawn, form, dotted)))
    print(
        "bytes equal to Python's formatting of generate's list:",
        ", ".join(f"{name} {'yes' if ok else 'NO'}" for name, ok in results),
    )
    return all(ok for _, ok in results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="a smoke run: a million rows, ten million in memory")
    args = parser.parse_args()
    print(f"Python {sys.version.split()[0]}")
    ok = same_bytes()
    if args.quick:
        speed(10**6, args.rounds)
        memory(10**7, 10**9 - 1)
        interrupts(1)
        blocked_interrupts(3)
    else:
        speed(10**7, args.rounds)
        memory(10**8, 10**9 - 1)
        interrupts(5)
        blocked_interrupts(10)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
