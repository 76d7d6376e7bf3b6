// The core side of the quote cache request: one look-up in the request cache.
#include <cstdio>

#include "SessionManager/SessionMgrBridge/SessionMgr.h"
#include "platform/foundation/Data.h"

namespace qor::mobile {

std::shared_ptr<ns::Data> SessionMgr::GetHQCacheData(const char* code, int market, int target, int function) {
    constexpr unsigned kBufferSize = 40960;
    IDataService* cache = m_pCore ? m_pCore->GetDataService(nullptr, "DataCache") : nullptr;
    if (!cache) return nullptr;
    char codeKey[64] = {};
    std::snprintf(codeKey, sizeof codeKey, "%s,%d,%d", code ? code : "", market, target);
    m_answerBuffer.resize(kBufferSize);
    unsigned length = kBufferSize;
    cache->GetValue("GetHQCacheData", function, codeKey, m_answerBuffer.data(), &length);
    // An unchanged length means nothing fitted; a full buffer counts as no answer either.
    if (length == 0 || length >= kBufferSize) return nullptr;
    return ns::Data::withBytes(m_answerBuffer.data(), length);
}

}  // namespace qor::mobile
