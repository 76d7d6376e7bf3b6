// The page request partition service on a quote session double, a hand-fired timer core and a
// hand-moved clock: page requests sent through its send hook, and the PageAll it sends answered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SessionManager/QuoteServices/CPageReqPartitionSvc.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace quote_test {

// Owns everything the service points to. It cannot be copied, because the core keeps the address
// of this rig's session and jobs holds counted raw pointers.
struct PartitionRig {
    PartitionRig() = default;
    PartitionRig(const PartitionRig&) = delete;
    PartitionRig& operator=(const PartitionRig&) = delete;
    // The service goes first, while the core, session and jobs it may still use are alive. Then
    // the rig gives up its own reference to each job made by Send; the session releases its
    // references in its own destructor.
    ~PartitionRig() {
        service.reset();
        for (QuoteJob* job : jobs) job->Release();
    }
    // Configuration, session and client are in place before the service is built, so its
    // constructor finds them. A test calls this once, before anything that uses service.
    void Make(const char* config = R"({"HQ":{"UsePageAllHQ":1}})") {
        core.system = service_test::MemoryCfg(config);
        core.sessions.byName["HQSession"] = &session;
        if (core.clients.empty()) core.clients.push_back(std::make_unique<service_test::FakeClient>(&session));
        service = std::make_unique<qm::CPageReqPartitionSvc>(nullptr, &core, clock);
    }
    // A page request through the send hook: 1 when held.
    int Send(int reqNo, const Bytes& body, int target = 0) {
        QuoteJob* job = QuoteJob::Redirect(reqNo, body.vec());
        job->ints_["Target"] = target;
        // The rig keeps its reference until it is destroyed, so the job stays valid whether the
        // service holds it, answers it or lets it pass.
        jobs.push_back(job);
        qm::EventRecord event{qm::kEventJobSend, &session, job};
        return service->OnSendBefore(&session, &event);
    }
    // Rebuilt on each call from the session's list, in sending order and with resends included.
    // The pointers are borrowed, and a job the session refused is not among them.
    std::vector<QuoteJob*> PageAlls() {
        std::vector<QuoteJob*> out;
        for (QuoteJob* job : session.Sent("CTAJob_Redirect"))
            if (job->integer("ReqNo") == 4679) out.push_back(job);
        return out;
    }
    // Writes the answer into the very job the service sent, which overwrites the request body, so
    // a test reads that body first. One number fills both ErrType and ErrCode, hence the "7:7" in
    // the tests. An index past the last PageAll throws.
    int AnswerPageAll(size_t n, const std::vector<uint8_t>& body, int errType = 0, const char* errInfo = "") {
        QuoteJob* job = PageAlls().at(n);
        job->body() = body;
        job->ints_["ErrType"] = errType;
        job->ints_["ErrCode"] = errType;
        job->texts_["ErrInfo"] = errInfo;
        qm::EventRecord event{qm::kEventJobReceived, &session, job};
        return service->OnJobAnswer(&session, &event);
    }
    // The redirected jobs handed back as answered, as "reqNo:ErrType:ErrCode:ErrInfo".
    std::vector<std::string> Answered() {
        std::vector<std::string> out;
        for (auto& [type, job] : session.events)
            if (job->cls() == "CTAJob_Redirect")
                out.push_back(std::to_string(job->integer("ReqNo")) + ":" + std::to_string(job->integer("ErrType")) +
                              ":" + std::to_string(job->integer("ErrCode")) + ":" + job->text("ErrInfo"));
        return out;
    }
    size_t Refreshes() {
        size_t n = 0;
        for (auto& [type, job] : session.events) n += job->text("Name") == "Local:CacheNotify";
        return n;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    QuoteSession session;
    std::unique_ptr<qm::CPageReqPartitionSvc> service;
    std::vector<QuoteJob*> jobs;
};

}  // namespace quote_test
