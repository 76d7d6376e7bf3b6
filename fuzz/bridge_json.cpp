// The session bridge's readers of outside text on arbitrary bytes: JSON table answers (both
// layouts, each field asked and written back), JSON to IX and IX to JSON, the packed field 50 of
// a record set's rows, and zipped Base64.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/QorJsonDataRecv.h"
#include "formats/IXStdImplV2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (auto read : {&QorJsonDataRecv::unpackJsonDataRecv, &QorJsonDataRecv::unpackJsonDataRecvArray}) {
        std::unique_ptr<QorJsonDataRecv> table = read(text);
        if (!table) continue;
        const size_t names = table->fieldNames ? table->fieldNames->count() : 0;
        for (int64_t row = 0; row < 8; ++row)
            for (size_t i = 0; i < names && i < 16; ++i)
                table->getValue(row, table->fieldNames->objectAtIndex(i).stringValue());
        (void)table->toString();
    }

    if (IXCommon::Text ix = IXCommon::GetIXFromJsonStr("1", text)) IXCommon::GetJsonStr(*ix);
    IXCommon::GetJsonStr(text);
    IXCommon::GetJsonMIXStr(text);

    // The text as an answer whose rows carry field 50.
    std::string copy = "0|ok|1|||\r\n50|\r\n" + text;
    CIXCommon set;
    if (set.CreateStructToNodeRead("1", copy.data(), static_cast<DWORD>(copy.size()))) {
        for (int row = 0; row < 16 && set.HasMoreData(); ++row) {
            for (const char* key : {"a", "23", "", "k1"}) GetPackedItemValue(&set, key, 64);
            set.SeekToNextRow();
        }
    }
    ChangeZipBase64ToString(text);
    return 0;
}
