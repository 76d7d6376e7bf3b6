// The core services' answers, over any bytes, handed over as their sessions hand them. The first
// byte chooses (its low three bits):
//   0: the push service's single sign-on answer ("SSO:applysso"), after the background link's
//      login and the push link's touch: the token taken and the push login sent with it;
//   1: the push link's login answer (a raw answer of command 10200): the device token kept and the
//      device record sent when asked for;
//   2: a failed quote answer whose error text is the bytes, and a failed cache notice with the same
//      text, as the error service watches every answer;
//   3: a message push (type 105) whose body is the bytes, as the push receipt service reads it;
//   4: the behaviour collector's answer to an upload of closed rows;
//   5, 6, 7: the full data (PageAll) of a quote, minute or K-line page (bit 3: answered with an
//      error whose text is the bytes) answering the page requests the partition holds, each from
//      its split;
//   with bit 4 instead: the multi-link service's answers (weak network, short links), in the
//      order the next bytes give (MoreLinkRun), the last of them the answer a short link's copy
//      brings back.
// The rest is the answer. Nothing may crash or read outside it, and every job a service was given
// or made is released by the end of the input.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/Behavior/CBehaviorAnalysisSvc.h"
#include "SessionManager/QuoteServices/CMoreLinkSvc.h"
#include "SessionManager/DataCache/CppSQLite3DB.h"
#include "SessionManager/Services/CErrorService.h"
#include "SessionManager/Services/CPushMsgBackSvc.h"
#include "SessionManager/Services/CTPMSvc.h"
#include "fuzz/FuzzInputs.h"
#include "tests/SessionManager/QuoteServices/PartitionRig.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/Services/ServiceFakes.h"

namespace service_answers_fuzz {

namespace qm = qor::mobile;
using service_test::FakeAppCore;
using service_test::FakeSession;
using session_test::JobDouble;

// The collector is asked only over Wi-Fi.
struct WifiCore : FakeAppCore {
    int GetNetType() override { return 1; }
};

struct Notifier : qm::IMsgNotify {
    void Notify() override {}
};

// A job the session hands over, released when the input ends.
struct Handed {
    explicit Handed(JobDouble* j) : job(j) {}
    ~Handed() { job->Release(); }
    Handed(const Handed&) = delete;
    Handed& operator=(const Handed&) = delete;
    JobDouble* job;
};

JobDouble* Message(const char* cls, int jobType, const char* name, std::string body) {
    auto* job = new JobDouble(cls);
    job->Set("JobType", jobType);
    if (name) job->Set("Name", name);
    job->body() = std::move(body);
    return job;
}

// The push service with its three links: the background link logged in with an answer of its
// own shape, the push link touched.
void PushLink(bool loginAnswer, const std::string& body) {
    FakeAppCore core;
    core.files["datacache.json"] = service_test::MemoryCfg(R"({"TPM": {"DeviceToken": "7"}})");
    core.system = service_test::MemoryCfg(R"({"Public": {"VendorId": 11, "AppId": 22}})");
    Notifier notifier;
    qm::CTPMSvc service(nullptr, &core);
    service.SetValue("RunParam", R"({"Token": "tok", "OID": "oid-1", "ClustreID": "c9"})");
    if (service.Start(&notifier) != 0 || core.sessions.size() != 3) __builtin_trap();
    FakeSession& push = *core.sessions[1];
    FakeSession& back = *core.sessions[2];
    auto deliver = [](FakeSession& session, int event, JobDouble* job) {
        session.messages.push_back({event, job});
        session.notifier->Notify();
    };
    deliver(back, 18, Message("CTAJob_OpenEx", 2, nullptr, {}));
    if (loginAnswer) {
        JobDouble* answer = Message("CTAJob_RAW", 2, nullptr, body);
        answer->Set("CmdNo", 10200);
        deliver(push, 16, answer);
    } else {
        push.connected = true;
        deliver(push, 18, Message("CTAJob_Open", 2, nullptr, {}));
        deliver(push, 16, Message("CTAJob_InetTouch", 2, nullptr, {}));
        deliver(back, 16, Message("CTAJob_InetTQL", 5, "SSO:applysso", body));
    }
}

void ErrorNotice(const std::string& text) {
    FakeAppCore core;
    FakeSession session("HQSession");
    core.clients.push_back(std::make_unique<session_test::FakeClient>(&session));
    qm::CErrorService service(nullptr, &core);
    Handed failed(JobDouble::Redirect(4650, ""));
    failed.job->Set("ErrType", 7);
    failed.job->Set("ErrInfo", text.c_str());
    Handed notice(JobDouble::Tql("Local:CacheNotify", ""));
    notice.job->Set("ErrType", 7);
    notice.job->Set("ErrInfo", text.c_str());
    for (JobDouble* job : {failed.job, notice.job}) {
        qm::EventRecord record{qm::kEventJobReceived, &session, job};
        service.OnRecvAfter(&session, &record);
    }
}

void PushReceipt(const std::string& body) {
    FakeAppCore core;
    FakeSession session;
    qm::CPushMsgBackSvc service(nullptr, &core);
    service_test::PushJob push(105, body);
    qm::EventRecord record{23, &session, &push};
    service.OnRecvAfter(&session, &record);
}

void BehaviourUpload(const std::string& body) {
    static const fuzz_inputs::ScratchFolder scratch("qor_fuzz_behaviour_");
    WifiCore core;
    core.tmp = scratch.dir.string() + "/";
    core.files["datacache.json"] = service_test::MemoryCfg("{}");
    core.system = service_test::MemoryCfg(R"({"Public":{"BehaviorAnalysisSync":1}})");
    FakeSession session{"TPSerSession"};
    session_test::FakeClient client{&session};
    {
        // Three closed rows, as a run's clean-up leaves them.
        qm::CBehaviorAnalysisSvc made(&client, &core);
    }
    {
        qm::CppSQLite3DB db;
        db.open((scratch.dir / "CacheData2.db").c_str());
        for (int i = 1; i <= 3; ++i)
            db.execDML(("INSERT INTO t_behavior_analysis (op_index,qorid,op_date,op_time,page_id,end_flag,cur_state,"
                        "operation) VALUES (" + std::to_string(i) + ",'','2026-01-05','09:30:00','P" +
                        std::to_string(i) + "',1,1,'1');").c_str());
    }
    qm::CBehaviorAnalysisSvc service(&client, &core);
    service.UploadBatch();
    // The chain goes on while the collector takes each batch: the same answer to every upload.
    for (size_t answered = 0; answered < session.executed.size() && answered < 4; ++answered) {
        JobDouble* job = session.executed[answered];
        if (job->Text("Name") != "UBA:client_op_info") continue;
        job->body() = body;
        qm::EventRecord record{qm::kEventJobReceived, &session, job};
        service.OnRecvAfter(&session, &record);
    }
    std::error_code ignored;
    std::filesystem::remove(scratch.dir / "CacheData2.db", ignored);
}

void PageAll(int pageType, bool failed, const std::string& body) {
    using namespace quote_test;
    PartitionRig rig;
    rig.Make();
    static const char* const kParams[] = {R"({"PageType":0})", R"({"PageType":1})",
                                          R"({"PageType":2,"fxt_linetype":4})"};
    if (rig.service->SetValue("OneStockStart", "600000", 1, 0, kParams[pageType]) != 0) return;
    rig.Send(4650, HQInfoRequest("600000", 1));
    rig.Send(4651, Bytes(49).u16(0, 4651).u16(22, 1).u16(24, 1).text(26, "600000"));
    rig.Send(4653, ZSTRequest("600000", 1));
    rig.Send(4654, FXTRequest("600000", 1));
    rig.Send(4655, TickRequest("600000", 1));
    if (rig.PageAlls().empty()) return;
    if (failed)
        rig.AnswerPageAll(0, {}, 7, body.c_str());
    else
        rig.AnswerPageAll(0, std::vector<uint8_t>(body.begin(), body.end()));
    rig.service->SetValue("OneStockEnd", "600000", 1);
}

// The multi-link service on a weak network with short links. The first byte of `body` gives the
// number of steps (at most 15), one byte each: bits 0-2 the step, the rest its value v:
//   0 a quote request sent;  1 the answer of request v (of those sent, each once) after v x 20 ms;
//   2 the newest link's copy answered with the bytes after the steps;  3 the newest link failing;
//   4, 5 the one-second and the five-second timer (after v seconds);  6, 7 a page's start and end.
void MoreLinkRun(const std::string& body) {
    using namespace quote_test;
    auto clock = std::make_shared<FakeClock>();
    TimerCore core;
    core.system = service_test::MemoryCfg(R"({"HQ":{"UseHQShortLink":1,"ShortLink":{"SendPendingNumMax":3}}})");
    QuoteSession session;
    std::vector<std::unique_ptr<QuoteSession>> links;
    core.sessions.byName["HQSession"] = &session;
    core.sessions.make = [&links](const std::string& name) {
        links.push_back(std::make_unique<QuoteSession>());
        links.back()->name = name;
        return links.back().get();
    };
    std::vector<QuoteJob*> jobs;
    std::vector<bool> answered;
    {
        qm::CMoreLinkSvc service(nullptr, &core, clock);
        auto send = [&] {
            QuoteJob* job = QuoteJob::Redirect(4650, HQInfoRequest("600000", 1).vec());
            jobs.push_back(job);
            answered.push_back(false);
            qm::EventRecord event{qm::kEventJobSend, &session, job};
            service.OnSendBefore(&session, &event);
        };
        auto answer = [&](QuoteJob* job) {
            qm::EventRecord event{qm::kEventJobReceived, &session, job};
            service.OnJobAnswer(&session, &event);
        };
        // A slow first answer: the network is weak and the next requests go on short links.
        send();
        clock->AdvanceMs(400);
        answer(jobs[0]);
        answered[0] = true;
        const size_t steps = body.empty() ? 0 : std::min<size_t>(uint8_t(body[0]) & 15, body.size() - 1);
        const std::string reply = body.size() > steps + 1 ? body.substr(steps + 1) : std::string();
        for (size_t i = 1; i <= steps; ++i) {
            const uint8_t step = uint8_t(body[i]);
            const unsigned v = step >> 3;
            QuoteSession* link = links.empty() ? nullptr : links.back().get();
            switch (step & 7) {
            case 0: send(); break;
            case 1: {
                const size_t k = v % jobs.size();
                if (answered[k]) break;
                answered[k] = true;
                clock->AdvanceMs(int64_t(v) * 20);
                answer(jobs[k]);
                break;
            }
            case 2:
            case 3:
                // Only a link whose session the service has not ended yet hears anything.
                if (!link || !link->notifier ||
                    std::find(core.sessions.destroyed.begin(), core.sessions.destroyed.end(), link->name) !=
                        core.sessions.destroyed.end())
                    break;
                // The newest copy the link sent, which its session still holds (a copy made but
                // never sent may be gone already).
                if ((step & 7) == 2 && link->lastCreated &&
                    std::find(link->sent.begin(), link->sent.end(), link->lastCreated) != link->sent.end()) {
                    QuoteJob* copy = link->lastCreated;
                    link->lastCreated = nullptr;  // each copy answered once
                    copy->body().assign(reply.begin(), reply.end());
                    copy->Set("AddRef");
                    link->messages.push_back({16, reinterpret_cast<session_test::JobDouble*>(copy)});
                } else if ((step & 7) == 3) {
                    link->connected = false;
                    link->messages.push_back({20, nullptr});
                }
                link->notifier->Notify();
                break;
            case 4:
            case 5:
                clock->now += v;
                core.Fire(service.TimerIds()[(step & 7) - 4]);
                break;
            default: service.SetValue((step & 7) == 6 ? "OneStockStart" : "OneStockEnd", "600000", 1); break;
            }
        }
    }
    for (QuoteJob* job : jobs) job->Release();
}

}  // namespace service_answers_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace service_answers_fuzz;
    if (size == 0 || size > (1u << 16)) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 0x10) {
        MoreLinkRun(body);
        return 0;
    }
    switch (data[0] & 7) {
    case 0: PushLink(false, body); break;
    case 1: PushLink(true, body); break;
    case 2: ErrorNotice(body); break;
    case 3: PushReceipt(body); break;
    case 4: BehaviourUpload(body); break;
    default: PageAll((data[0] & 7) - 5, (data[0] & 8) != 0, body); break;
    }
    return 0;
}
