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
//      its split.
// The rest is the answer. Nothing may crash or read outside it, and every job a service was given
// or made is released by the end of the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/Behavior/CBehaviorAnalysisSvc.h"
#include "SessionManager/DataCache/CppSQLite3DB.h"
#include "SessionManager/Services/CErrorService.h"
#include "SessionManager/Services/CPushMsgBackSvc.h"
#include "SessionManager/Services/CTPMSvc.h"
#include "fuzz/FuzzInputs.h"
#include "tests/SessionManager/QuoteServices/PartitionRig.h"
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

}  // namespace service_answers_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace service_answers_fuzz;
    if (size == 0 || size > (1u << 16)) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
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
