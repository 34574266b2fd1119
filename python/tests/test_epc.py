"""velmora.epc: decoding, encoding and the TID over the library's EPC codec, and the identity of
a tag read."""

import pytest

import velmora
from velmora import epc


def test_decode_gives_every_form_and_the_fields():
    identity = epc.decode("3074257BF7194E4000001A85")
    assert identity.valid and identity.error is None
    assert identity.scheme == "sgtin-96"
    assert (identity.filter, identity.partition) == (3, 5)
    assert identity.pure_uri == "urn:epc:id:sgtin:0614141.812345.6789"
    assert identity.tag_uri == "urn:epc:tag:sgtin-96:3.0614141.812345.6789"
    assert identity.element_string == "(01)80614141123458(21)6789"
    assert identity.digital_link == "https://id.gs1.org/01/80614141123458/21/6789"
    assert identity.fields == {"company_prefix": "0614141", "item_reference": "812345",
                               "serial": "6789", "gtin": "80614141123458"}
    assert epc.decode(bytes.fromhex("3074257BF7194E4000001A85"),
                      base="https://example.com").digital_link == \
        "https://example.com/01/80614141123458/21/6789"


@pytest.mark.parametrize("hex_text, reason", [
    ("FF0000000000000000000000", "header 0xFF"),
    ("301C00000000000000000000", "partition value 7"),
    ("", "no EPC bits"),
    ("30G4", "not hexadecimal"),
])
def test_what_is_not_a_gs1_epc_says_why(hex_text, reason):
    identity = epc.decode(hex_text)
    assert not identity.valid
    assert reason in identity.error
    assert identity.pure_uri == "" and identity.fields == {}


def test_encode_and_its_refusals():
    assert epc.encode("urn:epc:id:sgtin:0614141.812345.6789", filter=3).hex().upper() == \
        "3074257BF7194E4000001A85"
    assert epc.encode_gs1("(01)80614141123458(21)6789", 7, filter=3).hex().upper() == \
        "3074257BF7194E4000001A85"
    with pytest.raises(epc.EpcError, match="leading zeros") as refused:
        epc.encode("urn:epc:id:sgtin:0614141.812345.007", scheme="sgtin-96")
    assert refused.value.status == velmora._structs.VELMORA_EPC_BAD_SERIAL
    with pytest.raises(epc.EpcError, match="check digit"):
        epc.encode_gs1("(01)80614141123459(21)6789", 7)
    with pytest.raises(epc.EpcError, match="no EPC scheme"):
        epc.encode("urn:epc:id:sgtin:0614141.812345.6789", scheme="sgtin-97")


def test_tid_and_pc():
    chip = epc.tid("E28011002000123456789ABC")
    assert (chip.allocation_class, chip.mask_designer, chip.model) == (0xE2, 1, 0x100)
    assert chip.maker == "Impinj" and chip.xtid and chip.serial == "123456789ABC"
    with pytest.raises(epc.EpcError, match="32 bits"):
        epc.tid(b"\xe2")
    word = epc.pc(0x31A9)
    assert (word.length_words, word.toggle, word.afi) == (6, True, 0xA9)
    assert len(epc.mask_designer_list_date()) == 10


def test_a_tag_read_carries_its_identity():
    with velmora.sim() as reader:
        tags = reader.inventory()
    identities = [tag.identity for tag in tags]
    assert all(identity is not None for identity in identities)
    gs1 = [identity for identity in identities if identity.valid]
    assert [identity.pure_uri for identity in gs1] == ["urn:epc:id:sgtin:0614141.000734.314159"]
    assert gs1[0].fields["gtin"] == "00614141007349"
