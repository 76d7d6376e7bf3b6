// The trade frame opener over any frame: the first two bytes pick the head flags and a raw length,
// the rest is the frame as it arrives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool keyed = (Des3SetKeyText("fuzz-key"), true);
    (void)keyed;
    if (size < 2) return 0;
    ParseRecv p;
    p.bencrypted = static_cast<int8_t>(data[0] & 3);
    p.bcompressed = static_cast<int8_t>((data[0] >> 2) & 3);
    p.rawlen = data[1] * 17;
    p.parseit(data + 2, size - 2);
    std::vector<uint8_t> copy(data, data + size);
    trade_frame::cleanHalfCharacter(copy.data(), static_cast<int>(copy.size()));
    return 0;
}
