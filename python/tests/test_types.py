"""The package's type hints hold (mypy --strict), as the py.typed marker promises."""

from __future__ import annotations

import subprocess
import sys

import pytest

from .support import SOURCE_DIR

pytestmark = pytest.mark.no_library


def test_the_package_and_the_examples_type_check(tmp_path):
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path),
         "velmora", str(SOURCE_DIR / "examples" / "python")],
        capture_output=True, text=True, cwd=str(SOURCE_DIR / "python"))
    assert result.returncode == 0, result.stdout + result.stderr
