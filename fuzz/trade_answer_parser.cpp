// The trade answer parser over any answer text: status line, column table and rows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/Net/TradeLink/ParseRecv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParseRecv p;
    p.parseText(std::string(reinterpret_cast<const char*>(data), size));
    for (int32_t row = -1; row <= p.nrownum; ++row)
        for (const auto& column : p.sFieldColstr) (void)p.getFieldData(row, column->m_dwFieldId);
    GridItems items;
    for (int32_t kind : {10, 28, 60, 87}) {
        p.getItemData(items, 0, kind);
        bool keep = true;
        p.getItemData1(items, 0, kind, keep, "20260101");
    }
    return 0;
}
