"""Times what a batch call costs beyond its values: is_valid_many of one value
against is_valid of it, and of a thousand values against a Python loop of
is_valid.

Two targets, each taken round by round over the same values in one process:

- ``is_valid_many(["12.345.678-5"])`` at most 1 µs over
  ``is_valid("12.345.678-5")`` (the median of the per-round differences);
- ``is_valid_many`` of a list of a thousand written RUTs below 1.0 of
  ``list(map(is_valid, values))`` (the median of the per-round ratios).

Further rows give the thousand values as a NumPy ``U`` array and a pyarrow
string array against the same loop over the list (with the same target), one
value as each of those, ``threads=1``, and a rewriting of one value.

Every round takes one sample of each side of a row: the mean ns of a call over
a batch of calls, like timeit's, after a collection; sides are interleaved in
an order that turns from round to round (see _timing.py).

    tools/room build/venv-3.14/bin/python bench/fixed_cost.py [--rounds N]
"""

import argparse
import gc
import statistics
import time

import numpy
import pyarrow
from _timing import interleaved
from bulk import written_ruts

import tallador.rut

ONE = "12.345.678-5"
MIN_ROUNDS = 5


def per_call(call, calls):
    """A sampler: the mean ns of one call of `call` over `calls` calls."""

    def sample():
        gc.collect()
        start = time.perf_counter_ns()
        for _ in range(calls):
            call()
        return (time.perf_counter_ns() - start) / calls

    return sample


def row(subject, reference, calls, rounds):
    """Medians over the rounds: subject ns, reference ns, and the per-round
    difference and ratio subject / reference."""
    samples = interleaved({"subject": per_call(subject, calls), "reference": per_call(reference, calls)}, rounds)
    pairs = list(zip(samples["subject"], samples["reference"], strict=True))
    return (
        statistics.median(samples["subject"]),
        statistics.median(samples["reference"]),
        statistics.median(s - r for s, r in pairs),
        statistics.median(s / r for s, r in pairs),
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9)
    options = parser.parse_args()
    rounds = max(options.rounds, MIN_ROUNDS)

    rut = tallador.rut
    is_valid, many = rut.is_valid, rut.is_valid_many
    one = [ONE]
    values = written_ruts(1000)
    unicode, arrow = numpy.array(values), pyarrow.array(values)
    one_unicode, one_arrow = numpy.array(one), pyarrow.array(one)
    loop = ("list(map(is_valid, list))", lambda: list(map(is_valid, values)))
    single = ("is_valid(v)", lambda: is_valid(ONE))
    # (name, subject, reference name, reference, calls a sample, figure, target)
    rows = [
        ("is_valid_many([v])", lambda: many(one), *single, 20_000, "over", 1000.0),
        ("is_valid_many(list of 1000)", lambda: many(values), *loop, 200, "ratio", 1.0),
        ("is_valid_many(NumPy U of 1000)", lambda: many(unicode), *loop, 200, "ratio", 1.0),
        ("is_valid_many(pyarrow of 1000)", lambda: many(arrow), *loop, 200, "ratio", 1.0),
        ("is_valid_many([v], threads=1)", lambda: many(one, threads=1), *single, 20_000, "over", None),
        ("is_valid_many(NumPy U of 1)", lambda: many(one_unicode), *single, 5_000, "over", None),
        ("is_valid_many(pyarrow of 1)", lambda: many(one_arrow), *single, 5_000, "over", None),
        (
            "canonical_many([v])",
            lambda: rut.canonical_many(one),
            "canonical(v)",
            lambda: rut.canonical(ONE),
            20_000,
            "over",
            None,
        ),
    ]

    print(f"{rounds} rounds; medians of per-round samples (each the mean of a batch of calls);")
    print("over: subject ns - reference ns; ratio: subject / reference")
    header = f"{'subject':<32} {'ns':>9}  {'reference':<26} {'ns':>9} {'over ns':>8} {'ratio':>6}  target"
    print(header)
    print("-" * (len(header) + 34))
    missed = 0
    for name, subject, reference_name, reference, calls, figure, target in rows:
        s, r, over, ratio = row(subject, reference, calls, rounds)
        if target is None:
            verdict = ""
        elif figure == "over":
            met = over <= target
            verdict = f"target: at most {target / 1000:g} µs over is_valid: {'met' if met else 'NOT met'}"
        else:
            met = ratio < target
            verdict = f"target: below {target:.1f} of map: {'met' if met else 'NOT met'}"
        missed += bool(target is not None and not met)
        print(f"{name:<32} {s:>9.0f}  {reference_name:<26} {r:>9.0f} {over:>8.0f} {ratio:>6.2f}  {verdict}", flush=True)
    return 1 if missed else 0


if __name__ == "__main__":
    raise SystemExit(main())
