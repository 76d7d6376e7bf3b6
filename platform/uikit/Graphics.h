// UIGraphicsGetCurrentContext and friends: a stack of borrowed contexts. The display pass pushes
// each view's recording context around its drawRect; outside a pass the current context is null.
#pragma once

#include "platform/graphics/Context.h"

namespace ui {

cg::Context* currentContext();
void pushContext(cg::Context& ctx);   // UIGraphicsPushContext
void popContext();                    // UIGraphicsPopContext; no effect on an empty stack

class ScopedContext {
public:
    explicit ScopedContext(cg::Context& ctx) { pushContext(ctx); }
    ~ScopedContext() { popContext(); }
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;
};

}  // namespace ui
