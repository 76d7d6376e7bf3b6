#pragma once
// Trade answers for the converter tests, built as the server sends them: a GB18030 answer text
// behind a plain (not enciphered, not compressed) frame head, opened by the parser.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "tests/peers/trade/FakeTradeServer.h"

namespace answers {

using Rows = std::vector<std::vector<std::string>>;

inline std::shared_ptr<ParseRecv> FromText(const std::string& utf8, uint64_t session = 0) {
    std::string frame(20, '\0');
    for (int i = 0; i < 8; ++i) frame[9 + i] = static_cast<char>(session >> (8 * i));
    frame += peers::Gb18030(utf8);
    auto parsed = std::make_shared<ParseRecv>();
    parsed->bencrypted = 0;
    parsed->bcompressed = 0;
    parsed->parseit(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    return parsed;
}

// A successful answer whose columns are the given field ids and whose rows hold their cells.
inline std::shared_ptr<ParseRecv> Table(const std::vector<int>& fields, const Rows& rows, uint64_t session = 0) {
    std::vector<std::pair<std::string, std::string>> columns;
    for (int id : fields) columns.emplace_back("N" + std::to_string(id), "列" + std::to_string(id));
    return FromText(peers::TradeTable("ok", columns, rows), session);
}

inline std::shared_ptr<ParseRecv> Failed(const std::string& number = "2001", const std::string& text = "失败") {
    return FromText("-1\x01" + number + "\x01" + text);
}

}  // namespace answers
