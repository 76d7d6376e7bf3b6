/*
 * Registers the runtime classes of the test family and keeps what the latest unsolicited
 * transaction carried in statics, readable after its job is gone.
 */
#include "tests/taapi/TestFamily.h"

#include "skep/SkepTrans.h"

namespace taapi_test {

RT_IMPLEMENT_CLASS(TestClient, CTAClient)
RT_IMPLEMENT_CLASS(TestJob, CTAJob)
RT_IMPLEMENT_CLASS(GroupClient, CTAClient)

std::atomic<int> TestJob::answers{0};
int TestJob::lastKind = 0;
std::string TestJob::lastBody;

// A null transaction counts as kind 0, a null fragment as an empty body.
void TestJob::OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) {
    lastKind = trans ? trans->nKind : 0;
    lastBody.clear();
    if (fragment) lastBody.assign(reinterpret_cast<const char*>(fragment->Data()), static_cast<size_t>(fragment->nDataLen));
    answers.fetch_add(1, std::memory_order_release);
}

}  // namespace taapi_test
