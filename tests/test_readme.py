"""The README's Python examples hold: each ```python block with ">>>" lines runs as a
doctest through the installed package.  Each block imports what it uses, so that a
reader can copy it alone."""

import doctest
import re
from pathlib import Path

import pytest

from conftest import measures_references_of, skip_under_leak_check, third_party

README = Path(__file__).resolve().parent.parent / "README.md"
BLOCK = re.compile(r"^```python\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def examples():
    """(block, its first line in the README) for each block with examples."""
    text = README.read_text(encoding="utf-8")
    blocks = [
        pytest.param(
            found[1],
            text.count("\n", 0, found.start(1)) + 1,
            id=f"README.md:{text.count(chr(10), 0, found.start(1)) + 1}",
        )
        for found in BLOCK.finditer(text)
        if ">>>" in found[1]
    ]
    assert blocks, "the README has no Python examples"
    return blocks


@pytest.mark.parametrize("block, line", examples())
def test_readme_example_holds(request, block, line):
    if "pydantic" in block:
        pydantic_core = third_party("pydantic_core")
        measures_references_of(request, pydantic_core._pydantic_core)
    for library in ("numpy", "pyarrow", "pandas", "dask"):
        if f"import {library}" in block:
            third_party(library)
            skip_under_leak_check(request, f"{library} is built for the release interpreter")
    for library in ("hypothesis", "faker"):
        if f"from {library} import" in block:
            third_party(library)
    if "from hypothesis import" in block:
        skip_under_leak_check(request, "hypothesis keeps caches of what it has drawn")
    test = doctest.DocTestParser().get_doctest(block, {}, f"README.md:{line}", str(README), line - 1)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    failed, attempted = runner.summarize(verbose=False)
    assert attempted and not failed
