#pragma once
// What a screen reads of the session state through the request hub, with the rule that every
// screen relies on: before the hub has a session state object (or without a hub at all) every
// member reads as zero, nil or NO. A colour of the colour set then reads as (0, 0, 0, 0), a fully
// transparent black, so a view built before the start-up is invisible rather than wrong.
//
//   view->setBackgroundColor(screen::color(m_eGetData, &tagEMBCLRCFG::GridBackColor));
//   if (screen::client(m_eGetData).m_blocking) ...
//
// Main thread, like the screens.

#include <memory>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/Color.h"

namespace screen {

// The hub's session state, or one empty state shared by every caller when there is none.
const ClientInfo& client(const EGetData* hub);
inline const ClientInfo& client(const std::weak_ptr<EGetData>& hub) { return client(hub.lock().get()); }

const tagEMBCLRCFG& colorSet(const EGetData* hub);
inline const tagEMBCLRCFG& colorSet(const std::weak_ptr<EGetData>& hub) { return colorSet(hub.lock().get()); }

// One entry of the colour set as a display colour (EGetData::GetUIColor: -1 in a component gives
// the clear colour; the opacity is taken as it is).
ui::Color color(const EGetData* hub, _COLORREF tagEMBCLRCFG::*entry);
inline ui::Color color(const std::weak_ptr<EGetData>& hub, _COLORREF tagEMBCLRCFG::*entry) {
    return color(hub.lock().get(), entry);
}

// The text colour for texts drawn on `back`: black, unless `back` is an opaque dark colour of the
// colour set (whose screens are dark), where black would not read: then white.
ui::Color textOn(const ui::Color& back);

}  // namespace screen
