// The cloud services on a core of their own, as the cloud fuzz target and the seed writer run
// them: the watch-list sync run beside a recording cloud service, the cloud service beside the
// watch-list service, and the answer to a request they sent, handed over as the session does.
#pragma once

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "tests/SessionManager/Cloud/CloudFixture.h"
#include "tests/peers/sandbox/CoreCloudStore.h"

namespace fuzz_cloud {

// The watch-list service of user "u1", syncing the private data too.
struct SyncRun {
    cloud_test::CloudCore core;
    cloud_test::RecordingCloud cloud;
    qor::mobile::CSelfStockDS service;
    SyncRun() : service(core.client.get(), &core) {
        core.services["CloudSvc"] = &cloud;
        service.SetValue("UserID", "u1");
        service.SetValue("QueryVer", 0);
        service.SetValue("IfSyncPri", 1);
    }
};

// The cloud service of user "u1" with the watch-list service beside it.
struct CloudRun {
    cloud_test::CloudCore core;
    qor::mobile::CSelfStockDS vad;
    qor::mobile::CCloudSvc svc;
    CloudRun() : vad(nullptr, &core), svc(core.client.get(), &core) {
        core.services["SelfStockDS"] = &vad;
        core.services["CloudSvc"] = &svc;
        svc.SetValue("UserID", "u1");
    }
};

// Starts a sync task of group "TECH" (known to the cloud as data 41): `which` 0 its upload, 1 its
// incremental sync, 2 its delete.
inline void StartGroupTask(CloudRun& run, int which) {
    run.core.Write("blocknew.cfg", qor::mobile::MakeGroupRecord("nTECH", "TECH"));
    run.core.Write("TECH.blk", "1600036\r\n0000001\r\n");
    run.core.State()->SetString("PriChange/Status/TECH_3", "DataID", "41", -1, 0);
    static const char* const kTasks[] = {R"({"DataType":3,"FileName":"TECH.blk","Title":"TECH","TaskType":0})",
                                         R"({"DataType":3,"FileName":"TECH.blk","Title":"TECH","UseIncrementalSync":true})",
                                         R"({"Title":"TECH","DataType":3})"};
    run.svc.SetValue("AddSyncTask", kTasks[which], which == 2 ? 3 : 0);
}

// The last request sent that is not answered yet, or null.
inline cloud_test::JobDouble* Unanswered(cloud_test::CloudCore& core) {
    for (auto it = core.session->executed.rbegin(); it != core.session->executed.rend(); ++it)
        if ((*it)->Text("answered").empty()) return *it;
    return nullptr;
}

// Answers the request with the body, as the session hands an answer to the service.
inline void Reply(cloud_test::CloudCore& core, qor::mobile::CDataServiceBase& service, cloud_test::JobDouble* job,
                  const std::string& body) {
    job->body() = body;
    job->Set("ErrType", 0);
    job->Set("answered", "1");
    qor::mobile::EventRecord record{qor::mobile::kEventJobReceived, core.session.get(), job};
    service.OnJobAnswer(core.session.get(), &record);
}

// Answers every request the service sends with the store's answer (an unknown request with nothing),
// telling `record` each answer the store gave.
inline void AnswerAll(cloud_test::CloudCore& core, qor::mobile::CDataServiceBase& service, qor::peers::CoreCloudStore& store,
                      const std::function<void(const std::string&, const std::string&)>& record = {}) {
    for (int guard = 0; guard < 32; ++guard) {
        cloud_test::JobDouble* job = Unanswered(core);
        if (!job) return;
        const std::string name = job->Text("Name");
        std::optional<std::string> answer = store.Answer(name, job->body());
        if (answer && record) record(name, *answer);
        Reply(core, service, job, answer ? *answer : std::string());
    }
}

// A home whose login's download-all the store answered, with automatic sync on, the group list
// naming "G", G's lines and an indicator's parameters on disk: where a timer round runs.
inline void LoggedIn(CloudRun& run, qor::peers::CoreCloudStore& store) {
    run.svc.SetValue("AutoSyncPriData", 1);
    run.core.Write("blocknew.cfg", qor::mobile::MakeGroupRecord("g", "G"));
    run.core.Write("G.blk", "1600000\r\n0000002\r\n");
    std::ofstream(run.core.info.tmp + "ZBSJXXXXXXMA_2.blk", std::ios::binary)
        << R"({"acCode":"MA","nSet":2,"lpszHelp":"h","nType":1,"nDrawMode":0})";
    run.svc.SetValue("DownAllData", 0, 1, "0,");
    AnswerAll(run.core, run.svc, store);
}

// The timer's round of a logged-in home over a sync state ("PriChange/Status" in datacache.json)
// read from text as the file is read, each task it queues answered by the store.
inline void TimerRound(CloudRun& run, qor::peers::CoreCloudStore& store, const std::string& state,
                       const std::function<void(const std::string&, const std::string&)>& record = {}) {
    run.core.State()->LoadFromText(state.c_str());
    run.svc.OnTimer(unsigned(run.core.timers.size()));
    AnswerAll(run.core, run.svc, store, record);
}

}  // namespace fuzz_cloud
