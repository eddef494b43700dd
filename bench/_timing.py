"""The timing that the benchmarks share.

Sides are timed interleaved: every round takes one sample of each side, in
an order that turns from round to round, so that a slow spell of the
machine touches all sides alike.  Figures are medians over the rounds, and
a ratio is the median of the per-round ratios.
"""

import gc
import statistics
import time


def interleaved(sides, rounds):
    """{name: [one sample a round]} of `sides`, a dict of callables that each
    take one sample (a time, or a tuple of figures) when called."""
    names = list(sides)
    samples = {name: [] for name in names}
    for round_ in range(rounds):
        for name in names if round_ % 2 == 0 else reversed(names):
            samples[name].append(sides[name]())
    return samples


def timed(call):
    """The wall seconds of one call of `call`, after a collection, so that
    each call starts alike."""
    gc.collect()
    start = time.perf_counter_ns()
    call()
    return (time.perf_counter_ns() - start) / 1e9


def ratios(subject, reference):
    """(median, lowest, highest) of the per-round ratios subject / reference."""
    each = [s / r for s, r in zip(subject, reference, strict=True)]
    return statistics.median(each), min(each), max(each)
