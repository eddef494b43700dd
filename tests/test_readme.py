"""The README's Python examples hold: each ```python block with ">>>" lines runs as a
doctest through the installed package, in the order the blocks come (later blocks
use names that earlier ones imported)."""

import doctest
import re
from pathlib import Path

import pytest

README = Path(__file__).resolve().parent.parent / "README.md"
BLOCK = re.compile(r"^```python\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def examples():
    """(block, the README line just before it) for each block with examples."""
    text = README.read_text(encoding="utf-8")
    blocks = [(found[1], text.count("\n", 0, found.start(1))) for found in BLOCK.finditer(text) if ">>>" in found[1]]
    assert blocks, "the README has no Python examples"
    return blocks


def test_readme_examples_hold():
    if any("pydantic" in block for block, _ in examples()):
        pytest.importorskip("pydantic")
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    names = {}
    for block, line in examples():
        test = parser.get_doctest(block, names, f"README.md:{line + 1}", str(README), line)
        runner.run(test, clear_globs=False)
        names = test.globs
    failed, attempted = runner.summarize(verbose=False)
    assert attempted and not failed
