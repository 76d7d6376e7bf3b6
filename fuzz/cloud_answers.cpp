// The cloud services' answers over any bytes, handed over as the session hands them. The first
// byte chooses: 0 the cloud service's download-all answer ("SHARE:queryclouddetail"), each item's
// content parsed and its file written, merged or kept; 1 and 2 the watch-list sync run of the
// default group, answered with the same bytes for each request it sends (a download, or with a
// changed group an upload first, then the group list and the private files); 3 a cloud parameter
// or content text read as the tasks read it. Nothing may crash, and every file stays in the
// user's folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "tests/SessionManager/Cloud/CloudFixture.h"

namespace {

namespace qm = qor::mobile;
using cloud_test::CloudCore;
using cloud_test::JobDouble;

JobDouble* lastSent(CloudCore& core, const std::string& name) {
    for (auto it = core.session->executed.rbegin(); it != core.session->executed.rend(); ++it)
        if (name.empty() || (*it)->Text("Name") == name) return *it;
    return nullptr;
}

void reply(CloudCore& core, qm::CDataServiceBase& service, JobDouble* job, const std::string& body) {
    job->body() = body;
    job->Set("ErrType", 0);
    job->Set("answered", "1");
    qm::EventRecord record{qm::kEventJobReceived, core.session.get(), job};
    service.OnJobAnswer(core.session.get(), &record);
}

void downloadAll(const std::string& body) {
    CloudCore core;
    qm::CSelfStockDS vad(nullptr, &core);
    core.services["SelfStockDS"] = &vad;
    qm::CCloudSvc svc(core.client.get(), &core);
    core.services["CloudSvc"] = &svc;
    svc.SetValue("UserID", "u1");
    svc.SetValue("AutoSyncPriData", 1);
    core.Write("blocknew.cfg", qm::MakeGroupRecord("g", "G"));
    core.Write("G.blk", "1600000\r\n");
    svc.SetValue("DownAllData", 0, 0, "");
    if (JobDouble* job = lastSent(core, "SHARE:queryclouddetail")) reply(core, svc, job, body);
}

void syncRun(const std::string& body, bool changed) {
    CloudCore core;
    cloud_test::RecordingCloud cloud;
    core.services["CloudSvc"] = &cloud;
    qm::CSelfStockDS service(core.client.get(), &core);
    service.SetValue("UserID", "u1");
    service.SetValue("QueryVer", 0);
    service.SetValue("IfSyncPri", 1);
    service.SetValue("GroupName", "vad", changed ? 1 : 0);
    core.State()->SetInt("PriChange/Status/vad_1", "Change", changed ? 1 : 0, -1, 0);
    core.Write("vad.blk", "1600000\r\n0000001\r\n");
    core.Write("blocknew.cfg", qm::MakeGroupRecord("a", "AA"));
    service.Start(0, "");
    for (int i = 0; i < 6; ++i) {
        JobDouble* job = lastSent(core, "");
        if (!job || !job->Text("answered").empty()) break;
        reply(core, service, job, body);
    }
}

void readJson(const std::string& text) {
    const qm::CloudJson json = qm::CloudJson::Parse(text);
    (void)json.Str("FileName");
    (void)json.Int("Version");
    (void)json.Bool("IFZip");
    (void)json.Member("Data").Text();
    for (int i = 0; i < json.Count() && i < 16; ++i) (void)json.Element(i).Str("Title");
    (void)json.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: downloadAll(body); break;
        case 1: syncRun(body, false); break;
        case 2: syncRun(body, true); break;
        default: readJson(body); break;
    }
    return 0;
}
