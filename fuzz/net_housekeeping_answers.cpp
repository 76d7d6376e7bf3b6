// The housekeeping and information decoders over any bytes: the version answer with its block and
// patch record, the patch piece, the Hong Kong login answers, the second title-list and file
// layouts, and the information pages. None reads outside its input; every record returned was
// wholly present.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Classes/Net/QuoteLink/InfoService.h"
#include "Classes/Net/Hub/VersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> answer(18, 0);
    answer.insert(answer.end(), data, data + size);

    const auto version = version_check::decodeSoftVer(answer);
    if (version.hasBlock && answer.size() < 46) abort();
    (void)version.major();
    (void)version.minor();
    if (auto piece = version_check::decodePatchPiece(answer))
        if (piece->data() < answer.data() || piece->data() + piece->size() > answer.data() + answer.size()) abort();
    (void)version_check::decodeRealHqLogin(answer);
    (void)version_check::decodeUserLogin(answer);
    (void)version_check::decodeHostBase(answer);

    const auto titles = info_service::decodeTitles(answer);
    if (titles.titles.size() * info_service::kTitleRecordSize + 28 > answer.size() && !titles.titles.empty()) abort();
    const auto file = info_service::decodeFile(answer);
    if (file.data.size() > file.length) abort();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& unit : info_service::linkPage(text, "127.0.0.1:1"))
        if (!unit.href || !unit.title || unit.title->empty()) abort();
    const auto page = info_service::textPage(text);
    if (page.body.size() > size) abort();
    ns::Dictionary notes;
    info_service::mineNotes(text, notes);
    return 0;
}
