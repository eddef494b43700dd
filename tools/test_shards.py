"""Deals the pytest files out to shards that take about as long, for the deep
checks' runs of the suite in processes side by side:

    python3 tools/test_shards.py SHARD SHARDS [REPORT]

prints the files of shard SHARD (from 1) of SHARDS, one a line.  Each file
weighs the seconds that its tests took in REPORT, a JUnit report of an
earlier run (the test command's), else its size in bytes; the files are
dealt heaviest first, each to the lightest shard so far.  Every file of
tests/test_*.py goes to exactly one shard, whatever the report holds.
"""

import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def seconds_by_file(report):
    """The seconds that the tests of each file took in the JUnit `report`, or None."""
    try:
        root = ET.parse(report).getroot()
    except (OSError, ET.ParseError):
        return None
    seconds = {}
    for case in root.iter("testcase"):
        # classname is the module's dotted path: tests.test_cli
        name = case.get("classname", "").split(".")[-1] + ".py"
        seconds[name] = seconds.get(name, 0.0) + float(case.get("time", 0))
    return seconds


def shards_of(files, weights, count):
    shards = [[] for _ in range(count)]
    loads = [0.0] * count
    for file in sorted(files, key=lambda file: (-weights[file], file.name)):
        lightest = loads.index(min(loads))
        shards[lightest].append(file)
        loads[lightest] += weights[file]
    return shards


def main(shard, count, report=None):
    files = sorted(Path("tests").glob("test_*.py"))
    seconds = seconds_by_file(report) if report else None
    if seconds:
        weights = {file: seconds.get(file.name, 0.0) for file in files}
    else:
        weights = {file: file.stat().st_size for file in files}
    for file in shards_of(files, weights, count)[shard - 1]:
        print(file.as_posix())


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:])
