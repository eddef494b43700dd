"""Times rs_verify against its floor and against a pure-Python peer.

Each case calls an rs_verify entry and the bench_floor function of the same
shape (same calling convention and argument conversions, trivial work; see
floor/floor.cpp).  Subject, floor and, for the two RUT cases, the peer
(python3-stdnum) are timed interleaved in one process: every round times one
batch of each, in an order that alternates from round to round, and the
figures are medians over the rounds.  The ratio is the median of the
per-round ratios subject / floor, so a slow spell of the machine touches both
sides of a ratio alike.

A batch is a loop like timeit's, with the callable and its arguments bound
to locals and the call written several times in the loop body, so that the
loop's own cost is a small part of each call.  The garbage collector stays
on, as in real use; it is run before every batch so that each starts alike.

generate is also measured against another build of the package (--baseline,
the interpreter of an environment that holds it, e.g. one made by
tools/baseline): at each size of BASELINE_SIZES, over a sparse and a full
range, each probe a fresh interpreter that times repeated calls, either at
once ("fresh") or after other work of the module ("warm"); the two builds
are probed in turns, and a row outside its target is run again before it
counts.

generate is also measured for memory: in a fresh interpreter per request,
the peak resident size during the call above the resident size once the
call has returned with its list still held, that is the peak memory that
the call needs beyond its result, per requested value.  (tracemalloc would
not see the native allocations of the seen set and the drawn values.)

    python bench/run.py [--floor-dir DIR] [--rounds N] [--quick] [--no-memory] [--baseline PYTHON]
"""

import argparse
import gc
import os
import statistics
import subprocess
import sys
import time

from _timing import interleaved, ratios

SPARSE_MAX = 2**31 - 1
SIZES = (10**3, 10**5, 10**6)
BASELINE_SIZES = (10**3, 5 * 10**3, 8 * 10**3, 10**4, 2 * 10**4, 5 * 10**4, 10**5, 10**6)
BASELINE_TARGET = 1.03
BASELINE_MODES = ("fresh", "warm")
MIN_ROUNDS = 7
CASE_SECONDS = 8.0


class Case:
    """One row: a statement timed with the subject's and the floor's names."""

    def __init__(self, name, body, subject, floor, target, unroll=10, peer=None, peer_body=None, peer_target=40):
        self.name = name
        self.body = body
        self.subject = subject
        self.floor = floor
        self.target = target
        self.unroll = unroll
        self.peer = peer
        self.peer_body = peer_body or body
        self.peer_target = peer_target


def make_loop(body, names, unroll):
    """A function loop(loops) that runs `body` loops * unroll times, `names` as locals."""
    params = "".join(f", {name}={name}" for name in names)
    lines = [f"def loop(_loops{params}):", "    for _ in range(_loops):"]
    lines += [f"        {body}"] * unroll
    namespace = dict(names)
    exec("\n".join(lines), namespace)
    return namespace["loop"]


class Timed:
    """A loop and the number of calls that one batch makes."""

    def __init__(self, body, names, unroll, batch_seconds):
        self.loop = make_loop(body, names, unroll)
        self.unroll = unroll
        self.loops = self.calibrate(batch_seconds)

    def run(self, loops):
        gc.collect()
        start = time.perf_counter_ns()
        self.loop(loops)
        return time.perf_counter_ns() - start

    def calibrate(self, batch_seconds):
        loops = 1
        while True:
            elapsed = self.run(loops) / 1e9
            if elapsed >= batch_seconds or loops >= 1 << 24:
                break
            loops = max(loops * 2, int(loops * batch_seconds / max(elapsed, 1e-9) * 0.9))
        self.batch_seconds = elapsed
        return loops

    def ns_per_call(self):
        return self.run(self.loops) / (self.loops * self.unroll)


def measure(case, rounds, batch_seconds):
    """Medians: subject ns, floor ns, subject/floor, peer ns, peer/subject."""
    sides = [
        Timed(case.body, case.subject, case.unroll, batch_seconds),
        Timed(case.body, case.floor, case.unroll, batch_seconds),
    ]
    if case.peer is not None:
        sides.append(Timed(case.peer_body, case.peer, case.unroll, batch_seconds))
    # A case whose single call outlasts a batch (generate at large n) gets
    # fewer rounds, at least MIN_ROUNDS, so that it takes about CASE_SECONDS.
    per_round = sum(side.batch_seconds for side in sides)
    rounds = max(MIN_ROUNDS, min(rounds, int(CASE_SECONDS / per_round)))
    samples = interleaved({i: side.ns_per_call for i, side in enumerate(sides)}, rounds)
    subject, floor = samples[0], samples[1]
    result = {
        "subject": statistics.median(subject),
        "floor": statistics.median(floor),
        "ratio": ratios(subject, floor)[0],
    }
    if case.peer is not None:
        result["peer"] = statistics.median(samples[2])
        result["peer_ratio"] = ratios(samples[2], subject)[0]
    return result


def text_cases(fl, peer):
    """tallador.rut and tallador.plate: the str -> bool and str -> str calls."""
    from tallador import plate, rut

    def row(name, function, floor, argument, target, peer_function=None, peer_target=40):
        return Case(
            name,
            "f(a)",
            {"f": function, "a": argument},
            {"f": floor, "a": argument},
            target,
            peer=peer and peer_function and {"f": getattr(peer, peer_function), "a": argument},
            peer_target=peer_target,
        )

    return [
        row('rut.is_valid("12.345.678-5")', rut.is_valid, fl.is_valid, "12.345.678-5", 1.3, "is_valid", 60),
        row('rut.is_valid("123456785")', rut.is_valid, fl.is_valid, "123456785", 1.3, "is_valid", 60),
        row('rut.compact("12.345.678-5")', rut.compact, fl.compact, "12.345.678-5", 1.25, "compact"),
        row('rut.format("123456785")', rut.format, fl.format, "123456785", 1.25, "format"),
        row('rut.validate("12.345.678-5")', rut.validate, fl.compact, "12.345.678-5", 1.25, "validate"),
        row(
            'rut.calc_check_digit("12345678")',
            rut.calc_check_digit,
            fl.calc_check_digit,
            "12345678",
            1.25,
            "calc_check_digit",
        ),
        row('plate.is_valid("BB-1234")', plate.is_valid, fl.is_valid, "BB-1234", None),
        row('plate.validate("bb-1234")', plate.validate, fl.normalize_ppu, "bb-1234", None),
    ]


def cases(rv, fl, peer):
    plate, floor_plate = rv.Ppu(" BB1234 "), fl.Plate(" BB1234 ")
    rows = [
        Case(
            "calculate_verifier(12345678)",
            "f(a)",
            {"f": rv.calculate_verifier, "a": 12345678},
            {"f": fl.calculate_verifier, "a": 12345678},
            1.2,
            peer=peer and {"f": peer.calc_check_digit, "a": "12345678"},
        ),
        Case(
            'validate_rut(12345678, "5")',
            "f(a, b)",
            {"f": rv.validate_rut, "a": 12345678, "b": "5"},
            {"f": fl.validate_rut, "a": 12345678, "b": "5"},
            1.2,
            peer=peer and {"f": peer.is_valid, "a": "123456785"},
            peer_body="f(a)",
        ),
        Case(
            'normalize_ppu(" bcd12")',
            "f(a)",
            {"f": rv.normalize_ppu, "a": " bcd12"},
            {"f": fl.normalize_ppu, "a": " bcd12"},
            1.2,
        ),
        Case(
            'ppu_to_numeric("BB1234")',
            "f(a)",
            {"f": rv.ppu_to_numeric, "a": "BB1234"},
            {"f": fl.ppu_to_numeric, "a": "BB1234"},
            1.2,
        ),
        Case('Ppu(" BB1234 ")', "f(a)", {"f": rv.Ppu, "a": " BB1234 "}, {"f": fl.Plate, "a": " BB1234 "}, 1.25),
        Case("Ppu(...).complete", "p.complete", {"p": plate}, {"p": floor_plate}, 1.2),
        Case("repr(Ppu(...))", "r(p)", {"r": repr, "p": plate}, {"r": repr, "p": floor_plate}, 1.2),
    ]
    for n in SIZES:
        rows.append(
            Case(
                f"generate({n:.0e}, 0, 2**31-1, seed=1)".replace("e+0", "e"),
                "f(n, 0, m, seed=1)",
                {"f": rv.generate, "n": n, "m": SPARSE_MAX},
                {"f": fl.generate, "n": n, "m": SPARSE_MAX},
                1.15,
                unroll=1,
            )
        )
        rows.append(
            Case(
                f"generate({n:.0e}, 0, n-1, seed=1)".replace("e+0", "e"),
                "f(n, 0, m, seed=1)",
                {"f": rv.generate, "n": n, "m": n - 1},
                {"f": fl.generate, "n": n, "m": n - 1},
                1.35,
                unroll=1,
            )
        )
    return rows + text_cases(fl, peer)


def print_speed(rows, rounds, batch_seconds):
    header = f"{'case':<36} {'ns/call':>12} {'floor ns':>12} {'ratio':>6} {'target':>7} {'met':>4}"
    print(header + f"  {'stdnum ns':>10} {'x faster':>8}")
    print("-" * (len(header) + 20))
    missed = 0
    for case in rows:
        r = measure(case, rounds, batch_seconds)
        # A case with no target against the floor (None) is measured against its peer only.
        met = case.target is None or r["ratio"] <= case.target
        target = "-" if case.target is None else f"{case.target:.2f}x"
        verdict = "-" if case.target is None else "yes" if met else "NO"
        line = f"{case.name:<36} {r['subject']:>12.1f} {r['floor']:>12.1f} {r['ratio']:>6.2f} {target:>7} {verdict:>4}"
        if "peer" in r:
            peer_met = r["peer_ratio"] >= case.peer_target
            missed += not peer_met
            verdict = "" if peer_met else f" (target {case.peer_target}x: NO)"
            line += f"  {r['peer']:>10.1f} {r['peer_ratio']:>7.1f}x{verdict}"
        missed += not met
        print(line, flush=True)
    return missed


# Runs in a fresh interpreter: argv = n, max, mode, seconds.  Prints the
# median ns a value of generate(n, 0, max, seed=1) over batches of repeated
# calls, each batch after a collection, the first call of the process
# untimed.  Mode "fresh" times at once; "warm" first does other work of the
# module, as a program would: its single calls many times over, and a
# request of every size of BASELINE_SIZES over both ranges, of whose lists
# it keeps one dict in 64 (bench/README.md, "generate against an earlier
# build").
GENERATE_PROBE = r"""
import gc, sys, time
from tallador.core.impl.rs_tallador import rs_verify
n, top, mode, seconds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
if mode == "warm":
    plate = rs_verify.Ppu(" BB1234 ")
    for _ in range(20000):
        rs_verify.calculate_verifier(12345678); rs_verify.validate_rut(12345678, "5")
        rs_verify.normalize_ppu(" bcd12"); rs_verify.ppu_to_numeric("BB1234")
        rs_verify.Ppu(" BB1234 "); plate.complete; repr(plate)
    kept = []
    for size in %(sizes)r:
        for last in (2**31 - 1, size - 1):
            kept += rs_verify.generate(size, 0, last, seed=2)[::64]
generate = rs_verify.generate
generate(n, 0, top, seed=1)
calls = max(1, 200_000 // n)
samples = []
deadline = time.perf_counter() + seconds
while len(samples) < 5 or (len(samples) < 25 and time.perf_counter() < deadline):
    gc.collect()
    start = time.perf_counter_ns()
    for _ in range(calls):
        generate(n, 0, top, seed=1)
    samples.append((time.perf_counter_ns() - start) / (calls * n))
samples.sort()
print(samples[len(samples) // 2])
""" % {"sizes": BASELINE_SIZES}  # noqa: UP031 - a template of code, whose braces stay as they are


def probe_generate(python, n, top, mode, seconds):
    """ns a value of generate(n, 0, top) in a fresh interpreter `python`."""
    out = subprocess.run(
        [python, "-c", GENERATE_PROBE, str(n), str(top), mode, str(seconds)], check=True, capture_output=True, text=True
    ).stdout
    return float(out)


def compare_generate(baseline, n, top, mode, rounds, seconds):
    """Medians: subject ns, baseline ns, subject/baseline, each round a fresh probe of each build."""
    sides = {
        "subject": lambda: probe_generate(sys.executable, n, top, mode, seconds),
        "baseline": lambda: probe_generate(baseline, n, top, mode, seconds),
    }
    samples = interleaved(sides, rounds)
    return (
        statistics.median(samples["subject"]),
        statistics.median(samples["baseline"]),
        ratios(samples["subject"], samples["baseline"])[0],
    )


def print_baseline(baseline, rounds, seconds):
    print()
    print(f"generate against the baseline build ({baseline}): ns a value, each figure the median of")
    print(f"{rounds} rounds, each round a fresh interpreter of each build in turn (modes: see bench/README.md)")
    print(f"{'request':<22} {'mode':>5} {'ns/value':>9} {'baseline':>9} {'ratio':>6} {'target':>7} {'met':>4}")
    missed = 0
    for n in BASELINE_SIZES:
        for label, top in (
            (f"n={n:.0e} sparse".replace("e+0", "e"), SPARSE_MAX),
            (f"n={n:.0e} full".replace("e+0", "e"), n - 1),
        ):
            for mode in BASELINE_MODES:
                subject, base, ratio = compare_generate(baseline, n, top, mode, rounds, seconds)
                again = ratio > BASELINE_TARGET
                if again:
                    subject, base, ratio = compare_generate(baseline, n, top, mode, rounds, seconds)
                met = ratio <= BASELINE_TARGET
                missed += not met
                verdict = "yes" if met else "NO"
                note = "  (run again)" if again else ""
                print(
                    f"{label:<22} {mode:>5} {subject:>9.1f} {base:>9.1f} {ratio:>6.3f} "
                    f"{BASELINE_TARGET:>6.2f}x {verdict:>4}{note}",
                    flush=True,
                )
    return missed


# Runs in a fresh interpreter: argv = side, n, max, floor folder.  The peak
# resident size (VmHWM) is reset to the current size just before the call
# (writing "5" to /proc/self/clear_refs), so it is the call's own peak.
MEMORY_PROBE = r"""
import sys
sys.path[:0] = [sys.argv[4]]
from tallador.core.impl.rs_tallador import rs_verify
import bench_floor
def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
function = rs_verify.generate if sys.argv[1] == "subject" else bench_floor.generate
n, top = int(sys.argv[2]), int(sys.argv[3])
function(1, 0, 10, seed=1)
before = status("VmRSS")
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
result = function(n, 0, top, seed=1)
print(before, status("VmRSS"), status("VmHWM"))
"""


def probe_memory(side, n, top, floor_dir):
    out = subprocess.run(
        [sys.executable, "-c", MEMORY_PROBE, side, str(n), str(top), floor_dir],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    before, after, peak = map(int, out.split())
    return {"list": after - before, "extra": max(0, peak - after)}


def print_memory(floor_dir):
    print()
    print("generate: peak memory beyond the result list, per requested value (a fresh interpreter per request;")
    print("the resident-size counters move in steps of up to 256 KiB, so n = 1e3 is below their resolution)")
    print(f"{'request':<36} {'list B/value':>12} {'floor extra':>12} {'extra B/value':>14} {'target':>7} {'met':>4}")
    missed = 0
    for n in SIZES:
        for label, top in (
            (f"n={n:.0e} sparse".replace("e+0", "e"), SPARSE_MAX),
            (f"n={n:.0e} full".replace("e+0", "e"), n - 1),
        ):
            subject = probe_memory("subject", n, top, floor_dir)
            floor = probe_memory("floor", n, top, floor_dir)
            extra = subject["extra"] / n
            resolved = n * 16 >= 1 << 20
            met = extra <= 16 or not resolved
            missed += not met
            verdict = ("yes" if extra <= 16 else "NO") if resolved else "n/a"
            print(
                f"{label:<36} {subject['list'] / n:>12.1f} {floor['extra'] / n:>12.1f} {extra:>14.1f} "
                f"{'16':>7} {verdict:>4}",
                flush=True,
            )
    return missed


def run_floor_cases(args):
    """The cases against the floor and the peer, then generate's memory; the targets missed."""
    import bench_floor

    from tallador.core.impl.rs_tallador import rs_verify

    try:
        from stdnum.cl import rut as peer
    except ImportError:
        peer = None
        print("python3-stdnum is not installed: no peer figures")

    batch_seconds = 0.003 if args.quick else 0.01
    rounds = min(args.rounds, MIN_ROUNDS) if args.quick else args.rounds
    print(
        f"Python {sys.version.split()[0]}; up to {rounds} rounds of batches of ~{batch_seconds * 1e3:.0f} ms "
        "(at least one call), medians; ratio = subject / floor, median of the per-round ratios"
    )
    chosen = [case for case in cases(rs_verify, bench_floor, peer) if args.only in case.name]
    missed = print_speed(chosen, rounds, batch_seconds)
    if not args.no_memory:
        missed += print_memory(args.floor_dir)
    return missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--floor-dir",
        default=os.environ.get("TALLADOR_FLOOR_DIR", ""),
        help="folder holding the built bench_floor module",
    )
    parser.add_argument("--rounds", type=int, default=25, help="rounds per case (fewer for slow cases)")
    parser.add_argument("--quick", action="store_true", help="short batches, for a smoke run")
    parser.add_argument("--no-memory", action="store_true", help="skip the memory probes of generate")
    parser.add_argument("--only", default="", help="time only the cases whose name holds this text")
    parser.add_argument(
        "--baseline",
        default="",
        help="the python of an environment holding another build: generate is timed against it",
    )
    parser.add_argument("--baseline-only", action="store_true", help="only the comparison with --baseline")
    args = parser.parse_args()
    if args.floor_dir:
        sys.path.insert(0, args.floor_dir)

    missed = 0
    if not args.baseline_only:
        missed += run_floor_cases(args)
    if args.baseline:
        missed += print_baseline(args.baseline, 3 if args.quick else 7, 0.05 if args.quick else 0.25)
    print()
    print("every target met" if missed == 0 else f"{missed} target(s) missed")


if __name__ == "__main__":
    main()
