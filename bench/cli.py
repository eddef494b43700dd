"""Times the command line's validate and normalize, side by side, whole process.

Makes the files once (under --dir) with the command itself, `tallador
generate N --min 1000000 --max 99999999 --seed 1` (up to 999999999 past 9*10^7
lines), plain, csv and jsonl, each RUT then written again in a form drawn
for its line, as bulk.py writes its values and files hold them: dotted
(12.345.678-5), with a hyphen (12345678-5) or compact (123456785).  Then
times, interleaved in rounds whose order turns from round to round:

    cat F                                          (the floor: the file read and thrown away)
    tallador validate [--column rut] --file F
    tallador normalize [--column rut] --to FORM --file F     (each form)
    tallador validate 1-9                          (the start-up alone)

over the plain file and the csv one (jsonl too below 10^8 lines, where it
would take some 6 GB), each one process from start to exit, wall time, its
output thrown away into /dev/null; then the same normalize commands and
`cat F` writing into a pipe that `cat >/dev/null` empties.  The commands
run on the thread count of --threads (default: their automatic one, the
usable processors up to 4: run the script under `taskset -c 0-3` for 4
cores, `taskset -c 0,1` for 2).

Prints the medians, the lines a second (whole process, and net of the
start-up: the median of the per-round differences; at least 5 million a
second over 10^7 lines) and, for each command, its ratio to `cat` of the
same file (the median of the per-round ratios) beside its target; then
validate and normalize side by side.  The targets, on 10^8 lines, page
cache warm: at most 4 times for plain lines and 6 for a csv column on 4
threads, validate and normalize alike; normalize at most 6 and 8 on 2.
The pipe's figures are beside `cat F | cat`, and have no target.

How fast cat reads depends on how the page cache holds the file: in pages
of 4 KiB, cat reads some 7 GB a second here; in the large folios that the
kernel's read-ahead makes, 25 to 30, a quarter of the time, and the
start-up alone of the commands then takes most of what cat does.  So the
files are first put in one state, --page-cache: "small" (the default, the
state the targets were set in), dropped from the cache and read back
without read-ahead; "large", dropped and read back with it; "as-is".

    python bench/cli.py [--rounds N] [--lines N] [--dir DIR] [--threads N] [--no-pipe]
                        [--page-cache small|large|as-is]
"""

import argparse
import itertools
import os
import random
import statistics
import subprocess
import sys
import time
from pathlib import Path

from _timing import interleaved, ratios

TARGET = 5_000_000  # lines a second, whole process, over 10^7 lines
FORMS = ["canonical", "dotted", "hyphen"]
# At most, against cat of the same file: {threads: {(command, file): ratio}}, for 10^8 lines.
RATIO_TARGETS = {
    4: {("validate", "plain"): 4.0, ("validate", "csv"): 6.0, ("normalize", "plain"): 4.0, ("normalize", "csv"): 6.0},
    2: {("normalize", "plain"): 6.0, ("normalize", "csv"): 8.0},
}
TALLADOR = str(Path(sys.executable).parent / "tallador")


def mixed(hyphens: Path, dotted: Path, out: Path, seed: int = 1) -> None:
    """The lines of `hyphens` (RUTs written 12345678-5), each with its RUT in a form drawn for it: the
    dotted one of the same line of `dotted`, as it is, or without its hyphen."""
    draw = random.Random(seed)
    with hyphens.open("rb") as plain, dotted.open("rb") as dots, out.open("wb") as target:
        while chunk := list(itertools.islice(zip(plain, dots, strict=True), 1 << 16)):
            forms = draw.randbytes(len(chunk))
            target.write(
                b"".join(
                    dot if form % 3 == 0 else line if form % 3 == 1 else line.replace(b"-", b"", 1)
                    for (line, dot), form in zip(chunk, forms, strict=True)
                )
            )


def make_file(path: Path, lines: int, form: str) -> None:
    """`lines` RUTs in mixed forms, one a line or in rows of `form`, unless the file is there."""
    if path.exists():
        return
    top = "99999999" if lines <= 90_000_000 else "999999999"  # 8-digit numbers, or 9 where there are not enough
    written = []
    for dotted in [[], ["--dotted"]]:
        part = path.with_suffix(path.suffix + (".dotted" if dotted else ".hyphen"))
        with part.open("wb") as out:
            subprocess.run(
                [
                    TALLADOR,
                    "generate",
                    str(lines),
                    "--min",
                    "1000000",
                    "--max",
                    top,
                    "--seed",
                    "1",
                    "--format",
                    form,
                    *dotted,
                ],
                stdout=out,
                check=True,
            )
        written.append(part)
    mixed(*written, path.with_suffix(".part"))
    path.with_suffix(".part").rename(path)
    for part in written:
        part.unlink()


def cache(path: Path, state: str) -> None:
    """Puts the file in the page cache in pages of 4 KiB ("small": read without read-ahead) or in large
    folios ("large": read with it), once dropped from it; "as-is" leaves it."""
    if state == "as-is":
        return
    fd = os.open(path, os.O_RDONLY)
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_RANDOM if state == "small" else os.POSIX_FADV_SEQUENTIAL)
        while os.read(fd, 1 << 20):
            pass
    finally:
        os.close(fd)


def make_cases(folder: Path, lines: int, threads: list[str], page_cache: str) -> dict[str, list[str]]:
    """The command of each case, {"plain validate": [...], "csv normalize dotted": [...], ...}, the files
    made when missing."""
    folder.mkdir(parents=True, exist_ok=True)
    files = [("plain", "txt", []), ("csv", "csv", ["--column", "rut"])]
    if lines < 100_000_000:
        files.append(("jsonl", "jsonl", ["--column", "rut"]))
    cases = {}
    for form, suffix, column in files:
        path = folder / f"mixed-{lines}.{suffix}"
        make_file(path, lines, form)
        cache(path, page_cache)
        cases[f"{form} cat"] = ["cat", str(path)]
        cases[f"{form} validate"] = [TALLADOR, "validate", *threads, *column, "--file", str(path)]
        for to in FORMS if form != "jsonl" else FORMS[:1]:
            cases[f"{form} normalize {to}"] = [
                TALLADOR,
                "normalize",
                *threads,
                *column,
                "--to",
                to,
                "--file",
                str(path),
            ]
    cases["start-up"] = [TALLADOR, "validate", "1-9"]
    return cases


def wall(command: list[str]) -> float:
    """The wall seconds of `command`, its output thrown away."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(command)}: exit status {done.returncode}")
    return took


def wall_into_pipe(command: list[str]) -> float:
    """The wall seconds of `command` writing into a pipe that `cat >/dev/null` empties, to both ends."""
    start = time.perf_counter()
    writer = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    reader = subprocess.Popen(["cat"], stdin=writer.stdout, stdout=subprocess.DEVNULL)
    writer.stdout.close()
    statuses = writer.wait(), reader.wait()
    took = time.perf_counter() - start
    if statuses != (0, 0):
        raise SystemExit(f"{' '.join(command)} | cat: exit statuses {statuses}")
    return took


def against_cat(times: dict, name: str) -> tuple[float, float, float] | None:
    """The ratios of a case to cat of its file (cat | cat for a case into a pipe), or None for a floor."""
    if name == "start-up":
        return None
    file, command = name.split()[:2]
    if command == "cat":
        return None
    floor = f"{file} cat | cat" if name.endswith(" | cat") else f"{file} cat"
    return ratios(times[name], times[floor])


def most_of(name: str, threads: int) -> float | None:
    """The most a case may take, times cat of its file, or None where it has no target."""
    if name == "start-up" or name.endswith(" | cat"):
        return None
    file, command = name.split()[:2]
    return RATIO_TARGETS.get(threads, {}).get((command, file))


def target_of(name: str, lines: int, threads: int) -> str:
    """The target of a case's ratio to cat, or ""."""
    most = most_of(name, threads)
    return "" if most is None else f"at most {most:g}" + ("" if lines >= 100_000_000 else " (for 10^8 lines)")


def verdict(ratio: float, name: str, lines: int, threads: int) -> str:
    """Whether a case's ratio to cat meets its target, and by how much it misses: "" without one."""
    most = most_of(name, threads)
    if most is None:
        return ""
    return "met" if ratio <= most else f"NOT MET, by {ratio / most - 1:.0%}"


def print_table(times: dict, lines: int, threads: int) -> None:
    print(f"{'case':<32} {'wall s':>7} {'lines/s':>12} {'net lines/s':>12}  {'x cat (range)':<20} target")
    for name, samples in times.items():
        median = statistics.median(samples)
        command = name.split()[1] if name != "start-up" else ""
        rate = " " * 25
        if command in ("validate", "normalize"):  # whole process, and net of the start-up (per-round differences)
            net = statistics.median(a - b for a, b in zip(samples, times["start-up"], strict=True))
            rate = f"{lines / median:12,.0f} {lines / net:12,.0f}"
        ratio = against_cat(times, name)
        shown = "" if ratio is None else f"{ratio[0]:5.2f} ({ratio[1]:.2f}-{ratio[2]:.2f})"
        target = target_of(name, lines, threads)
        if target:
            target += ": " + verdict(ratio[0], name, lines, threads)
        if name in ("plain validate", "plain normalize canonical") and lines <= 10_000_000:
            target = f"{TARGET:,} lines a second: {'met' if lines / median >= TARGET else 'NOT MET'}"
        print(f"{name:<32} {median:7.3f} {rate}  {shown:<20} {target}".rstrip())


def print_side_by_side(times: dict, lines: int, threads: int) -> None:
    """validate and normalize in each form over each file, times cat, each beside its target."""
    print(f"\ntimes cat of the file, side by side ({threads} threads):")
    columns = ["validate", *(f"normalize {to}" for to in FORMS)]
    print(f"{'file':<18}" + "".join(f"{column:<24}" for column in columns))
    for file in ("plain", "csv"):
        for into in ("", " | cat"):
            if f"{file} cat{into}" not in times:
                continue
            cells = []
            for column in columns:
                name = f"{file} {column}{into}"
                if name not in times:
                    cells.append("")
                    continue
                ratio = against_cat(times, name)[0]
                most = verdict(ratio, name, lines, threads)
                target = target_of(name, lines, threads).removeprefix("at most ").split(" ")[0]
                cells.append(f"{ratio:5.2f}" + (f" (<= {target} {most.split(',')[0]})" if most else ""))
            label = file + (" into a pipe" if into else "")
            print(f"{label:<18}" + "".join(f"{cell:<24}" for cell in cells).rstrip())
    print("(into a pipe: times `cat F | cat`, the pipe emptied by `cat >/dev/null`)")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--lines", type=int, default=10_000_000)
    parser.add_argument("--dir", type=Path, default=Path("build/bench-cli"))
    parser.add_argument("--threads", type=int, help="the commands' --threads (default: their automatic count)")
    parser.add_argument("--no-pipe", action="store_true", help="leave out the runs into a pipe")
    parser.add_argument(
        "--page-cache",
        choices=["small", "large", "as-is"],
        default="small",
        help="how the files are held in the page cache (default: in pages of 4 KiB)",
    )
    args = parser.parse_args()
    cases = make_cases(
        args.dir, args.lines, [] if args.threads is None else ["--threads", str(args.threads)], args.page_cache
    )
    sides = {name: (lambda command=command: wall(command)) for name, command in cases.items()}
    if not args.no_pipe:
        for name, command in cases.items():
            if name.split()[0] in ("plain", "csv") and name.split()[1] in ("cat", "normalize"):
                sides[f"{name} | cat"] = lambda command=command: wall_into_pipe(command)
    load = os.getloadavg()
    for side in sides.values():  # a warm-up
        side()
    times = interleaved(sides, args.rounds)
    threads = args.threads if args.threads is not None else automatic_threads()
    print(
        f"{args.lines:,} lines in mixed forms, {args.rounds} rounds, threads: {thread_count(args.threads)}; "
        f"load average before: {load[0]:.1f}, after: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors"
    )
    size = (args.dir / f"mixed-{args.lines}.txt").stat().st_size
    rate = size / statistics.median(times["plain cat"]) / 1e9
    print(f"page cache: {args.page_cache}; cat reads the plain file at {rate:.1f} GB/s")
    print_table(times, args.lines, threads)
    print_side_by_side(times, args.lines, threads)


def automatic_threads() -> int:
    """The thread count the commands pick when none is asked."""
    for variable in ["TALLADOR_NUM_THREADS", "OMP_NUM_THREADS"]:
        value = os.environ.get(variable, "")
        if value.isdecimal() and int(value) > 0:
            return int(value)
    return min(len(os.sched_getaffinity(0)), 4)


def thread_count(asked: int | None) -> str:
    """The thread count the commands read on, and where it comes from."""
    if asked is not None:
        return f"{asked} (--threads)"
    for variable in ["TALLADOR_NUM_THREADS", "OMP_NUM_THREADS"]:
        value = os.environ.get(variable, "")
        if value.isdecimal() and int(value) > 0:
            return f"{int(value)} ({variable})"
    return f"{automatic_threads()} (automatic: the usable processors, {len(os.sched_getaffinity(0))}, up to 4)"


if __name__ == "__main__":
    main()
