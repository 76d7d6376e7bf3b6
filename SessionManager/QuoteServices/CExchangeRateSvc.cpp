#include "SessionManager/QuoteServices/CExchangeRateSvc.h"

#include <cmath>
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

constexpr float kMinRate = 0.0001f;

// A rate that can be used: a number (not NaN, not infinite) of at least 0.0001.
bool Usable(float rate) { return std::isfinite(rate) && rate >= kMinRate; }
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
        if (!Usable(value) && system) value = system->GetFloat("Public", key, 0.0f, -1, 0);
        return Usable(value) ? value : fallback;
    };
    m_tLastRefresh = m_pCacheCfg ? static_cast<int64_t>(m_pCacheCfg->GetFloat("ExchangeRate", "LastRefresh", 0.0f, -1, 0)) : 0;
    m_fUsd = read("USD_RATE", 6.8f);
    m_fHkd = read("HKD_RATE", 7.76f);
    const float stored = m_pCacheCfg ? m_pCacheCfg->GetFloat("ExchangeRate", "HK2RMB", 0.0f, -1, 0) : 0.0f;
    if (!Usable(stored)) {
        m_fHK2RMB = RoundedHK2RMB(m_fUsd, m_fHkd);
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
    return static_cast<float>(static_cast<int32_t>(scaled)) / 10000.0f;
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
    float rate = F32(body + kRateNow);
    if (!Usable(rate)) rate = F32(body + kRateClose);
    const std::string code = hqrec::FieldText(body + hqrec::hqinfoans::kCode, hqrec::kCodeField);
    const bool valid = Usable(rate);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (code == kUsd.code || code == kHkd.code) {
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
        m_fHK2RMB = RoundedHK2RMB(m_fUsd, m_fHkd);
        Store("HK2RMB", m_fHK2RMB);
        m_nAnswers = 0;
    }
}

}  // namespace qor::mobile
