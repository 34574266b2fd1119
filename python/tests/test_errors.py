"""Each error kind of the library arrives as its own exception class, with the detail."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys

import pytest

import velmora

from .support import SAMPLE_TAGS, SOURCE_DIR

GEN2 = json.loads(SAMPLE_TAGS.read_text())["gen2"]
PLAIN, ACCESS, KILLABLE = GEN2[0], GEN2[1], GEN2[2]

# The serial number request (0x4C) is not part of opening a reader, so a fault on it spoils one
# call and leaves the open alone.
FAULTS = [
    ("cmd=0x4C,times=1,silent", velmora.NoAnswer, 0x30),
    ("cmd=0x4C,times=1,split=3:2500", velmora.IncompleteAnswer, 0x30),
    ("cmd=0x4C,times=1,crc", velmora.CrcError, 0x31),
    ("cmd=0x4C,times=1,recmd=0x22", velmora.CommandMismatch, 0xEE),
    ("cmd=0x4C,times=1,status=0xFE", velmora.ReaderStatusError, 0xFE),
]


def _open_with_fault(start_sim, transport: str, rule: str) -> velmora.Reader:
    if transport == "sim":
        return velmora.sim(faults=[rule])
    return velmora.open(start_sim("--fault", rule, tcp=transport == "tcp").uri)


# The whole table over TCP; a quick part of it in-process and over a pty.
CASES = [("tcp", *fault) for fault in FAULTS] + [
    (transport, *fault) for transport in ("sim", "pty") for fault in (FAULTS[2], FAULTS[4])]


@pytest.mark.parametrize("transport, rule, error, result", CASES,
                         ids=[f"{case[0]}-{case[2].__name__}" for case in CASES])
def test_fault_rules_raise_their_error(start_sim, transport, rule, error, result):
    with _open_with_fault(start_sim, transport, rule) as reader:
        with pytest.raises(error) as raised:
            reader.serial_number()
        assert raised.value.kind == error.kind and raised.value.result == result
        assert isinstance(raised.value, velmora.Error) and str(raised.value)
        if error is velmora.ReaderStatusError:
            assert raised.value.status == 0xFE
        if error is velmora.NoAnswer:
            assert raised.value.bytes_received == 0
        else:
            assert raised.value.bytes_received > 0
        if error is not velmora.IncompleteAnswer:  # (the rest of a split answer is still due)
            assert reader.serial_number() >= 0  # the reader is fine again afterwards


def test_a_closed_connection_is_link_lost(start_sim):
    with velmora.open(start_sim("--fault", "cmd=0x4C,silent,close").uri) as reader:
        with pytest.raises(velmora.LinkLost):
            reader.serial_number()


def test_tag_errors_carry_the_code_and_its_meaning(reader):
    with pytest.raises(velmora.TagError) as raised:
        reader.read(epc=ACCESS["epc"], bank="reserved", words=2, password=0x12345678)
    assert raised.value.code == 0x02 and raised.value.reader_status == 0xFC
    assert "password" in raised.value.meaning
    with pytest.raises(velmora.TagError) as raised:
        reader.kill(epc=KILLABLE["epc"], password=0x01020304)
    assert raised.value.code == 0x02


def test_no_tag(reader):
    with pytest.raises(velmora.NoTag):
        reader.read(epc="0102030405060708", bank="tid", words=2)


@pytest.mark.parametrize("call", [
    lambda r: r.read(bank="tid", words=2),
    lambda r: r.write(b"\x00\x00", bank="user"),
    lambda r: r.erase(bank="user", words=1),
    lambda r: r.write_epc("1234"),
    lambda r: r.lock(area="user", action="lock"),
    lambda r: r.kill(password=1),
    lambda r: r.privacy(),
    lambda r: r.read(epc=PLAIN["epc"], any_tag=True, words=1),
    lambda r: r.read(epc="E2O0", words=1),
    lambda r: r.read(epc=PLAIN["epc"], bank="flash", words=1),
    lambda r: r.lock(epc=PLAIN["epc"], area="user", action="glue"),
    lambda r: r.read(epc=PLAIN["epc"], password="123", words=1),
], ids=["read", "write", "erase", "write_epc", "lock", "kill", "privacy", "two selectors",
        "bad hex", "bad bank", "bad action", "short password"])
def test_the_package_refuses_before_calling_the_library(call):
    frames = []
    with velmora.open("sim:", trace=lambda *frame: frames.append(frame)) as reader:
        frames.clear()
        with pytest.raises(velmora.ParameterError) as raised:
            call(reader)
        assert isinstance(raised.value, ValueError)
        assert frames == []  # nothing was sent


def test_the_library_refuses_parameters(reader):
    with pytest.raises(velmora.ParameterError) as raised:
        reader.write(b"\x01\x02\x03", epc=PLAIN["epc"], bank="user")  # not whole words
    assert raised.value.kind == -8 and raised.value.kind is velmora.ErrorKind.PARAMETER


def test_kinds_have_names():
    assert velmora.NoAnswer.kind is velmora.ErrorKind.NO_ANSWER
    assert velmora.TagError.kind.name == "TAG" and velmora.TagError.kind == -6
    assert velmora.ReaderClosed.kind is velmora.ErrorKind.OTHER
    for kind in velmora.ErrorKind:
        if kind is not velmora.ErrorKind.OTHER:
            assert velmora.errors.error_class(kind).kind is kind
    # A kind a newer library may add stays its number.
    assert velmora.errors.from_detail(-99).kind == -99


# Refused arguments: the message names the argument as the method takes it, says what it takes,
# and names no C function.
REFUSALS = [
    (lambda r: r.read(any_tag=True, bank="tid", words="2"), "words='2': takes a whole number"),
    (lambda r: r.read(any_tag=True, bank="tid", words=2.0), "words=2.0: takes a whole number"),
    (lambda r: r.read(any_tag=True, bank="tid", address=-1), "address=-1: takes a whole number"),
    (lambda r: r.erase(any_tag=True, words=0), "words=0: takes a whole number from 1 to 255"),
    (lambda r: r.inventory(q="4"), "q='4': takes a whole number from 0 to 255"),
    (lambda r: r.inventory(tid=6), "tid=6: takes (word address, word count)"),
    (lambda r: r.inventory(tid=(0, 0)), "tid word count=0"),
    (lambda r: r.inventory(antennas="1"), "antennas='1': takes a mask"),
    (lambda r: r.inventory(antennas=[9]), "antenna=9: takes a whole number from 1 to 8"),
    (lambda r: r.inventory(scan_time="1"), "scan time='1': takes a number of seconds"),
    (lambda r: r.set_power("20"), "dbm='20': takes a whole number"),
    (lambda r: r.set_gpio(300), "outputs=300"),
    # refused by the library, in the method's name
    (lambda r: r.set_power(33), "set_power: 0 to 30 dBm"),
    (lambda r: r.set_address(255), "set_address: 0 to 254"),
    (lambda r: r.set_scan_time(0.1), "set_scan_time: 300 to 25500 ms"),
    (lambda r: r.set_baud(1200), "set_baud: 9600, 19200"),
    (lambda r: r.set_region(9, 0, 1), "set_region: region 1-5"),
    (lambda r: r.write_6b("E004010012345678", b"\x00" * 243, address=8), "write_6b: at most 242"),
]


@pytest.mark.parametrize("call, message", REFUSALS, ids=[m for _, m in REFUSALS])
def test_refusals_name_the_argument_and_no_c_function(call, message):
    with velmora.sim() as reader:
        with pytest.raises(velmora.ParameterError) as raised:
            call(reader)
    assert message in str(raised.value)
    assert "velmora_" not in str(raised.value) and "VELMORA_" not in str(raised.value)
    assert raised.value.kind is velmora.ErrorKind.PARAMETER


@pytest.mark.parametrize("uri", ["bogus:thing", "tcp://127.0.0.1:notaport", "serial:?baud=12"])
def test_malformed_uris(uri):
    with pytest.raises(velmora.UriError) as raised:
        velmora.open(uri)
    assert isinstance(raised.value, velmora.ParameterError) and str(raised.value)


def test_missing_devices_and_busy_ones(start_sim):
    with pytest.raises(velmora.DeviceNotFound):
        velmora.open("serial:/dev/no-such-reader")
    with pytest.raises(velmora.LinkError):
        velmora.open("tcp://127.0.0.1:1")
    pty = start_sim(tcp=False).uri
    with velmora.open(pty):
        with pytest.raises(velmora.DeviceBusy):
            velmora.open(pty)


def test_a_device_it_may_not_open_is_permission_denied(start_sim):
    pty = start_sim(tcp=False).uri
    os.chmod(pty[len("serial:"):], 0)
    # root opens any device: the check runs without the capabilities that let it
    command = [sys.executable, "-c",
               "import velmora\n"
               "try:\n"
               f"    velmora.open({pty!r})\n"
               "except velmora.PermissionDenied as error:\n"
               "    print('denied:', error)\n"]
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        drop = [setpriv or "setpriv", "--bounding-set=-dac_override,-dac_read_search"]
        if setpriv is None or subprocess.run([*drop, "true"], capture_output=True).returncode:
            pytest.skip("running as root, and setpriv cannot drop the file capabilities here")
        command = [*drop, *command]
    result = subprocess.run(command, capture_output=True, text=True, cwd=str(SOURCE_DIR / "python"),
                            env={**os.environ, "VELMORA_LIBRARY": str(velmora.library_path())})
    assert result.stdout.startswith("denied: "), result.stdout + result.stderr
    assert "permission denied" in result.stdout and "dialout" in result.stdout


def _python(code: str, **environment: str) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if k != "VELMORA_LIBRARY"}
    env.update(environment)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                          cwd=str(SOURCE_DIR / "python"))


@pytest.mark.no_library
def test_no_library_names_every_place_it_looked():
    import ctypes.util

    if ctypes.util.find_library("velmora"):
        pytest.skip("a libvelmora is installed on this system")
    result = _python("import velmora; velmora.open('sim:')", VELMORA_LIBRARY="/nonexistent.so",
                     LD_LIBRARY_PATH="")
    assert result.returncode == 1
    message = result.stderr
    assert "velmora.LibraryNotFound" in message or "LibraryNotFound" in message
    for place in ("inside the package", "VELMORA_LIBRARY: /nonexistent.so", "the system's"):
        assert place in message


def test_the_copy_inside_the_package_comes_first(tmp_path):
    import shutil

    copy = tmp_path / "velmora"
    shutil.copytree(SOURCE_DIR / "python" / "velmora", copy,
                    ignore=shutil.ignore_patterns("__pycache__", "libvelmora.so*"))
    shutil.copy(velmora.library_path(), copy / "libvelmora.so")
    result = subprocess.run(
        [sys.executable, "-c", "import velmora; print(velmora.library_path())"],
        capture_output=True, text=True, cwd=str(tmp_path),
        env={**os.environ, "VELMORA_LIBRARY": "/nonexistent.so"})
    assert result.stdout.strip() == str(copy / "libvelmora.so"), result.stderr
    through_environment = _python("import velmora; print(velmora.library_path())",
                                  VELMORA_LIBRARY=velmora.library_path())
    assert through_environment.stdout.strip() == velmora.library_path()
