// CExchangeRateSvc ("ExchangeRateSvc"): the exchange rates the screens need to show Hong Kong
// prices in yuan: yuan per US dollar, Hong Kong dollars per US dollar and yuan per Hong Kong dollar
// (HK2RMB). They are valid from construction (kept in "datacache.json", else configured, else
// built-in values), refreshed from the quote server after "HQSession" logs in, at most every 30
// minutes, by asking for the quotes of special rate codes.
//
// Keys (GetValue): "GetHK2RMBRate" (float*). Rate answers that carry an error change nothing and
// post nothing; a rate answer too short to hold the rate is ignored. A rate per US dollar outside
// 0.1..100, or a yuan rate of the Hong Kong dollar (answered or worked out) outside 0.01..10, is
// not taken, from an answer or from the cache: the last good rate stays.
//
// Threads: the rates are written on the thread that delivers answers and read by GetValue on the
// caller's thread; they are atomics.
#pragma once

#include <atomic>
#include <memory>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/QuoteServices/QuoteClock.h"

namespace qor::mobile {

class CExchangeRateSvc : public CDataServiceBase {
public:
    static IDataService* Create(IMBClient* client, IAppCore* core);

    CExchangeRateSvc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock = SystemQuoteClock());
    ~CExchangeRateSvc() override;

    const DataServiceInfo* GetServiceInfo() override;
    int GetValue(const char* key, ...) override;
    int OnSessionLoginSuccess(ISession* session) override;
    void OnJobSuccess(qor::taapi::IJob* job, const char* className, const char* funcName, const BYTE* body,
                      int length, intptr_t value) override;
    bool OnJobFail(qor::taapi::IJob*, const char*, const char*, uint32_t, const char*, intptr_t) override {
        return true;
    }

    // trunc(usd / hkd x 10000 + 0.503) / 10000, in single precision; a quotient past the 32-bit
    // range is held to it.
    static float RoundedHK2RMB(float usd, float hkd);

    float UsdRate() const { return m_fUsd; }
    float HkdRate() const { return m_fHkd; }
    float HK2RMB() const { return m_fHK2RMB; }

private:
    void Store(const char* key, float value);

    std::shared_ptr<QuoteClock> m_clock;
    ILocalCfg* m_pCacheCfg = nullptr;
    std::atomic<float> m_fUsd{0}, m_fHkd{0}, m_fHK2RMB{0};
    int64_t m_tLastRefresh = 0;
    int m_nAnswers = 0;
};

}  // namespace qor::mobile
