"""The wheel with the library inside, installed offline into a fresh venv, imports and works."""

from __future__ import annotations

import os
import subprocess
import sys
import zipfile
from pathlib import Path

import velmora

from .support import SOURCE_DIR


def _build_wheel(tmp_path: Path) -> Path:
    """The wheel of the CMake target when ctest names its folder, else one built here the same
    way (the package staged with the library inside)."""
    folder = os.environ.get("VELMORA_PYTHON_WHEEL_DIR")
    if folder:
        wheels = sorted(Path(folder).glob("velmora-*.whl"))
        assert wheels, f"no wheel in {folder}: build the target velmora_python_wheel"
        return wheels[-1]
    dist = tmp_path / "dist"
    subprocess.run(
        ["cmake", f"-DPYTHON={sys.executable}", f"-DSOURCE={SOURCE_DIR / 'python'}",
         f"-DSTAGE={tmp_path / 'stage'}", f"-DDIST={dist}",
         f"-DLIBRARY={velmora.library_path()}", f"-DVERSION={velmora.__version__}",
         "-P", str(SOURCE_DIR / "python" / "build_wheel.cmake")], check=True)
    return next(dist.glob("velmora-*.whl"))


def test_the_wheel_installs_offline_into_a_fresh_venv_and_runs(tmp_path):
    wheel = _build_wheel(tmp_path)
    assert wheel.name.startswith(f"velmora-{velmora.__version__}-py3-none-linux_")
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
    assert {"velmora/libvelmora.so", "velmora/py.typed", "velmora/__init__.py"} <= set(names)

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(venv)], check=True)
    python = venv / "bin" / "python"
    install = subprocess.run(
        [sys.executable, "-m", "pip", "--python", str(python), "install", "--no-index",
         "--no-deps", "--quiet", str(wheel)], capture_output=True, text=True)
    assert install.returncode == 0, install.stderr
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("VELMORA_LIBRARY", "PYTHONPATH")}
    check = subprocess.run(
        [str(python), "-c",
         "import importlib.metadata, velmora\n"
         "assert importlib.metadata.version('velmora') == velmora.__version__\n"
         "print(velmora.library_path())\n"
         "with velmora.open('sim:') as reader:\n"
         "    print(reader.info().firmware, len(reader.inventory()))\n"],
        capture_output=True, text=True, cwd=str(tmp_path), env=environment)
    assert check.returncode == 0, check.stderr
    library, outcome = check.stdout.splitlines()
    assert library.startswith(str(venv)) and library.endswith("velmora/libvelmora.so")
    firmware, count = outcome.split()
    assert firmware == "3.1" and int(count) > 0

