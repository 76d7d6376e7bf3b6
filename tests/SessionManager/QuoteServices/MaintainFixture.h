// A maintenance service on a quote session double, a hand-fired timer core and a hand-moved
// clock, with the steps the tests repeat: requests through the send hook, answers and pushes
// through the answer hook, and what reached the session.
#pragma once

#include <gtest/gtest.h>

#include <fstream>

#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/CMaintainData.h"
#include "formats/IXStdImplV2.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace quote_test {

using qm::CHQDataMaintainSvr;
using qm::CMaintainData;

// The rows of a "FastHQ.Subscribe" request as "CODE,SC,LX,OperType,PushType".
inline std::vector<std::string> SubscribeRows(const std::vector<uint8_t>& body) {
    std::vector<char> text(body.begin(), body.end());
    text.push_back(0);
    CIXCommon set;
    std::vector<std::string> rows;
    if (!set.CreateStructToNodeRead("FastHQ.Subscribe", text.data(), DWORD(body.size()))) return rows;
    for (DWORD row = 1; set.SeekToRow(row); ++row) {
        std::string line;
        for (const char* key : {"CODE", "SC", "LX", "OperType", "PushType"}) {
            char value[64] = {};
            set.GetItemValueFromKey(key, value, sizeof value, FALSE, -1);
            line += (line.empty() ? "" : ",") + std::string(value);
        }
        rows.push_back(line);
    }
    return rows;
}

class MaintainFixture : public ::testing::Test {
protected:
    // `config`: the system configuration's JSON.
    void Make(const std::string& config = R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":2}})") {
        core.tmp = home.path().string() + "/";
        // The trading-time table is the process's: every service of a test reads the default day.
        if (!std::filesystem::exists(home.path() / "syscfg" / "timecfg.ini")) WriteTimeCfg("");
        core.system = service_test::MemoryCfg(config.c_str());
        clock->SetLocal(20261214, 10, 30);
        service = std::make_unique<CHQDataMaintainSvr>(&client, &core, clock);
    }
    void WriteTimeCfg(const std::string& text) {
        std::filesystem::create_directories(home.path() / "syscfg");
        std::ofstream(home.path() / "syscfg" / "timecfg.ini") << text;
    }
    std::shared_ptr<CMaintainData> Stock(const std::string& key = "600000,1") { return service->FindMaintainData(key); }

    // A request through the send hook: 1 when it was answered there.
    int Send(QuoteJob* job) {
        qm::EventRecord event{qm::kEventJobSend, &session, job};
        const int result = service->OnSendBefore(&session, &event);
        jobs.push_back(job);
        return result;
    }
    // The answer of a sent job through the answer hook: 1 when consumed.
    int Answer(QuoteJob* job, const std::vector<uint8_t>& body, int errType = 0) {
        job->body() = body;
        job->ints_["ErrType"] = errType;
        qm::EventRecord event{qm::kEventJobReceived, &session, job};
        return service->OnJobAnswer(&session, &event);
    }
    int Request(int reqNo, const Bytes& request, const Bytes& answer, const std::string& jobData = "") {
        QuoteJob* job = QuoteJob::Redirect(reqNo, request.vec(), jobData);
        if (Send(job) == 1) return -1;
        return Answer(job, answer.vec());
    }
    int Push(uint32_t type, const Bytes& record) {
        QuoteJob* job = QuoteJob::Push(type, record.vec());
        jobs.push_back(job);
        qm::EventRecord event{23, &session, job};
        return service->OnJobAnswer(&session, &event);
    }
    // Starts 600000 (market 1) and gives it its quote, minute data, ticks and K-line.
    void Prime(const Quote& q = {}, int levels = 5) {
        service->SetValue("SubscribeStock", "600000", 1, serverType);
        Request(4650, HQInfoRequest("600000", 1), HQInfoAnswer("600000", 1, q, levels));
        Request(4653, ZSTRequest("600000", 1), ZSTAnswer("600000", 1, 60));
        Request(4655, TickRequest("600000", 1), TickAnswer("600000", 1, 20));
        Request(4654, FXTRequest("600000", 1), FXTAnswer("600000", 1, 3));
    }
    // The notices posted to the screens, as "name:OperType".
    std::vector<std::string> Notices() {
        std::vector<std::string> out;
        for (auto& [type, job] : session.events) {
            if (job->cls() != "CTAJob_InetTQL") continue;
            const std::string body(job->body().begin(), job->body().end());
            const size_t at = body.find("\"OperType\":\"");
            const size_t end = at == std::string::npos ? at : body.find('"', at + 12);
            out.push_back(job->text("Name") + ":" + (at == std::string::npos ? "" : body.substr(at + 12, end - at - 12)));
        }
        return out;
    }
    void ClearSession() {
        for (auto* j : session.sent) j->Release();
        for (auto& e : session.events) e.second->Release();
        session.sent.clear();
        session.events.clear();
    }
    void TearDown() override {
        service.reset();
        for (auto* j : jobs) j->Release();
    }

    TempDir home;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    QuoteSession session;
    service_test::FakeClient client{&session};
    std::unique_ptr<CHQDataMaintainSvr> service;
    std::vector<QuoteJob*> jobs;
    int serverType = 0;
};

}  // namespace quote_test
