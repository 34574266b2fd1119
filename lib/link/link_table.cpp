#include "link/link_table.h"

namespace velmora::link {
namespace {

LinkTable MakeEmptyTable() {
    LinkTable table{};
    for (auto& device : table.device)
        device = os::kInvalidHandle;
    for (auto& socket : table.socket)
        socket = os::kInvalidHandle;
    return table;
}

}  // namespace

LinkTable& Links() noexcept {
    static LinkTable table = MakeEmptyTable();
    return table;
}

}  // namespace velmora::link
