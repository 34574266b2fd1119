"""Every operation family once, on the sample tags, in-process (sim:), over TCP and over a pty."""

from __future__ import annotations

import datetime
import json
import time

import pytest

import velmora

from .support import SAMPLE_TAGS

SAMPLE = json.loads(SAMPLE_TAGS.read_text())
GEN2 = SAMPLE["gen2"]
ISO6B = SAMPLE["iso6b"]
PLAIN = GEN2[0]  # no passwords, no locks
ACCESS = GEN2[1]  # access password 11110001
KILLABLE = GEN2[2]  # kill password DEAD0002
QT = GEN2[6]  # Monza 4QT
EAS = GEN2[7]  # EAS on


def visible_epcs(antenna_mask: int) -> set:
    return {tag["epc"] for tag in GEN2 if antenna_mask >> (tag.get("antenna", 1) - 1) & 1}


def test_information(reader):
    info = reader.info()
    assert isinstance(info, velmora.ReaderInfo)
    assert (info.firmware, info.reader_type, info.gen2, info.iso6b) == ("3.1", 0x0F, True, True)
    assert info.scan_time == pytest.approx(1.0)
    assert len(info.raw) == 12 and info.raw[6] == info.power_dbm
    assert reader.link_state is velmora.LinkState.CONNECTED
    assert reader.module_version() == 0x0210
    assert isinstance(reader.serial_number(), int)


def test_settings_round_trip(reader):
    reader.set_power(20)
    assert reader.info().power_dbm == 20
    reader.power = 25
    assert reader.power == 25
    reader.set_scan_time(0.5)
    assert reader.scan_time == pytest.approx(0.5)
    reader.set_region(2, 3, 20)
    info = reader.info()
    assert (info.region, info.lowest_channel, info.highest_channel) == (2, 3, 20)
    reader.set_antennas([1, 2])
    assert reader.antennas == 0b11
    reader.set_gpio(0b0101)
    assert reader.gpio() & 0x0F == 0b0101
    reader.set_work_mode("answer")
    assert reader.system_parameters().work_mode is velmora.WorkMode.ANSWER
    when = datetime.datetime(2030, 5, 17, 8, 30, 0)
    reader.set_clock(when)
    assert abs((reader.clock() - when).total_seconds()) < 5
    reader.set_beep(False)
    assert reader.info().beep is False
    reader.buzzer_led(1, 1, 1)
    reader.set_relay(1)


def test_frequencies_need_no_reader():
    channels = velmora.frequencies(2)
    assert len(channels) == 50
    assert channels == sorted(channels) and 900 < channels[0] < 930


def test_inventory_gives_typed_tags(reader):
    expected = visible_epcs(reader.info().antenna_mask)
    tags = reader.inventory()
    assert {tag.epc for tag in tags} == expected
    rssi = {tag["epc"]: tag["rssi"] for tag in GEN2}
    for tag in tags:
        assert isinstance(tag, velmora.Tag)
        assert tag.epc_bytes == bytes.fromhex(tag.epc) and tag.protocol == "gen2"
        assert tag.rssi == rssi[tag.epc]
        assert tag.antenna in (0, 1, 2) and tag.tid is None
        assert abs(tag.time - datetime.datetime.now().timestamp()) < 60


def test_inventory_with_a_mask_and_with_tid_words(reader):
    (tag,) = reader.inventory(mask=velmora.Mask.epc(PLAIN["epc"][:16]))
    assert tag.epc == PLAIN["epc"]
    with_tid = reader.inventory(tid=(0, 2), mask=velmora.Mask.epc(PLAIN["epc"]))
    assert [t.tid_bytes for t in with_tid] == [bytes.fromhex(PLAIN["tid"])[:4]]
    assert [t.tid for t in with_tid] == [PLAIN["tid"][:8]]
    assert with_tid[0].epc == ""


def test_an_inventory_of_six_tid_words_reads_every_tag(reader):
    # Every simulated tag carries its chip's whole TID (six words), as the tool's and the
    # console's defaults ask for.
    tags = reader.inventory(tid=(0, 6))
    tids = {tag["tid"] for tag in GEN2}
    assert len(tags) == len(visible_epcs(reader.info().antenna_mask))
    for tag in tags:
        assert tag.tid in tids and len(tag.tid_bytes) == 12
        assert tag.tid_bytes == bytes.fromhex(tag.tid) and tag.epc == ""
    assert reader.inventory_single().epc in visible_epcs(0xFF)


def test_memory_read_write_erase(reader):
    assert reader.read(epc=PLAIN["epc"], bank="tid", words=6) == bytes.fromhex(PLAIN["tid"])
    reader.write(b"Hi!!", epc=PLAIN["epc"], bank="user", address=2)
    assert reader.read(epc=PLAIN["epc"], bank=velmora.Bank.USER, address=2, words=2) == b"Hi!!"
    reader.write("CAFE", mask=velmora.Mask.epc(PLAIN["epc"]), bank="user", address=2, block=True)
    assert reader.read(epc=PLAIN["epc"], bank="user", address=2, words=1) == b"\xca\xfe"
    reader.erase(epc=PLAIN["epc"], bank="user", address=2, words=2)
    assert reader.read(epc=PLAIN["epc"], bank="user", address=2, words=2) == bytes(4)
    assert len(reader.read(any_tag=True, bank="tid", words=5)) == 10


def test_write_epc_sets_the_new_epc(start_sim, tmp_path):
    tags = tmp_path / "one.json"
    tags.write_text(json.dumps({"gen2": [PLAIN]}))
    with velmora.open(start_sim("--tags", str(tags)).uri) as reader:
        with pytest.raises(velmora.ParameterError):  # it writes whichever tag answers first
            reader.write_epc("1234567890ABCDEF", epc=PLAIN["epc"])
        reader.write_epc("1234567890ABCDEF", any_tag=True)
        (tag,) = reader.inventory()
        assert tag.epc == "1234567890ABCDEF"
        assert reader.read(epc=tag.epc, bank="epc", address=1, words=1)[0] >> 3 == 4  # PC length


def test_lock_and_kill(reader):
    reader.lock(epc=ACCESS["epc"], area="user", action="lock", password=ACCESS["access_password"])
    with pytest.raises(velmora.TagError):
        reader.write(b"\x00\x01", epc=ACCESS["epc"], bank="user", address=0)
    reader.write(b"\x00\x01", epc=ACCESS["epc"], bank="user", address=0,
                 password=int(ACCESS["access_password"], 16))
    reader.kill(epc=KILLABLE["epc"], password=KILLABLE["kill_password"])
    assert KILLABLE["epc"] not in {tag.epc for tag in reader.inventory()}


def test_privacy_eas_and_monza4qt(reader):
    reader.privacy(epc=PLAIN["epc"], password=0)
    assert PLAIN["epc"] not in {tag.epc for tag in reader.inventory()}
    assert reader.private_tag_present() is True
    reader.privacy_reset(password=0)
    assert PLAIN["epc"] in {tag.epc for tag in reader.inventory()}
    assert reader.eas_alarm() is True
    reader.eas(False, epc=EAS["epc"])
    assert reader.eas_alarm() is False
    assert reader.monza4qt(epc=QT["epc"]) == 0
    reader.set_monza4qt(1, epc=QT["epc"])
    assert reader.monza4qt(epc=QT["epc"]) == 1


def test_reader_tag_buffer(reader):
    reader.buffer_clear()
    buffered, seen = reader.buffer_inventory()
    assert buffered == seen == len(visible_epcs(reader.info().antenna_mask))
    assert reader.buffer_count() == buffered
    assert {tag.epc for tag in reader.buffer_read()} == visible_epcs(reader.info().antenna_mask)
    reader.buffer_clear()
    assert reader.buffer_count() == 0


def test_iso6b(reader):
    tags = reader.inventory_6b()
    assert {tag.uid.hex().upper() for tag in tags} <= {tag["uid"] for tag in ISO6B}
    assert tags and all(tag.protocol == "iso6b" for tag in tags)
    assert all(tag.rssi is None for tag in tags)  # the answer carries UIDs only
    assert all(tag.rssi is not None for tag in reader.inventory())
    uid = ISO6B[0]["uid"]
    assert reader.read_6b(uid, address=8, count=7) == b"VELMORA"
    assert reader.is_locked_6b(uid, address=8) is True
    reader.write_6b(uid, b"\x01\x02", address=40)
    assert reader.read_6b(uid, address=40, count=2) == b"\x01\x02"
    assert reader.is_locked_6b(uid, address=40) is False
    reader.lock_6b(uid, address=40)
    assert reader.is_locked_6b(uid, address=40) is True


def test_active_mode_records(reader):
    reader.set_inventory_interval(0.1)
    reader.set_work_mode("active")
    try:
        records = reader.active_read(wait=1.0)
    finally:
        reader.set_work_mode(velmora.WorkMode.ANSWER)
    assert records and all(isinstance(r, velmora.ActiveRecord) for r in records)
    assert {r.tag.epc for r in records if r.tag.protocol == "gen2"} <= visible_epcs(0xFF)


def test_calibrate_runs_each_calibration_and_refuses_an_unknown_one():
    with velmora.sim(calibration_ms=200) as reader:
        for run in ("table", "offset"):
            start = time.monotonic()
            reader.calibrate(run)
            assert time.monotonic() - start >= 0.2
        with pytest.raises(velmora.ParameterError):
            reader.calibrate("gain")


def test_a_trace_given_to_open_sees_the_identification():
    frames = []
    with velmora.open("sim:", trace=lambda *frame: frames.append(frame)) as reader:
        assert frames[0][0] == "sent" and frames[0][1][2] == 0x21
        assert frames[1][0] == "received" and frames[1][1][2] == 0x21
        opened = len(frames)
        reader.info()
        assert len(frames) > opened


def test_command_raw_and_trace(reader):
    frames = []
    reader.set_trace(lambda direction, data, masked: frames.append((direction, data, masked)))
    status, data = reader.command(0x21)
    assert status == 0 and len(data) == 12
    sent = [data for direction, data, _ in frames if direction == "sent"]
    assert sent and sent[-1][2] == 0x21
    assert [d for d, _, _ in frames][-2:] == ["sent", "received"]
    answer = reader.raw(sent[-1], wait=1.0)
    assert answer[2] == 0x21 and len(answer) == answer[0] + 1
    frames.clear()
    reader.read(epc=ACCESS["epc"], bank="user", words=1, password=ACCESS["access_password"])
    assert any(masked for direction, _, masked in frames if direction == "sent")
    assert bytes.fromhex(ACCESS["access_password"]) not in b"".join(d for _, d, _ in frames)
    reader.set_trace(None)
    reader.info()
    assert [d for d, _, _ in frames].count("sent") == 1


def test_reconnect_and_close(reader):
    reader.reconnect()
    assert reader.info().firmware == "3.1"
    reader.close()
    assert reader.closed
    with pytest.raises(velmora.ReaderClosed):
        reader.info()
    reader.close()  # a second close does nothing


def test_sim_helper_quotes_its_options(tmp_path):
    tags = tmp_path / "a&b=c.json"
    tags.write_text(json.dumps({"gen2": [PLAIN]}))
    with velmora.sim(tags=str(tags)) as reader:
        assert reader.uri.startswith("sim:?tags=")
        assert [tag.epc for tag in reader.inventory()] == [PLAIN["epc"]]
