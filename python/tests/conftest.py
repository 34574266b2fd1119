"""Fixtures: readers on the simulated reader in-process (sim:), over TCP and over a pty."""

from __future__ import annotations

import os
from typing import Callable, Iterator, List

import pytest

import velmora

from .support import SimProcess, library_missing_reason, tool_path


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line("markers", "no_library: runs without libvelmora")


def pytest_collection_modifyitems(config: pytest.Config, items: List[pytest.Item]) -> None:
    reason = library_missing_reason()
    if reason is None:
        return
    if os.environ.get("VELMORA_REQUIRE_LIBRARY") == "1":
        raise pytest.UsageError(reason)
    skip = pytest.mark.skip(reason="no libvelmora with the reader API: " + reason)
    for item in items:
        if "no_library" not in item.keywords:
            item.add_marker(skip)


@pytest.fixture
def start_sim() -> Iterator[Callable[..., SimProcess]]:
    """start_sim(*args, tcp=True): a `velmora sim` process, stopped after the test."""
    processes: List[SimProcess] = []

    def start(*args: str, tcp: bool = True) -> SimProcess:
        if "VELMORA_TOOL" not in os.environ and not tool_path().exists():
            pytest.skip(f"no velmora tool at {tool_path()} (set VELMORA_TOOL)")
        process = SimProcess(*args, tcp=tcp)
        processes.append(process)
        return process

    yield start
    for process in processes:
        process.stop()


@pytest.fixture(params=["sim", "tcp", "pty"])
def reader(request: pytest.FixtureRequest, start_sim) -> Iterator[velmora.Reader]:
    """A reader on the sample tags: in-process, over loopback TCP, over a pseudo-terminal."""
    if request.param == "sim":
        uri = "sim:"
    else:
        uri = start_sim(tcp=request.param == "tcp").uri
    with velmora.open(uri) as opened:
        yield opened
