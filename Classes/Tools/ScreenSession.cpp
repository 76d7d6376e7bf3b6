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

}  // namespace screen
