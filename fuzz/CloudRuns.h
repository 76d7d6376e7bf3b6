// The cloud services on a core of their own, as the cloud fuzz target and the seed writer run
// them: the watch-list sync run beside a recording cloud service, the cloud service beside the
// watch-list service, and the answer to a request they sent, handed over as the session does.
#pragma once

#include <string>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "tests/SessionManager/Cloud/CloudFixture.h"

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

}  // namespace fuzz_cloud
