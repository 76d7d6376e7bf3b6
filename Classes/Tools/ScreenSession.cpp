/*
 * Reads session state and its colours through a hub pointer that may be null; the fallbacks are
 * static, so references to them outlive the call.
 */
#include "Classes/Tools/ScreenSession.h"

namespace screen {

const ClientInfo& client(const EGetData* hub) {
    static const ClientInfo empty;
    return hub && hub->clientinfos ? *hub->clientinfos : empty;
}

const tagEMBCLRCFG& colorSet(const EGetData* hub) {
    static const tagEMBCLRCFG zero{};
    return hub && hub->clientinfos ? hub->clientinfos->colorcfg : zero;
}

ui::Color color(const EGetData* hub, _COLORREF tagEMBCLRCFG::*entry) {
    return EGetData::GetUIColor(colorSet(hub).*entry);
}

ui::Color textOn(const ui::Color& back) {
    // Pure green gives 0.587 and gets black text; pure blue gives 0.114 and gets white.
    const double luminance = 0.299 * back.r() + 0.587 * back.g() + 0.114 * back.b();
    return back.alpha() > 0.5 && luminance < 0.5 ? ui::Color::white() : ui::Color::black();
}

}  // namespace screen
