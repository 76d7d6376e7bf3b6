// The request cache over any multi-stock answer: the answer is split into one stored answer per
// stock (or, cut short, none of them) and the rows are read back; and any request body gives its
// cache keys.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "SessionManager/DataCache/CDataCacheStore.h"
#include "fuzz/FuzzInputs.h"

namespace {

qor::mobile::CDataCacheStore& SplitStore() {
    static const fuzz_inputs::ScratchFolder scratch("qor_fuzz_cache_");
    static const auto store = [] {
        qor::mobile::CDataCacheStore::Options options;
        options.tempFolder = scratch.dir.string() + "/";
        auto s = std::make_unique<qor::mobile::CDataCacheStore>(options);
        s->CreateTables();
        return s;
    }();
    return *store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    using namespace qor::mobile;
    const CacheInfo info = CacheInfo::ForRequest("4651", 0, data, size);
    (void)info.CodeKey();

    CacheRow row;
    row.requestKey = info.requestKey;
    row.functionKey = size % 2 ? "4651" : "4652";
    SplitStore().BatchInsertCache(row, data, int(size), info);
    for (int i = 0; i < 3; ++i) {
        CacheRow back;
        SplitStore().QueryCacheDataByCode(back, "60000" + std::to_string(i) + ",1,0", "4651");
    }
    SplitStore().Clear();
    return 0;
}
