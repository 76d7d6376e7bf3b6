// The quote services' readers of server bytes: the PageAll split, the answer translation and the
// length rules never read outside what they were given, and a quote answer cut from a full data
// whose block sections have their exact sizes has the length its own counts give. (A section of
// another size gives a cut the length check refuses, as the product does.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SessionManager/QuoteServices/CProtocolTrans.h"
#include "SessionManager/QuoteServices/PageAllSplit.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "formats/Json.h"

namespace {

// Sections 0 to 4 each empty or one whole block, and section 5 levels a signed count byte holds:
// the cut of such a full data carries counts that give its length.
bool ExactQuoteSections(const qor::mobile::PageAllView& view) {
    static constexpr size_t kBlock[5] = {120, 80, 240, 240, 240};
    for (int k = 0; k < 5; ++k)
        if (!view.empty(k) && view.size[size_t(k)] != kBlock[k]) return false;
    return view.size[5] / 20 <= 127;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so a read one byte past the input is caught.
    std::vector<uint8_t> bytes(data, data + size);
    qor::mobile::PageAllView view;
    if (qor::mobile::LocatePageAll(bytes.data(), bytes.size(), &view)) {
        std::vector<uint8_t> answer;
        for (int reqNo : {4650, 4651, 4653, 4654, 4655, 4668, 4669, 4670}) {
            qor::mobile::SplitPageAll(reqNo, view, answer);
            if (reqNo == 4650 && ExactQuoteSections(view) &&
                !qor::mobile::hqrec::AnswerLengthFits(4650, answer.data(), answer.size()))
                abort();
        }
    }
    for (int reqNo : {4611, 4612, 4630, 4631, 4632}) {
        JsonVariantPtr object = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
        qor::mobile::CProtocolTrans().BinToJson(reqNo, bytes.data(), bytes.size(), object);
    }
    for (int reqNo : {4650, 4651, 4653, 4654, 4655, 4680})
        qor::mobile::hqrec::AnswerLengthFits(reqNo, bytes.data(), bytes.size());
    return 0;
}
