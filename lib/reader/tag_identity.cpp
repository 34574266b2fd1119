// velmora_tag_identity: a tag's EPC through the EPC codec.
#include <velmora/epc.h>
#include <velmora/reader.h>

#include <cstdio>

int velmora_tag_identity(const velmora_tag* tag, velmora_epc* epc) {
    if (tag == nullptr || epc == nullptr) return VELMORA_ERROR_PARAMETER;
    if (tag->protocol != VELMORA_GEN2 || (tag->flags & VELMORA_TAG_ID_IS_TID) != 0) {
        velmora_epc_decode(nullptr, 0, epc);
        return VELMORA_ERROR_PARAMETER;
    }
    std::size_t bits = std::size_t{8} * tag->id_length;
    if ((tag->flags & VELMORA_TAG_HAS_PC) != 0) {
        velmora_epc_pc pc;
        velmora_epc_pc_decode(tag->pc, &pc);
        const std::size_t announced = 16u * static_cast<std::size_t>(pc.length_words);
        if (announced < bits) bits = announced;
        velmora_epc_decode(tag->id, bits, epc);
        if (pc.toggle == 1) {
            // The EPC bank holds an ISO code: whatever its bits look like, no GS1 identity.
            const int afi = pc.afi;
            epc->status = VELMORA_EPC_UNKNOWN_HEADER;
            epc->scheme = VELMORA_EPC_NONE;
            epc->scheme_name = "";
            epc->filter = epc->partition = -1;
            epc->field_count = 0;
            epc->pure_uri[0] = epc->tag_uri[0] = epc->element_string[0] = '\0';
            std::snprintf(epc->message, sizeof epc->message,
                          "the PC word marks an ISO code (AFI 0x%02X), not a GS1 EPC", afi);
        }
        return VELMORA_SUCCESS;
    }
    velmora_epc_decode(tag->id, bits, epc);
    return VELMORA_SUCCESS;
}
