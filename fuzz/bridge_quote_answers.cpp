// The bridge's quote-pair decoders over any bytes: every decoder either refuses an answer too short
// for its head or decodes it without reading outside it, and the lists it returns never hold more
// records than the bytes could.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "platform/foundation/Array.h"

namespace {

namespace qp = quote_pairs;

using Decoder = qp::Decoded (*)(const QuoteAnswer&);

constexpr Decoder kDecoders[] = {
    qp::DecodeHQInfo,     qp::DecodeCombHQ, qp::DecodeTick,       qp::DecodeTMGPX,    qp::DecodeTMGTK,
    qp::DecodeXGSG2,      qp::DecodeXGNum,  qp::DecodeSymbol,     qp::DecodeZST,      qp::DecodeFXT,
    qp::DecodeKeyLine,    qp::DecodeTip,    qp::DecodeSeat,       qp::DecodeMarketChange, qp::DecodeXmlBlock,
    qp::DecodeQQSearch,   qp::DecodeCalcDate, qp::DecodeHot,      qp::DecodeOption,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QuoteAnswer answer(std::span<const uint8_t>(data, size));
    for (Decoder decode : kDecoders) {
        const qp::Decoded decoded = decode(answer);
        if (!decoded) continue;
        // No list can hold more entries than there are bytes (the smallest record is 2 bytes; the
        // combined answer adds its header row).
        if (const ns::ArrayRef list = decoded->array(); list && list->count() > size / 2 + 1) abort();
    }
    for (int decimals = 0; decimals <= 4; decimals += 2)
        for (bool brief : {false, true})
            if (const qp::Decoded warnings = qp::DecodeDeepWarn(answer, decimals, brief))
                if (warnings->array()->count() > size / 32) abort();
    return 0;
}
