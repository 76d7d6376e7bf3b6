#include "tests/taapi/TestFamily.h"

namespace taapi_test {

RT_IMPLEMENT_CLASS(TestClient, CTAClient)
RT_IMPLEMENT_CLASS(TestJob, CTAJob)

}  // namespace taapi_test
