// The exchange-rate service over what comes from outside: the rates an older run kept in the
// home's "datacache.json", and the quote server's answers to the rate requests of a quote login.
// Whatever they hold, the rates the service gives stay finite and positive: a rate feeds every
// Hong Kong figure in yuan.
//
// Input: a byte of flags (1: the settings ask the direct HKDCNY rate; 2: each answer is a real
// quote answer of the code asked, its price from the input, else raw bytes), a 2-byte length and
// the cached text, then per rate request either a 4-byte price and a byte giving where the answer
// is cut (0 keeps it whole), or a 2-byte length and the answer's bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/QuoteServices/CExchangeRateSvc.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace {

using namespace quote_test;

bool RateTaken(float rate) { return std::isfinite(rate) && rate > 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t* at = data;
    const uint8_t* const end = data + size;
    const uint8_t flags = *at++;
    const size_t cacheLength = std::min<size_t>(at[0] | at[1] << 8, static_cast<size_t>(end - at - 2));
    at += 2;
    const std::string cache(reinterpret_cast<const char*>(at), cacheLength);
    at += cacheLength;

    auto clock = std::make_shared<FakeClock>();
    TimerCore core;
    QuoteSession session;
    core.system = service_test::MemoryCfg((flags & 1) ? R"({"Public":{"UserHKDCNYExchange":1}})" : "{}");
    core.files["datacache.json"] = service_test::MemoryCfg(cache.c_str());
    core.clients.push_back(std::make_unique<service_test::FakeClient>(&session));
    auto service = std::make_unique<qm::CExchangeRateSvc>(nullptr, &core, clock);
    service->OnSessionLoginSuccess(&session);

    for (QuoteJob* job : session.Sent("CTAJob_Redirect")) {
        if (flags & 2) {
            if (end - at < 5) break;
            Quote q;
            std::memcpy(&q.now, at, 4);
            q.close = q.now;   // a rate's quote closed where it stands
            // The code asked stands at the request's fifth byte, as the service wrote it.
            const std::string code(reinterpret_cast<const char*>(job->body().data() + 4));
            Bytes answer = HQInfoAnswer(code, 10, q, 0);
            job->body() = answer.vec();
            if (at[4] != 0 && at[4] < job->body().size()) job->body().resize(at[4]);
            at += 5;
        } else {
            if (end - at < 2) break;
            const size_t length = std::min<size_t>(at[0] | at[1] << 8, static_cast<size_t>(end - at - 2));
            job->body().assign(at + 2, at + 2 + length);
            at += 2 + length;
        }
        qm::EventRecord event{qm::kEventJobReceived, &session, job};
        service->OnJobAnswer(&session, &event);
    }

    float hk2rmb = 0;
    service->GetValue("GetHK2RMBRate", &hk2rmb);
    if (!RateTaken(hk2rmb) || !RateTaken(service->UsdRate()) || !RateTaken(service->HkdRate())) std::abort();
    for (QuoteJob* job : session.sent) job->Release();
    session.sent.clear();
    return 0;
}
