// The level-2 adapter over what comes from outside: the quote server's answers to the level-2
// stock's 4650 and 4651, and the outside source's answers and pushes (any text), handed over as
// the quote session and the screens hand them. A held request of each kind the source answers
// (the push, ticks, queue) waits for the text: once as the text comes, once with the text as the
// "Data" of an answer addressed to it. Then a second quote request takes the answer laid over
// with the push, and the text arrives as the source's push of each kind.
//
// Input: a byte of flags (bit 0: the source answers before the server; bits 1-2: seconds the clock
// moves before the second request), then two parts each a 2-byte length and its bytes (the
// server's 4650 answer, its 4651 answer), then the source's text.
//
// Every answer a quote request gets keeps its length, a tick or queue request is answered with a
// record of its own kind or nothing, and the records pushed on have the sizes their layouts give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/QuoteServices/CProtocolSZSDK2QORSrc.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "formats/JsonVariant.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace {

using namespace quote_test;
namespace hq = qor::mobile::hqrec;

// The maintenance service as the pushes reach it: each record has its layout's size.
class PushSizes : public qm::IDataService {
public:
    int SetValue(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        va_arg(args, const uint8_t*);
        const int length = va_arg(args, int);
        va_end(args);
        const std::string k = key;
        if (k == "SetPushHQ" && size_t(length) != hq::pushhq::kFirstLevel + 10 * 20) abort();
        if (k == "SetQueue" && size_t(length) != hq::queue::kSize) abort();
        return 0;
    }
    int GetValue(const char*, ...) override { return 0; }
};

std::vector<uint8_t> Part(const uint8_t*& at, const uint8_t* end) {
    if (end - at < 2) return {};
    const size_t length = std::min<size_t>(at[0] | (at[1] << 8), static_cast<size_t>(end - at - 2));
    std::vector<uint8_t> part(at + 2, at + 2 + length);
    at += 2 + length;
    return part;
}

std::string Addressed(int funcId, uint64_t jobId, const std::string& text) {
    std::string out = "{\"FuncID\":" + std::to_string(funcId) + ",\"JobID\":" + std::to_string(jobId) + ",\"Data\":";
    JsonVariantAppendQuoted(out, text.data(), text.size());
    return out + "}";
}

struct Adapter {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    QuoteSession session;
    PushSizes maintain;
    std::unique_ptr<qm::CProtocolSZSDK2QORSrc> service;
    std::vector<QuoteJob*> jobs;

    Adapter() {
        core.system = service_test::MemoryCfg(R"({"Public":{"UserSZYL2":1}})");
        core.clients.push_back(std::make_unique<service_test::FakeClient>(&session));
        core.services["HQDataMaintainSvr"] = &maintain;
        service = std::make_unique<qm::CProtocolSZSDK2QORSrc>(nullptr, &core, clock);
    }
    ~Adapter() {
        service.reset();
        for (QuoteJob* job : jobs) job->Release();
    }
    QuoteJob* Job(int reqNo, const Bytes& body) {
        QuoteJob* job = QuoteJob::Redirect(reqNo, body.vec());
        job->ints_["Target"] = 4;
        jobs.push_back(job);
        return job;
    }
    int Send(qor::taapi::IJob* job) {
        qm::EventRecord event{qm::kEventJobSend, &session, job};
        return service->OnSendBefore(&session, &event);
    }
    void Answer(QuoteJob* job, const std::vector<uint8_t>& body) {
        job->body() = body;
        qm::EventRecord event{qm::kEventJobReceived, &session, job};
        service->OnJobAnswer(&session, &event);
    }
    // What the session was handed for `job` last (its body at that time).
    QuoteJob* Delivered(const QuoteJob* job) const {
        QuoteJob* found = nullptr;
        for (const auto& [type, j] : session.events)
            if (j == job) found = j;
        return found;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t flags = data[0];
    const uint8_t* at = data + 1;
    const uint8_t* end = data + size;
    const std::vector<uint8_t> hqAnswer = Part(at, end);
    const std::vector<uint8_t> combAnswer = Part(at, end);
    const std::string text(reinterpret_cast<const char*>(at), static_cast<size_t>(end - at));

    Adapter a;
    const Bytes combRequest = Bytes(60).u16(0, 4651).u32(2, 0xFFFFFFFF).u16(22, 1).u16(24, 1).text(26, "600000");
    QuoteJob* quote = a.Job(4650, HQInfoRequest("600000", 1));
    QuoteJob* comb = a.Job(4651, combRequest);
    QuoteJob* ticks = a.Job(4655, TickRequest("600000", 1, 20, 1));
    QuoteJob* queue = a.Job(4671, Bytes(42).u16(0, 4671).u16(2, 1).text(4, "600000"));
    // The adapter numbers its held requests from 1: the push it asks for, then ticks and queue.
    if (a.Send(quote) != 0) abort();
    std::vector<QuoteJob*> asked = a.session.Sent("CTAJob_Redirect");
    if (asked.empty()) abort();
    QuoteJob* push = asked.back();
    if (a.Send(push) != 1 || a.Send(comb) != 0 || a.Send(ticks) != 1 || a.Send(queue) != 1) abort();

    auto server = [&] {
        a.Answer(quote, hqAnswer);
        a.Answer(comb, combAnswer);
    };
    auto source = [&] {
        a.service->SetValue("SetAnsData", text.c_str());
        const std::pair<int, QuoteJob*> held[] = {{4680, push}, {4655, ticks}, {4671, queue}};
        for (uint64_t id = 1; id <= 3; ++id)
            a.service->SetValue("SetAnsData", Addressed(held[id - 1].first, id, text).c_str());
    };
    if (flags & 1) {
        source();
        server();
    } else {
        server();
        source();
    }

    // A second look within the push's life is answered from the held answers.
    a.clock->now += (flags >> 1) & 3;
    QuoteJob* again = a.Job(4650, HQInfoRequest("600000", 1));
    QuoteJob* combAgain = a.Job(4651, combRequest);
    a.Send(again);
    a.Send(combAgain);

    a.service->SetValue("SetPushData", text.c_str(), "600000", 1);
    a.service->SetValue("SetPushData", Addressed(4680, 0, text).c_str(), "600000", 1);
    a.service->SetValue("SetPushData", Addressed(4671, 0, text).c_str(), "600000", 1);

    // A quote request's answer is the server's, laid over: never longer or shorter. The first two
    // carry it as their body whether they were answered at once or held for the push.
    auto keepsLength = [](QuoteJob* job, size_t length) {
        if (job && !job->body().empty() && length && job->body().size() != length) abort();
    };
    keepsLength(quote, hqAnswer.size());
    keepsLength(comb, combAnswer.size());
    keepsLength(a.Delivered(again), hqAnswer.size());
    keepsLength(a.Delivered(combAgain), combAnswer.size());
    // A held request of the source is answered with a record of its own kind, or nothing: the
    // push with the ten level slots the adapter asked for (no more filled than there are slots).
    for (const auto& [job, reqNo] : {std::pair{ticks, 4655}, {queue, 4671}, {push, 4680}}) {
        QuoteJob* got = a.Delivered(job);
        if (!got || got->body().empty()) continue;
        const std::vector<uint8_t>& body = got->body();
        const bool fits = reqNo == 4655   ? hq::AnswerLengthFits(reqNo, body.data(), body.size())
                          : reqNo == 4671 ? body.size() == hq::queue::kSize
                                          : body.size() == hq::pushhq::kFirstLevel + 10 * 20 && body[hq::pushhq::kLevels] <= 10;
        if (!fits) abort();
    }
    return 0;
}
