"""What the tests share: where the sources and the tool are, and `velmora sim` processes."""

from __future__ import annotations

import os
import select
import signal
import subprocess
import time
from pathlib import Path
from typing import List, Optional

SOURCE_DIR = Path(__file__).resolve().parents[2]
SAMPLE_TAGS = SOURCE_DIR / "sim" / "tags.json"


def tool_path() -> Path:
    """The `velmora` tool: VELMORA_TOOL, else build/tools/velmora of the source tree."""
    return Path(os.environ.get("VELMORA_TOOL", SOURCE_DIR / "build" / "tools" / "velmora"))


class SimProcess:
    """`velmora sim ARGS` in a process of its own; `uri` names the reader it serves."""

    def __init__(self, *args: str, tcp: bool = True) -> None:
        command = [str(tool_path()), "sim", *(["--tcp", "0"] if tcp else []), *args]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.uri = self._serving_uri()

    def _serving_uri(self) -> str:
        assert self.process.stdout is not None
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline().split() if ready else []
        if len(line) != 2:
            self.stop()
            errors = self.process.stderr.read() if self.process.stderr else ""
            raise RuntimeError(f"velmora sim did not say where it serves: {line!r}, "
                               f"stderr: {errors}")
        kind, where = line
        return f"tcp://{where}" if kind == "tcp" else f"serial:{where}"

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()


def wait_until(predicate, timeout: float = 5.0, step: float = 0.01) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def library_missing_reason() -> Optional[str]:
    """None when a libvelmora with the reader API loads; else why not."""
    import velmora

    try:
        velmora.library_path()
    except velmora.LibraryNotFound as error:
        return str(error)
    return None


__all__: List[str] = ["SOURCE_DIR", "SAMPLE_TAGS", "SimProcess", "tool_path", "wait_until",
                      "library_missing_reason"]
