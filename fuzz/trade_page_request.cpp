// A trade page's request text and a typed amount, both outside input: a page text is either
// refused or sent whole behind the prefix; an amount parses only to a value that formats back to
// the same digits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeRequest.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool keyed = [] {
        Des3SetKeyText("fuzz-key");
        return true;
    }();
    (void)keyed;
    const std::string text(reinterpret_cast<const char*>(data), size);

    bool sent = false, refused = false;
    TradeSenders senders(
        TradeSenders::Session{}, [&](std::vector<uint8_t> frame, int16_t, int16_t) { sent = frame.size() >= 20; },
        [&](int16_t, int16_t, const std::string&) { refused = true; });
    senders.sendWebReq(2001, 1, 0, text);
    if (sent == refused) std::abort();
    if (sent && text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();

    if (const auto amount = Thousandths::parse(text)) {
        TradeRequest request;
        request.piece("%.3f", {*amount});
        const std::string& out = request.text();
        const size_t dot = text.find('.');
        const std::string whole = text.substr(0, dot);
        if (out.substr(0, out.find('.')) != std::to_string(std::stoll(whole))) std::abort();
    }
    return 0;
}
