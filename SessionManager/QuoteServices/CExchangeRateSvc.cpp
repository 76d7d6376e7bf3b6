#include "SessionManager/QuoteServices/CExchangeRateSvc.h"

#include <cstring>
#include <utility>
#include <vector>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteJobs.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "clib/XLog.h"

namespace qor::mobile {

using namespace hqbytes;

namespace {

// What a market can quote, with room to spare: yuan or Hong Kong dollars per US dollar, and yuan
// per Hong Kong dollar. A server's 1e30, or a near-zero rate whose quotient is 71,000, is a broken
// answer; taking it would show every Hong Kong price in yuan wrongly, and the cache would bring it
// back at each start.
struct RateRange {
    float low, high;
    // NaN fails both comparisons, so it is out of every range.
    bool Holds(float rate) const { return rate >= low && rate <= high; }
};
constexpr RateRange kPerDollar{0.1f, 100.0f}, kHK2RMB{0.01f, 10.0f};

constexpr float kDefaultUsd = 6.8f, kDefaultHkd = 7.76f;
constexpr int64_t kRefreshSpacing = 1801;
// The rate is the quote's Now (or its Close): the HQInfo block starts at the 96-byte head.
constexpr size_t kRateClose = hqrec::hqinfoans::kHead + hqrec::hqinfo::kClose;
constexpr size_t kRateNow = hqrec::hqinfoans::kHead + hqrec::hqinfo::kNow;
constexpr size_t kRateAnswer = 128;

struct RateCode {
    const char* code;
    int market;
};
constexpr RateCode kUsd{"111000", 10}, kHkd{"111010", 10}, kHkdCny{"HKDCNY", 101}, kRmbHk{"5_RMBHK", 38};

std::vector<uint8_t> RateRequest(const RateCode& rate) {
    std::vector<uint8_t> body(hqrec::kHQInfoReqSize, 0);
    PutU16(body.data(), hqrec::kReqHQInfo);
    PutU16(body.data() + hqrec::hqinforeq::kSetcode, static_cast<uint16_t>(rate.market));
    std::memcpy(body.data() + hqrec::hqinforeq::kCode, rate.code, std::strlen(rate.code));
    body[hqrec::hqinforeq::kHasHQinfo] = 1;
    return body;
}

}  // namespace

IDataService* CExchangeRateSvc::Create(IMBClient* client, IAppCore* core) { return new CExchangeRateSvc(client, core); }

CExchangeRateSvc::CExchangeRateSvc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock)
    : CDataServiceBase(client, core, "ExchangeRateSvc", 1), m_clock(std::move(clock)) {
    m_pCacheCfg = core ? core->GetLocalCfg("datacache.json", CfgType_Json, core->GetTmpPath(), 0) : nullptr;
    if (!m_pCacheCfg) XLOG(XLOG_ERR, 0, "%s %s", "m_pCacheCfg!= NULL", "Must be True");
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    auto read = [&](const char* key, float fallback) {
        float value = m_pCacheCfg ? m_pCacheCfg->GetFloat("ExchangeRate", key, 0.0f, -1, 0) : 0.0f;
        if (!kPerDollar.Holds(value) && system) value = system->GetFloat("Public", key, 0.0f, -1, 0);
        return kPerDollar.Holds(value) ? value : fallback;
    };
    // A damaged time (negative, NaN, past any date) counts as never refreshed.
    const float refreshed = m_pCacheCfg ? m_pCacheCfg->GetFloat("ExchangeRate", "LastRefresh", 0.0f, -1, 0) : 0.0f;
    m_tLastRefresh = refreshed > 0 && refreshed < 4e9f ? static_cast<int64_t>(refreshed) : 0;
    m_fUsd = read("USD_RATE", kDefaultUsd);
    m_fHkd = read("HKD_RATE", kDefaultHkd);
    const float stored = m_pCacheCfg ? m_pCacheCfg->GetFloat("ExchangeRate", "HK2RMB", 0.0f, -1, 0) : 0.0f;
    if (!kHK2RMB.Holds(stored)) {
        float rate = RoundedHK2RMB(m_fUsd, m_fHkd);
        // Two plausible rates can still divide to an implausible one; the built-in pair cannot.
        if (!kHK2RMB.Holds(rate)) rate = RoundedHK2RMB(kDefaultUsd, kDefaultHkd);
        m_fHK2RMB = rate;
        Store("HK2RMB", m_fHK2RMB);
    } else {
        m_fHK2RMB = stored;
    }
    if (core) core->RegisterEventHook(this);
}

CExchangeRateSvc::~CExchangeRateSvc() {
    if (m_pIAppCore) m_pIAppCore->UnRegisterEventHook(this);
}

const DataServiceInfo* CExchangeRateSvc::GetServiceInfo() { return FindServiceInfo("ExchangeRateSvc"); }

float CExchangeRateSvc::RoundedHK2RMB(float usd, float hkd) {
    const float scaled = usd / hkd * 10000.0f + 0.503f;
    // Whatever the callers check, a quotient past the integer range must not be an undefined cast.
    return static_cast<float>(hqbytes::SaturatedS32(scaled)) / 10000.0f;
}

void CExchangeRateSvc::Store(const char* key, float value) {
    if (m_pCacheCfg) m_pCacheCfg->SetFloat("ExchangeRate", key, value, -1, 1);
}

int CExchangeRateSvc::GetValue(const char* key, ...) {
    if (key && std::strcmp(key, "GetHK2RMBRate") == 0) {
        va_list args;
        va_start(args, key);
        if (float* rate = va_arg(args, float*)) *rate = m_fHK2RMB;
        va_end(args);
        return 0;
    }
    XLOG(XLOG_NOTICE, 0, "不支持Key-->%s", key ? key : "");
    return 0;
}

int CExchangeRateSvc::OnSessionLoginSuccess(ISession* session) {
    IMBClient* client = m_pIAppCore ? m_pIAppCore->FindMBClientBySession(session) : nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SetSessionRef(session);
        if (!client || !quotejobs::IsSessionNamed(session, "HQSession")) return 0;
        XLOG(XLOG_INFO, 0, "CExchangeRateSvc 行情登陆成功");
        SetClientRef(client);
        const int64_t now = m_clock->Now();
        if (m_tLastRefresh != 0 && now - m_tLastRefresh < kRefreshSpacing) return 0;
        m_tLastRefresh = now;
    }
    ILocalCfg* system = m_pIAppCore->GetSystemCfg();
    std::vector<RateCode> wanted;
    if (system && system->GetInt("Public", "UserRMBHKExchange", 0, -1, 0) == 1) wanted = {kRmbHk};
    else if (system && system->GetInt("Public", "UserHKDCNYExchange", 0, -1, 0) == 1) wanted = {kHkdCny};
    else wanted = {kUsd, kHkd};
    for (const RateCode& rate : wanted) {
        const std::vector<uint8_t> body = RateRequest(rate);
        qor::taapi::IJob* job = quotejobs::CreateRedirect(session, hqrec::kReqHQInfo, body.data(), body.size(), 1);
        if (!job) continue;
        SendJob(job, 0);
        job->Release();
    }
    Store("LastRefresh", static_cast<float>(m_tLastRefresh));
    return 0;
}

void CExchangeRateSvc::OnJobSuccess(qor::taapi::IJob*, const char*, const char*, const BYTE* body, int length,
                                    intptr_t) {
    if (!body || length < 1 || body[0] != 1) return;
    if (static_cast<size_t>(length) < kRateAnswer) {
        XLOG(XLOG_WARN, 0, "CExchangeRateSvc 汇率应答过短(len=%d)", length);
        return;
    }
    const std::string code = hqrec::FieldText(body + hqrec::hqinfoans::kCode, hqrec::kCodeField);
    const bool perDollar = code == kUsd.code || code == kHkd.code;
    const RateRange& range = perDollar ? kPerDollar : kHK2RMB;
    // A quote without a usable price now is priced at its close.
    const float now = F32(body + kRateNow), close = F32(body + kRateClose);
    const float rate = range.Holds(now) ? now : close;
    const bool valid = range.Holds(rate);
    if (!valid && (now > 0 || close > 0))
        XLOG(XLOG_WARN, 0, "CExchangeRateSvc 汇率超出合理范围(code=%s,now=%g,close=%g),沿用上次的汇率", code.c_str(),
             static_cast<double>(now), static_cast<double>(close));
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (perDollar) {
        const bool usd = code == kUsd.code;
        if (valid) {
            (usd ? m_fUsd : m_fHkd) = rate;
            Store(usd ? "USD_RATE" : "HKD_RATE", rate);
        }
        ++m_nAnswers;
    } else if ((code == kHkdCny.code || code == kRmbHk.code) && valid) {
        m_fHK2RMB = rate;
        Store("HK2RMB", rate);
    }
    if (m_nAnswers == 2) {
        const float quotient = RoundedHK2RMB(m_fUsd, m_fHkd);
        if (kHK2RMB.Holds(quotient)) {
            m_fHK2RMB = quotient;
            Store("HK2RMB", m_fHK2RMB);
        } else {
            XLOG(XLOG_WARN, 0, "CExchangeRateSvc 港币汇率超出合理范围(%g),沿用上次的汇率", static_cast<double>(quotient));
        }
        m_nAnswers = 0;
    }
}

}  // namespace qor::mobile
