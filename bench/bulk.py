"""Times is_valid_many over a million values against the calls it must keep up with.

Two targets, each a ratio of two calls timed side by side over the same
values in one process:

- a list of a million written RUTs ("12.345.678-5", "12345678-5",
  "123456785", some of them wrong) against ``list(map(str.isascii, values))``,
  the cheapest pass the interpreter makes over the same list building a list
  of bools: at most 1.5;
- a pyarrow string array of the same values against
  ``pyarrow.compute.utf8_length``, a kernel that reads every byte of every
  value and builds an array of answers: at most 1.0;
- ``format_many`` over that pyarrow array against
  ``pyarrow.compute.utf8_upper``, a kernel that reads every value and
  builds a new string array of them: at most 2.0;
- a NumPy ``StringDType`` array of the same values against the same
  values in a ``U`` array: at most 2.0, on one thread
  (``TALLADOR_NUM_THREADS=1``) as on several.

A second table times is_valid_many on one thread (TALLADOR_NUM_THREADS=1)
in ns a value, beside its targets: Arrow arrays (string, large_string,
string_view) at most 4 ns, NumPy 'U' at most 6 ns, lists, tuples and NumPy
object arrays at most what ``list(map(str.isascii, values))`` takes in the
same rounds.

A third table (``--plates`` alone prints only it) times the plates against
the RUTs on one thread, each side over a million values of its own in the
same kind of container: ``tallador.plate.is_valid_many`` over mixed written
plates against ``tallador.rut.is_valid_many`` over the written RUTs, and
``normalize_many`` against ``canonical_many``, over Arrow string arrays,
NumPy 'U' and ``StringDType`` arrays and lists: at most 2.0 each.

A fourth table (``--transforms`` alone prints only it) times, on one
thread, ``compact_many``, ``format_many`` and ``canonical_many`` over 10^4
values and over the run's size: over a list and an object Series at most
0.7 times ``list(map(f, values))`` of the function of one value (None
where it raises ValueError), over a pyarrow string array at most 1.5
times ``pyarrow.compute.utf8_upper`` of it.

A row without a target gives the time NumPy takes to read the 'U' array's
bytes once (the max of them), the memory's own share of that figure.

Further rows, without a target, show the other inputs (NumPy arrays, large
and view strings, a chunked array, plates) and, for scale, a Python loop
of ``is_valid`` calls; and the verbs of the data frames (the hyphen form,
split_many, the accessors' numbers and verifiers, calc_check_digit_many and
join_many over numbers) beside the pyarrow kernel that makes the same kind
of array, or a map of the function of one value.

The batch loops split a large input among up to four threads, so the
subject's processor time (all threads) is printed beside its wall time.

Every round times one call of each side, in an order that alternates from
round to round, after a collection; the figures are medians over the rounds,
and the ratio is the median of the per-round ratios, so a slow spell of the
machine touches both sides alike.

    tools/room build/venv/bin/python bench/bulk.py [--rounds N] [--size N] [--one-thread] [--plates] [--transforms]
"""

import argparse
import contextlib
import functools
import gc
import os
import random
import statistics
import time

import numpy
import pandas
import pyarrow
import pyarrow.compute
from _timing import interleaved, ratios

import tallador.plate
import tallador.rut
from tallador import _batch, _numbers
from tallador.core.impl.rs_tallador import rs_verify

# The public names once tallador.rut and tallador.plate offer them.
rut_many = getattr(tallador.rut, "is_valid_many", _batch.rut_is_valid_many)
plate_many = getattr(tallador.plate, "is_valid_many", _batch.plate_is_valid_many)


def written_ruts(size, seed=1):
    """`size` RUTs written the usual ways, one in ten with a wrong verifier."""
    draw = random.Random(seed)
    ruts = rs_verify.generate(size, 1_000_000, 99_999_999, seed=seed)
    values = []
    for entry in ruts:
        number, verifier = entry["correlative"], entry["verifier"]
        if draw.random() < 0.1:
            verifier = "0123456789K"[("0123456789K".index(verifier) + 1) % 11]
        style = draw.randrange(3)
        if style == 0:
            values.append(f"{number:,}".replace(",", ".") + f"-{verifier}")
        elif style == 1:
            values.append(f"{number}-{verifier}")
        else:
            values.append(f"{number}{verifier}")
    return values


def written_plates(size, seed=1):
    """`size` plates in the four layouts, written with and without a hyphen."""
    draw = random.Random(seed)
    letters = "BCDFGHJKLPRSTVWXYZ"
    values = []
    for _ in range(size):
        layout = draw.randrange(3)
        if layout == 0:
            head, digits = "".join(draw.choices(letters, k=4)), f"{draw.randrange(100):02d}"
        elif layout == 1:
            head, digits = "".join(draw.choices(letters, k=2)), f"{draw.randrange(1000, 10000)}"
        else:
            head, digits = "".join(draw.choices(letters, k=3)), f"{draw.randrange(100):02d}"
        values.append(head + ("-" if draw.random() < 0.5 else "") + digits)
    return values


def mixed_plates(size, seed=1):
    """`size` plates of the four layouts as people write them ("BB-1234", "bb 1234",
    "BB·1234", "BCD12"), either case, one in ten without a numeric form or a layout."""
    draw = random.Random(seed)
    letters = "BCDFGHJKLPRSTVWXYZ"
    heads = {"LLLNN": (3, 2), "LLLNNN": (3, 3), "LLLLNN": (4, 2), "LLNNNN": (2, 4)}
    values = []
    for _ in range(size):
        letter_count, digit_count = heads[draw.choice(list(heads))]
        head = "".join(draw.choices(letters, k=letter_count))
        digits = "".join(draw.choices("0123456789", k=digit_count))
        spoiled = draw.random() < 0.1
        if spoiled and draw.random() < 0.5:
            head = "A" + head[1:] if letter_count > 2 else "QQ"  # no digit, no code
        elif spoiled:
            digits += "1"  # a seventh character: no layout
        text = head + draw.choice(("", "-", " ", "\u00b7", ".")) + digits
        values.append(text.lower() if draw.random() < 0.3 else text)
    return values


@contextlib.contextmanager
def one_thread():
    """TALLADOR_NUM_THREADS=1 within the block (the native loops read it at every call), then as it was."""
    saved = os.environ.get("TALLADOR_NUM_THREADS")
    os.environ["TALLADOR_NUM_THREADS"] = "1"
    try:
        yield
    finally:
        if saved is None:
            del os.environ["TALLADOR_NUM_THREADS"]
        else:
            os.environ["TALLADOR_NUM_THREADS"] = saved


def plates_table(ruts, size, rounds):
    """Prints, on one thread, each plate call against its RUT call over the same
    kind of container, beside the target of at most 2.0; returns the rows missed."""
    plates = mixed_plates(size)
    containers = [
        ("pyarrow string", lambda values: pyarrow.array(values, type=pyarrow.string())),
        ("NumPy 'U'", numpy.array),
        ("NumPy StringDType", lambda values: numpy.array(values, dtype=numpy.dtypes.StringDType())),
        ("list", list),
    ]
    calls = [
        ("is_valid_many", plate_many, "rut is_valid_many", rut_many),
        ("normalize_many", tallador.plate.normalize_many, "canonical_many", tallador.rut.canonical_many),
    ]
    with one_thread():
        print(f"\nplates against RUTs, one thread, {size} values each, {rounds} rounds: median ns a value")
        header = (
            f"{'plate call':<34} {'ns':>7}  {'RUT call':<34} {'ns':>7} {'ratio':>6} {'range':>11} "
            f"{'target':>7} {'met':>4}"
        )
        print(header)
        print("-" * len(header))
        missed = 0
        for container, make in containers:
            plate_values, rut_values = make(plates), make(ruts)
            for name, plate_call, reference, rut_call in calls:
                samples = interleaved(
                    {
                        "plate": lambda call=plate_call, values=plate_values: wall_and_cpu(lambda: call(values))[0],
                        "rut": lambda call=rut_call, values=rut_values: wall_and_cpu(lambda: call(values))[0],
                    },
                    rounds,
                )
                ratio, low, high = ratios(samples["plate"], samples["rut"])
                met = "yes" if ratio <= 2.0 else "NO"
                missed += met == "NO"
                print(
                    f"{name + ' (' + container + ')':<34} {statistics.median(samples['plate']) / size:>7.2f}  "
                    f"{reference:<34} {statistics.median(samples['rut']) / size:>7.2f} {ratio:>6.2f} "
                    f"{low:>5.2f}-{high:<5.2f} {'2.00x':>7} {met:>4}",
                    flush=True,
                )
        return missed


def wall_and_cpu(call):
    """The wall ns and the processor ns (all threads) of one call, after a collection."""
    gc.collect()
    start_cpu = time.process_time_ns()
    start = time.perf_counter_ns()
    call()
    return time.perf_counter_ns() - start, time.process_time_ns() - start_cpu


def measure(subject, reference, rounds):
    """Medians over the rounds: the two sides' wall ns a call, the subject's CPU
    ns a call (all its threads), and the ratio subject / reference with its range."""
    samples = interleaved(
        {"subject": lambda: wall_and_cpu(subject), "reference": lambda: wall_and_cpu(reference)}, rounds
    )
    walls = [[wall for wall, _ in samples[side]] for side in ("subject", "reference")]
    cpu = [cpu for _, cpu in samples["subject"]]
    return (statistics.median(walls[0]), statistics.median(walls[1]), statistics.median(cpu), *ratios(*walls))


def one_thread_table(rows, size, rounds):
    """Prints each subject's median ns a value on one thread beside its target:
    a number of ns, or "isascii" for the median of list(map(str.isascii, ·))."""
    with one_thread():
        print(f"\none thread (TALLADOR_NUM_THREADS=1), {size} values, {rounds} rounds: median ns a value")
        header = f"{'subject':<40} {'ns':>7}  {'target':>22} {'met':>4}"
        print(header)
        print("-" * len(header))
        missed = 0
        for name, subject, target, reference in rows:
            sides = {"subject": lambda subject=subject: wall_and_cpu(subject)[0]}
            if reference is not None:
                sides["reference"] = lambda reference=reference: wall_and_cpu(reference)[0]
            samples = interleaved(sides, rounds)
            ns = statistics.median(samples["subject"]) / size
            if target == "isascii":
                bound = statistics.median(samples["reference"]) / size
                shown = f"<= {bound:.2f} (str.isascii)"
            else:
                bound = target
                shown = "" if target is None else f"<= {target:.2f}"
            met = "" if bound is None else ("yes" if ns <= bound else "NO")
            missed += met == "NO"
            print(f"{name:<40} {ns:>7.2f}  {shown:>22} {met:>4}", flush=True)
        return missed


def caught(function):
    """`function` of one value, None where it raises ValueError, as a map over mixed values must take it."""

    def one(value):
        try:
            return function(value)
        except ValueError:
            return None

    return one


def timed_calls(call, calls):
    """The mean wall ns of `calls` calls of `call` in a row, after a collection."""
    gc.collect()
    start = time.perf_counter_ns()
    for _ in range(calls):
        call()
    return (time.perf_counter_ns() - start) / calls


def mapped(function, values):
    """What a map of the function of one value over `values` gives."""
    return list(map(function, values))


def transform_rows(size):
    """(label, subject, reference name, reference, target) of each rewriting over `size` values."""
    ruts = written_ruts(size)
    series = pandas.Series(ruts, dtype=object)
    arrow = pyarrow.array(ruts, type=pyarrow.string())
    upper = ("pyarrow.compute.utf8_upper", functools.partial(pyarrow.compute.utf8_upper, arrow), 1.5)
    rows = []
    for name in ("compact", "format", "canonical"):
        many = getattr(tallador.rut, f"{name}_many")
        one = caught(getattr(tallador.rut, name))
        mapping = (f"list(map({name}, list))", functools.partial(mapped, one, ruts), 0.7)
        rows += [
            (f"{name}_many(list)", functools.partial(many, ruts), *mapping),
            (f"{name}_many(Series object)", functools.partial(many, series), *mapping),
            (f"{name}_many(pyarrow string array)", functools.partial(many, arrow), *upper),
        ]
    return rows


def transform_table(sizes, rounds):
    """Prints, on one thread, the rewritings over a list, an object Series and a
    pyarrow array beside the map of the single call over the same values (at most
    0.7 of it) and pyarrow.compute.utf8_upper over the array (at most 1.5 of it)."""
    with one_thread():
        print(
            f"\nrewritings on one thread (TALLADOR_NUM_THREADS=1), {rounds} rounds: median ns a value; "
            "ratio: median of the per-round ratios"
        )
        header = (
            f"{'subject':<36} {'values':>8} {'ns':>7}  {'reference':<34} {'ns':>7} {'ratio':>6} {'target':>7} "
            f"{'met':>4}"
        )
        print(header)
        print("-" * len(header))
        missed = 0
        for size in sizes:
            calls = max(1, 1_000_000 // size)  # a sample lasts milliseconds
            for label, subject, reference_name, reference, target in transform_rows(size):
                sides = {
                    "subject": functools.partial(timed_calls, subject, calls),
                    "reference": functools.partial(timed_calls, reference, calls),
                }
                samples = interleaved(sides, rounds)
                ratio = ratios(samples["subject"], samples["reference"])[0]
                met = "yes" if ratio <= target else "NO"
                missed += met == "NO"
                print(
                    f"{label:<36} {size:>8} {statistics.median(samples['subject']) / size:>7.2f}  "
                    f"{reference_name:<34} {statistics.median(samples['reference']) / size:>7.2f} "
                    f"{ratio:>6.2f} {target:>6.2f}x {met:>4}",
                    flush=True,
                )
        return missed


def verb_rows(ruts, plates, arrow, utf8_upper, utf8_length):
    """The rows of the verbs of the data frames, each beside a kernel that makes the same kind of array."""
    import tallador.pandas  # registers the accessors

    numbers = pyarrow.array(
        [number for number, _ in zip(*tallador.rut.split_many(ruts), strict=True)], type=pyarrow.int64()
    )
    numbers = pyarrow.compute.fill_null(numbers, 1)
    verifiers = tallador.rut.calc_check_digit_many(numbers)
    number_list, int64s = numbers.to_pylist(), numbers.to_numpy()
    nullable = pandas.Series(numbers.to_pylist(), dtype="Int64")
    plate_arrow = pyarrow.array(plates, type=pyarrow.string())
    to_text = ("pyarrow.compute.cast(numbers, string)", lambda: pyarrow.compute.cast(numbers, pyarrow.string()))
    join = (
        "binary_join_element_wise(cast, verifiers)",
        lambda: pyarrow.compute.binary_join_element_wise(
            pyarrow.compute.cast(numbers, pyarrow.string()), verifiers, ""
        ),
    )
    series = pandas.Series(ruts, dtype="string[pyarrow]")
    one = tallador.rut.calc_check_digit
    return [
        (
            "format_many(arrow, style=hyphen)",
            lambda: tallador.rut.format_many(arrow, style="hyphen"),
            *utf8_upper,
            None,
        ),
        ("split_many(pyarrow string array)", lambda: tallador.rut.split_many(arrow), *utf8_upper, None),
        ("Series.rut.number() string[pyarrow]", lambda: series.rut.number(), *utf8_length, None),
        ("Series.rut.verifier() string[pyarrow]", lambda: series.rut.verifier(), *utf8_upper, None),
        ("plate numeric (pyarrow)", lambda: _numbers.plate_numeric_many(plate_arrow), *utf8_length, None),
        ("calc_check_digit_many(pyarrow int64)", lambda: tallador.rut.calc_check_digit_many(numbers), *to_text, None),
        ("calc_check_digit_many(NumPy int64)", lambda: tallador.rut.calc_check_digit_many(int64s), *to_text, None),
        ("calc_check_digit_many(list of int)", lambda: tallador.rut.calc_check_digit_many(number_list), *to_text, None),
        ("calc_check_digit_many(Series Int64)", lambda: tallador.rut.calc_check_digit_many(nullable), *to_text, None),
        ("[calc_check_digit(str(n))] (scale)", lambda: [one(str(n)) for n in number_list], *to_text, None),
        ("join_many(pyarrow int64, string)", lambda: tallador.rut.join_many(numbers, verifiers), *join, None),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--one-thread", action="store_true", help="only the one-thread tables")
    parser.add_argument("--plates", action="store_true", help="only the table of plates against RUTs")
    parser.add_argument("--transforms", action="store_true", help="only the table of the rewritings")
    options = parser.parse_args()
    size, rounds = options.size, options.rounds

    ruts = written_ruts(size)
    if options.plates:
        return 1 if plates_table(ruts, size, rounds) else 0
    if options.transforms:
        return 1 if transform_table(sorted({10_000, size}), rounds) else 0
    plates = written_plates(size)
    arrow = pyarrow.array(ruts, type=pyarrow.string())
    large = arrow.cast(pyarrow.large_string())
    view = arrow.cast(pyarrow.string_view())
    chunked = pyarrow.chunked_array([arrow.slice(i, size // 10) for i in range(0, size, size // 10)])
    short_chunks = pyarrow.chunked_array([arrow.slice(i, size // 100) for i in range(0, size, size // 100)])
    unicode = numpy.array(ruts)
    strings = numpy.array(ruts, dtype=numpy.dtypes.StringDType())
    objects = numpy.array(ruts, dtype=object)
    is_valid = tallador.rut.is_valid
    isascii = ("list(map(str.isascii, ·))", lambda: list(map(str.isascii, ruts)))
    utf8_length = ("pyarrow.compute.utf8_length", lambda: pyarrow.compute.utf8_length(arrow))
    utf8_upper = ("pyarrow.compute.utf8_upper", lambda: pyarrow.compute.utf8_upper(arrow))
    rows = [
        ("list of RUTs", lambda: rut_many(ruts), *isascii, 1.5),
        ("pyarrow string array of RUTs", lambda: rut_many(arrow), *utf8_length, 1.0),
        ("pyarrow large_string array", lambda: rut_many(large), *utf8_length, None),
        ("pyarrow string_view array", lambda: rut_many(view), *utf8_length, None),
        ("pyarrow chunked array (10 chunks)", lambda: rut_many(chunked), *utf8_length, None),
        ("pyarrow chunked array (100 chunks)", lambda: rut_many(short_chunks), *utf8_length, None),
        (
            "NumPy 'U' array of RUTs",
            lambda: rut_many(unicode),
            "numpy.strings.str_len of it",
            lambda: numpy.strings.str_len(unicode),
            None,
        ),
        (
            "NumPy StringDType array of RUTs",
            lambda: rut_many(strings),
            "is_valid_many of the 'U' array",
            lambda: rut_many(unicode),
            2.0,
        ),
        ("NumPy object array of RUTs", lambda: rut_many(objects), *isascii, None),
        ("tuple of RUTs", lambda: rut_many(tuple_of_ruts), *isascii, None),
        (
            "list of plates",
            lambda: plate_many(plates),
            "list(map(str.isascii, plates))",
            lambda: list(map(str.isascii, plates)),
            None,
        ),
        ("[is_valid(v) for v in list] (scale)", lambda: [is_valid(v) for v in ruts], *isascii, None),
        ("format_many(pyarrow string array)", lambda: tallador.rut.format_many(arrow), *utf8_upper, 2.0),
        ("canonical_many(pyarrow string array)", lambda: tallador.rut.canonical_many(arrow), *utf8_upper, None),
        ("compact_many(pyarrow string array)", lambda: tallador.rut.compact_many(arrow), *utf8_upper, None),
        ("format_many(pyarrow chunked, 10 chunks)", lambda: tallador.rut.format_many(chunked), *utf8_upper, None),
        ("format_many(list)", lambda: tallador.rut.format_many(ruts), *isascii, None),
        ("format_many(Series string[pyarrow])", lambda: tallador.rut.format_many(arrow_series), *utf8_upper, None),
        ("is_valid_many(Series string[pyarrow])", lambda: rut_many(arrow_series), *utf8_length, None),
    ]
    rows += verb_rows(ruts, plates, arrow, utf8_upper, utf8_length)
    tuple_of_ruts = tuple(ruts)
    arrow_series = pandas.Series(ruts, dtype="string[pyarrow]")
    if options.one_thread:
        rows = []
    print(f"{size} values, {rounds} rounds; ratio: median of per-round subject / reference (min-max);")
    print("cpu ms: the subject's processor time in all its threads (the batch loops split large inputs")
    print(
        "among up to four); threads: TALLADOR_NUM_THREADS="
        f"{os.environ.get('TALLADOR_NUM_THREADS', '(unset: up to four)')}"
    )
    header = (
        f"{'subject':<40} {'ms':>7} {'cpu ms':>7}  {'reference':<34} {'ms':>7} {'ratio':>6} {'range':>11} "
        f"{'target':>7} {'met':>4}"
    )
    print(header)
    print("-" * len(header))
    missed = 0
    for row in rows:
        name, subject, reference_name, reference, target = row
        s, r, cpu, ratio, low, high = measure(subject, reference, rounds)
        met = "" if target is None else ("yes" if ratio <= target else "NO")
        missed += met == "NO"
        shown_target = "" if target is None else f"{target:.2f}x"
        print(
            f"{name:<40} {s / 1e6:>7.1f} {cpu / 1e6:>7.1f}  {reference_name:<34} {r / 1e6:>7.1f} {ratio:>6.2f} "
            f"{low:>5.2f}-{high:<5.2f} {shown_target:>7} {met:>4}",
            flush=True,
        )
    isascii_call = isascii[1]
    missed += one_thread_table(
        [
            ("pyarrow string array of RUTs", lambda: rut_many(arrow), 4.0, None),
            ("pyarrow large_string array", lambda: rut_many(large), 4.0, None),
            ("pyarrow string_view array", lambda: rut_many(view), 4.0, None),
            ("NumPy 'U' array of RUTs", lambda: rut_many(unicode), 6.0, None),
            ("(scale) max of the 'U' array's bytes", lambda: unicode.view(numpy.uint8).max(), None, None),
            ("list of RUTs", lambda: rut_many(ruts), "isascii", isascii_call),
            ("tuple of RUTs", lambda: rut_many(tuple_of_ruts), "isascii", isascii_call),
            ("NumPy object array of RUTs", lambda: rut_many(objects), "isascii", isascii_call),
            ("list of plates", lambda: plate_many(plates), None, None),
        ],
        size,
        rounds,
    )
    missed += plates_table(ruts, size, rounds)
    missed += transform_table(sorted({10_000, size}), rounds)
    return 1 if missed else 0


if __name__ == "__main__":
    raise SystemExit(main())
