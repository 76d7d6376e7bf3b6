// CMsgNotify: the per-session notifier that wakes the consumer of a session's messages on the
// main thread, with the session type, without waiting. The bridge makes one per session type.
#pragma once

#include <functional>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

class CMsgNotify : public IMsgNotify {
public:
    using Target = std::function<void(int sessionType)>;
    CMsgNotify(Target target, int sessionType) : m_target(std::move(target)), m_nSessionType(sessionType) {}
    // Safe from any thread: the target runs later on the main run loop.
    void Notify() override;
    int GetSessionType() const { return m_nSessionType; }

private:
    Target m_target;
    int m_nSessionType;
};

}  // namespace qor::mobile
