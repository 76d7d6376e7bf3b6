/*
 * Posts a copy of the target and session type to the main run loop for a later call.
 */
#include "SessionManager/Core/CMsgNotify.h"

#include "platform/foundation/RunLoop.h"

namespace qor::mobile {

void CMsgNotify::Notify() {
    if (!m_target) return;
    Target target = m_target;
    const int type = m_nSessionType;
    ns::RunLoop::main().post([target, type] { target(type); });
}

}  // namespace qor::mobile
