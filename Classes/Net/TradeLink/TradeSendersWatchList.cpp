// The watch-list copy over the trade link and its payload coding.
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

void TradeSenders::sendTradeVadData(int16_t kind, int16_t window, uint64_t session, const std::string& datatype,
                                    const std::string& group, int32_t rawlen, const std::string& desc,
                                    const std::string& zxgdata) {
    constexpr auto gb = TradeRequest::Encoding::Gb18030;
    TradeRequest request;
    switch (kind) {
        case 8400:
        case 8401:
        case 8403:
            standardPrefix(request);
            // Kinds 8400 and 8401 send the same text with function 350, and 8403 differs only by
            // function 348. `rawlen`, `desc` and `zxgdata` are ignored for all three.
            request.piece("FuncID=%i&F1228=%@&F1217=%@", {int32_t{kind == 8403 ? 348 : 350}, datatype, group}, gb);
            break;
        case 8402:
            standardPrefix(request);
            // The payload goes in raw because base64 padding would otherwise refuse the request.
            // `rawlen` must be the rawLength that watchListPayload returned with this text, not
            // the length of the coded text.
            request.piece("FuncID=%i&F1228=%@&F1227=%@&F1217=%@&F132=%i&F1229=%@",
                          {int32_t{346}, datatype, TradeRequest::Value::raw(zxgdata), group, rawlen, desc}, gb);
            break;
        default: return;
    }
    hand(request, kind, window, session);
}

std::optional<TradeSenders::WatchPayload> TradeSenders::watchListPayload(const std::vector<WatchEntry>& entries) {
    std::string text;
    // Sixteen bytes hold the longest int32_t, "-2147483648", with its ending NUL.
    char number[16];
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) text += "\r\n";
        std::snprintf(number, sizeof number, "%d", entries[i].market);
        text += number;
        // Markets 0 and 1 are read as one leading digit; for others "#" ends the number. Market 1
        // with code 600000 gives "1600000", market 31 with 00700 gives "31#00700".
        if (entries[i].market != 0 && entries[i].market != 1) text += '#';
        text += entries[i].code;
    }
    // compressBound gives the worst case, so the buffer is large enough. compress then overwrites
    // packedLength with the real size, and only that many bytes are encoded.
    uLongf packedLength = compressBound(text.size());
    std::vector<uint8_t> packed(packedLength);
    if (compress(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(text.data()), text.size()) != Z_OK) {
        return std::nullopt;
    }
    return WatchPayload{encodedata(packed.data(), packedLength), static_cast<int32_t>(text.size())};
}

std::string TradeSenders::encodedata(const uint8_t* bytes, size_t count) {
    // The limit keeps both the count and the coded length, a third longer, within int.
    if (count == 0 || count > (1u << 30)) return "";
    // Five bytes need 4 * (7 / 3) = 8 characters, plus one for the NUL that EVP_EncodeBlock
    // writes; the resize below drops it.
    std::string out(4 * ((count + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(count));
    if (written <= 0) return "";
    out.resize(static_cast<size_t>(written));
    return out;
}

std::optional<std::vector<uint8_t>> TradeSenders::decodedata(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > (1u << 30)) return std::nullopt;
    std::vector<uint8_t> out(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    size_t length = static_cast<size_t>(written);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text[text.size() - 1] == '=') --length;
    // "TWE=" decodes to 3 bytes less 1, and "TQ==" to 3 less 2. The size check above guarantees at
    // least four characters, so this index is valid.
    if (text[text.size() - 2] == '=') --length;
    out.resize(length);
    return out;
}
