"""Times the automatic thread count against one thread over the interpreter's
objects: where a call over a list, a tuple or a NumPy object array splits its
work, the split has to pay.

For each size (10^3, 3*10^3, 10^4, ... 10^7 written RUTs, bulk.py's mixed
values) and each container, ``is_valid_many``, ``format_many`` and
``split_many`` (the numbers read, which are split as the checks are) are
timed with the default ``threads`` and with ``threads=1``, two ways:

- the call alone;
- the call followed by one Python pass over the same values
  (``for s in values: len(s)``): threads that read the objects leave their
  cache lines on other cores, and the pass that follows pays to fetch them
  back.

Target: the default at most 1.03 times ``threads=1`` in both ways (the
median of the per-round ratios, five interleaved rounds or more).  Each
sample is one call after a collection (below 2*10^6 values, as many calls
in a row as make 2*10^6 values, their mean); the two sides alternate from
round to round (_timing.py).  Run it pinned to the cores it may use (``taskset``),
which cap the automatic count; the header says how many it had.

    tools/room build/venv-3.14/bin/python bench/split.py [--rounds N] [--largest N] [--sizes N ...] [--only TEXT]
"""

import argparse
import functools
import gc
import os
import statistics
import time

import numpy
from _timing import interleaved
from bulk import written_ruts

import tallador.rut

TARGET = 1.03
# A sample of a small size is as many calls in a row as make this many values, so that it lasts tens of
# milliseconds: two sides that run the same code then differ by less than the target's margin.
CALLS_BELOW = 2_000_000


def sizes(largest, extra):
    """10^3, 3*10^3, 10^4, ... up to `largest`, and the sizes of `extra`."""
    size, chosen = 1000, set(extra)
    while size <= largest:
        chosen.update({size, 3 * size} if 3 * size <= largest else {size})
        size *= 10
    return sorted(chosen)


def passed(values):
    for value in values:
        len(value)


def sample(call, values, with_pass, calls):
    """The mean wall ns of `call` (and of a pass over `values` after it) over `calls` in a row, after a collection."""
    gc.collect()
    start = time.perf_counter_ns()
    for _ in range(calls):
        call()
        if with_pass:
            passed(values)
    return (time.perf_counter_ns() - start) / calls


def default_against_one(function, values, with_pass, rounds):
    """The median ns a value of `function(values)` with the default threads and with threads=1, and the
    median of their per-round ratios."""
    calls = max(1, CALLS_BELOW // len(values))
    samples = interleaved(
        {
            "default": functools.partial(sample, functools.partial(function, values), values, with_pass, calls),
            "one": functools.partial(sample, functools.partial(function, values, threads=1), values, with_pass, calls),
        },
        rounds,
    )
    ratio = statistics.median(d / o for d, o in zip(samples["default"], samples["one"], strict=True))
    return statistics.median(samples["default"]) / len(values), statistics.median(samples["one"]) / len(values), ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--largest", type=int, default=10**7)
    parser.add_argument("--only", default="", help="only the rows whose name holds this text")
    parser.add_argument("--sizes", type=int, nargs="*", default=[], help="more sizes to time")
    options = parser.parse_args()
    rounds = max(options.rounds, 5)
    functions = {
        "is_valid_many": tallador.rut.is_valid_many,
        "format_many": tallador.rut.format_many,
        "split_many": tallador.rut.split_many,
    }
    print(
        f"{len(os.sched_getaffinity(0))} cores usable; TALLADOR_NUM_THREADS="
        f"{os.environ.get('TALLADOR_NUM_THREADS', '(unset)')}; {rounds} rounds; ns a value, medians; "
        f"ratio: default / threads=1, median of the per-round ratios"
    )
    header = (
        f"{'function':<14} {'values':<13} {'size':>9}  {'default':>8} {'1 thread':>8} {'ratio':>6}  "
        f"{'+ pass':>8} {'1 + pass':>8} {'ratio':>6}  {'target':>6} {'met':>4}"
    )
    print(header)
    print("-" * len(header))
    missed = 0
    for size in sizes(options.largest, options.sizes):
        ruts = written_ruts(size)
        containers = {"list": ruts, "tuple": tuple(ruts), "object array": numpy.array(ruts, dtype=object)}
        for name, function in functions.items():
            for kind, values in containers.items():
                label = f"{name} {kind}"
                if options.only not in label:
                    continue
                figures = [default_against_one(function, values, with_pass, rounds) for with_pass in (False, True)]
                met = all(ratio <= TARGET for _, _, ratio in figures)
                missed += not met
                (alone, one, ratio), (then_pass, one_then_pass, pass_ratio) = figures
                print(
                    f"{name:<14} {kind:<13} {size:>9}  {alone:>8.2f} {one:>8.2f} {ratio:>6.2f}  "
                    f"{then_pass:>8.2f} {one_then_pass:>8.2f} {pass_ratio:>6.2f}  {TARGET:>6.2f} "
                    f"{'yes' if met else 'NO':>4}",
                    flush=True,
                )
        del ruts, containers
    return 1 if missed else 0


if __name__ == "__main__":
    raise SystemExit(main())
