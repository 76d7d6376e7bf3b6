/*
 * Keeps one static stack of context pointers whose last entry is current, so a pushed context must
 * live until its pop.
 */
#include "platform/uikit/Graphics.h"

#include <vector>

namespace ui {

namespace {
std::vector<cg::Context*>& stack() {
    static std::vector<cg::Context*> s;
    return s;
}
}  // namespace

cg::Context* currentContext() { return stack().empty() ? nullptr : stack().back(); }
void pushContext(cg::Context& ctx) { stack().push_back(&ctx); }
void popContext() {
    if (!stack().empty()) stack().pop_back();
}

}  // namespace ui
