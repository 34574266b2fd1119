"""The install commands of python/README.md work as they are written there, on this machine's
Debian Python: each sh block of its Install section runs in bash, with a HOME of its own (the
venvs land in it) and Debian's python3 first on PATH. The build folder is this build's (the
README says build/); the source package is built from a copy of python/, so that the build
leaves nothing in the source tree."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from .support import SOURCE_DIR


def install_blocks() -> list:
    text = (SOURCE_DIR / "python" / "README.md").read_text()
    section = text.split("## Install", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```sh\n(.*?)```", section, re.S)


def build_dir() -> Path:
    """This build's folder: where the library under test is."""
    library = os.environ.get("VELMORA_LIBRARY")
    if not library:
        pytest.skip("VELMORA_LIBRARY names no build (ctest sets it)")
    return Path(library).resolve().parent


def run(block: str, cwd: Path, home: Path) -> str:
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("VELMORA_LIBRARY", "PYTHONPATH", "VIRTUAL_ENV")}
    environment.update(HOME=str(home), PATH="/usr/bin:/bin:" + environment.get("PATH", ""),
                       PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    done = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=str(cwd),
                          env=environment, capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, f"{block}\n--- stdout\n{done.stdout}\n--- stderr\n{done.stderr}"
    return done.stdout


def test_the_readme_gives_both_ways():
    blocks = install_blocks()
    assert len(blocks) == 2
    assert "velmora_python_wheel" in blocks[0] and "venv" in blocks[0]
    assert "--no-build-isolation ./python" in blocks[1]


def test_the_wheel_into_a_venv(tmp_path):
    build = build_dir()
    block = install_blocks()[0]
    # The README's build/ is this build (the source tree's own build/ in the README's test run).
    block = re.sub(r"(?<![\w/.-])build(?=/| |$)", str(build), block, flags=re.M)
    output = run(block, SOURCE_DIR, tmp_path)
    assert "ReaderInfo(" in output


def test_the_source_package_into_a_venv(tmp_path):
    build = build_dir()
    work = tmp_path / "work"
    shutil.copytree(SOURCE_DIR / "python", work / "python",
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    (work / "build").symlink_to(build)
    output = run(install_blocks()[1], work, tmp_path / "home")
    assert output.strip().splitlines()[-1] == str(work / "build" / "libvelmora.so")
