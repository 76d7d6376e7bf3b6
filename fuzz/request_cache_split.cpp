// The request cache over any multi-stock answer: the answer is split into one stored answer per
// stock (or, cut short, none of them) and the rows are read back; and any request body gives its
// cache keys. Then the bytes as the server's answer to requests the request cache sent (a quote
// request whose twin waits for the same answer, and a named call), handed over as the session
// hands an answer: stored, given to the waiting twin and read back by its stock key.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "SessionManager/DataCache/CDataCacheStore.h"
#include "SessionManager/DataCache/CRequestCache.h"
#include "fuzz/FuzzInputs.h"
#include "tests/SessionManager/DataCache/CacheJobDouble.h"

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

// The cache's answer road, in a folder of its own emptied after each input.
void Answered(const std::string& body) {
    using cache_test::JobDouble;
    static const fuzz_inputs::ScratchFolder scratch("qor_fuzz_reqcache_");
    int64_t clock = 1'700'000'000'000;
    {
        qor::mobile::CRequestCache::Options options;
        options.store.tempFolder = scratch.dir.string() + "/";
        options.store.newCache = true;
        options.store.now = [&clock] { return clock; };
        options.needCache = "HQ.*,60000";
        options.averageUseTime = 300;
        auto session = std::make_shared<cache_test::SessionDouble>();
        qor::mobile::CRequestCache cache(options);
        cache.SetWeak(0);
        // A 4650 request of one stock: set code at 2, code at 4.
        std::string request(28, '\0');
        request[2] = 1;
        request.replace(4, 6, "600000");
        JobDouble* first = JobDouble::Redirect(4650, request);
        JobDouble* twin = JobDouble::Redirect(4650, request);
        JobDouble* call = JobDouble::Tql("HQ.GetList", "[{\"a\":1}]");
        for (JobDouble* job : {first, twin, call}) cache.OnSendBefore(session, job);
        clock += 10;
        for (JobDouble* job : {first, call}) {
            job->body() = body;
            cache.OnJobAnswer(session, job);
        }
        char back[256];
        unsigned length = sizeof back;
        (void)cache.GetHQCacheData(4650, "600000,1,0", back, &length);
        for (JobDouble* job : {first, twin, call}) job->Release();
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.dir, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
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
    Answered(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
