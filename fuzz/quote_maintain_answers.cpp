// The maintenance service's answer and push hooks over any bytes: a maintained stock holding its
// quote takes the input as the answer to each noted request and as a quote and queue push, then a
// sound push derives its minutes, ticks and last bar; nothing reads outside the input and the kept
// answers keep the lengths their counts give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/CMaintainData.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace {

using namespace quote_test;

void Check(const std::shared_ptr<qm::CMaintainData>& stock) {
    std::vector<uint8_t> held;
    if (stock->BuildHQInfoAns(held) && !qm::hqrec::AnswerLengthFits(4650, held.data(), held.size())) abort();
    if (stock->BuildZSTAns(held) && !qm::hqrec::AnswerLengthFits(4653, held.data(), held.size())) abort();
    if (stock->BuildTickAns(nullptr, 0, held) && !qm::hqrec::AnswerLengthFits(4655, held.data(), held.size())) abort();
    const Bytes lastFive = TickRequest("600000", 1, 5, 0);
    if (stock->BuildTickAns(lastFive.vec().data(), lastFive.size(), held) &&
        !qm::hqrec::AnswerLengthFits(4655, held.data(), held.size()))
        abort();
    if (stock->BuildFXTAns(held) && !qm::hqrec::AnswerLengthFits(4654, held.data(), held.size())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TempDir home;
    std::filesystem::create_directories(home.path() / "syscfg");
    std::ofstream(home.path() / "syscfg" / "timecfg.ini") << "";
    auto clock = std::make_shared<FakeClock>();
    TimerCore core;
    core.tmp = home.path().string() + "/";
    core.system = service_test::MemoryCfg(R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":2}})");
    DrainSession session;
    service_test::FakeClient client(&session);
    qm::CHQDataMaintainSvr service(&client, &core, clock);
    service.SetValue("SubscribeStock", "600000", 1, 0);
    const std::vector<uint8_t> input(data, data + size);
    auto answer = [&](int reqNo, const Bytes& request, const std::vector<uint8_t>& body, const char* jobData) {
        QuoteJob* job = QuoteJob::Redirect(reqNo, request.vec(), jobData);
        qm::EventRecord send{qm::kEventJobSend, &session, job};
        if (service.OnSendBefore(&session, &send) == 0) {
            job->body() = body;
            qm::EventRecord received{qm::kEventJobReceived, &session, job};
            service.OnJobAnswer(&session, &received);
        }
        job->Release();
    };
    const char* self = R"({"SelfSend":"1"})";
    // The stock holds its quote only, so the input is the first minute, tick and K-line answer it
    // could keep; the sound answers follow and land where the input was refused.
    answer(4650, HQInfoRequest("600000", 1), HQInfoAnswer("600000", 1, {}).vec(), self);
    auto stock = service.FindMaintainData("600000,1");
    for (int reqNo : {4650, 4651, 4653, 4654, 4655, 4680}) {
        Bytes request = reqNo == 4651 ? Bytes(60).u16(0, 4651).u32(2, 0xFFFFFFFF).u16(22, 1).u16(24, 1).text(26, "600000")
                                      : HQInfoRequest("600000", 1).u16(0, uint16_t(reqNo));
        answer(reqNo, request, input, self);
        Check(stock);
    }
    answer(4653, ZSTRequest("600000", 1), ZSTAnswer("600000", 1, 10).vec(), self);
    answer(4655, TickRequest("600000", 1), TickAnswer("600000", 1, 10).vec(), self);
    answer(4654, FXTRequest("600000", 1), FXTAnswer("600000", 1, 3).vec(), self);
    Check(stock);
    for (uint32_t type : {111u, 112u}) {
        QuoteJob* push = QuoteJob::Push(type, input);
        push->push_ = input;  // the body as it came, its length prefix included
        qm::EventRecord event{23, &session, push};
        service.OnJobAnswer(&session, &event);
        push->Release();
        Check(stock);
    }
    service.SetValue("SetPushHQ", input.data(), int(input.size()), 111);
    Check(stock);
    // A sound push moves the quote on: the minutes, ticks and last bar are derived over whatever
    // the input left kept.
    Quote moved;
    moved.volume = 0x7FFFFFF0u;
    moved.now = 10.4f;
    QuoteJob* push = QuoteJob::Push(111, PushRecord("600000", 1, moved).vec());
    qm::EventRecord event{23, &session, push};
    service.OnJobAnswer(&session, &event);
    push->Release();
    Check(stock);
    return 0;
}
