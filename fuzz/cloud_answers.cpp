// The cloud services' answers over any bytes, handed over as the session hands them. The first
// byte chooses: 0 the cloud service's download-all answer ("SHARE:queryclouddetail"), each item's
// content parsed and its file written, merged or kept; 1 and 2 the watch-list sync run of the
// default group, answered with the same bytes for each request it sends (a download, or with a
// changed group an upload first, then the group list and the private files); 3 a cloud parameter
// or content text read as the tasks read it; 4, 5 and 6 the answer to a sync task of a group:
// its upload ("SHARE:clouddata"), its incremental sync ("PData.SynchCloud") and its delete
// ("SHARE:deleteclouddata"); 7 the watch-list sync run that asks for the versions first
// ("VAD:QueryVer", then the personalised versions), answered as 1 and 2 are, with private sync on,
// or off when the first byte's next bit is set (the groups' versions are then noted but not
// merged). A first byte of 0x80 and above gives the bytes as the sync state (datacache.json) of a
// logged-in home, over which the timer queues its uploads, each answered by the cloud store.
// Nothing may crash, and every file stays in the user's folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "fuzz/CloudRuns.h"

namespace {

namespace qm = qor::mobile;

void downloadAll(const std::string& body) {
    fuzz_cloud::CloudRun run;
    run.svc.SetValue("AutoSyncPriData", 1);
    run.core.Write("blocknew.cfg", qm::MakeGroupRecord("g", "G"));
    run.core.Write("G.blk", "1600000\r\n");
    // This home's cloud base of the list: an answer without the list reads the cloud's list there.
    run.core.Write("blocknew.cfg.cloud.synced", qm::MakeGroupRecord("g", "G"));
    run.svc.SetValue("DownAllData", 0, 0, "");
    if (cloud_test::JobDouble* job = fuzz_cloud::Unanswered(run.core)) fuzz_cloud::Reply(run.core, run.svc, job, body);
}

void syncRun(const std::string& body, bool changed, bool versions = false, bool privateSync = true) {
    fuzz_cloud::SyncRun run;
    if (versions) run.service.SetValue("QueryVer", 1);
    if (!privateSync) run.service.SetValue("IfSyncPri", 0);
    run.service.SetValue("GroupName", "vad", changed ? 1 : 0);
    run.core.State()->SetInt("PriChange/Status/vad_1", "Change", changed ? 1 : 0, -1, 0);
    run.core.Write("vad.blk", "1600000\r\n0000001\r\n");
    run.core.Write("blocknew.cfg", qm::MakeGroupRecord("a", "AA"));
    run.service.Start(0, "");
    for (int i = 0; i < 6; ++i) {
        cloud_test::JobDouble* job = fuzz_cloud::Unanswered(run.core);
        if (!job) break;
        fuzz_cloud::Reply(run.core, run.service, job, body);
    }
}

void groupTask(const std::string& body, int which) {
    fuzz_cloud::CloudRun run;
    fuzz_cloud::StartGroupTask(run, which);
    if (cloud_test::JobDouble* job = fuzz_cloud::Unanswered(run.core)) fuzz_cloud::Reply(run.core, run.svc, job, body);
}

void timerRound(const std::string& state) {
    fuzz_cloud::CloudRun run;
    qor::peers::CoreCloudStore store;
    fuzz_cloud::LoggedIn(run, store);
    fuzz_cloud::TimerRound(run, store, state);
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
    if (data[0] >= 0x80) {
        timerRound(body);
        return 0;
    }
    switch (data[0] % 8) {
        case 0: downloadAll(body); break;
        case 1: syncRun(body, false); break;
        case 2: syncRun(body, true); break;
        case 3: readJson(body); break;
        case 7: syncRun(body, false, true, (data[0] & 8) == 0); break;
        default: groupTask(body, data[0] % 8 - 4); break;
    }
    return 0;
}
