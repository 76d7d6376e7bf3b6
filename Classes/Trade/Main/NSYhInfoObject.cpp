/*
 * Loads the bank list and keeps it in the shared ClientInfo. make() registers a loader with the
 * trade connection's receiver, startQuery() sends request 3 under the number that registration
 * gave, and OnReceiveData() parses the answer into the hub. The delegate hears the result through
 * a zero-delay timer, and bqueryyhflag on the stored list marks it as loaded.
 */
#include "Classes/Trade/Main/NSYhInfoObject.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/EGetData.h"
#include "Classes/Net/ParseRecv.h"
#include "Classes/Net/RIvoduComm.h"
#include "Classes/Net/TradeSenders.h"
#include "Classes/Shell/Popups/PopupKit.h"
#include "platform/foundation/RunLoop.h"

std::shared_ptr<NSYhInfoObject> NSYhInfoObject::make(std::weak_ptr<EGetData> hub) {
    auto loader = std::make_shared<NSYhInfoObject>();
    loader->eGetData = std::move(hub);
    // Without a hub or a trade connection nothing is registered and windindex keeps its initial
    // value, yet the loader is still returned.
    if (auto h = loader->eGetData.lock(); h && h->g_TradeComm())
        loader->windindex = h->g_TradeComm()->areceiver().SetWinobjs(loader);
    return loader;
}

bool NSYhInfoObject::IsNeedQueryYhInfo() const {
    auto hub = eGetData.lock();
    const ClientInfo* ci = hub ? hub->clientinfos.get() : nullptr;
    // A missing hub, client info or bank list counts as not loaded, so the answer is true.
    return !(ci && ci->yhxxs && ci->yhxxs->bqueryyhflag);
}

bool NSYhInfoObject::startQuery() {
    if (auto hub = eGetData.lock())
        hub->tradeSenders().sendTradeQueryData(3, static_cast<int16_t>(windindex), hub->inputSave->sessionID);
    return true;
}

bool NSYhInfoObject::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = eGetData.lock();
    if (!parser || !hub) return true;
    // Runs before the kind test, so an answer of another kind still updates the session number; a
    // timed-out one does not.
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    if (kind != 3) return true;
    if (parser->IsTimeOut()) {
        popup::showAlert("错误信息:" + parser->psErrorNum + "," + parser->psErrorData);
        finish(false);
        return true;
    }
    const bool ok = hub->getYHXXInfo(parser.get());
    ClientInfo* ci = hub->clientinfos.get();
    // The cache and the flag are touched after a successful parse; a failed one leaves the flag as
    // it was.
    if (ok && ci && ci->yhxxs) {
        if (ci->caches) ci->caches->SaveYhxx(ci->yhxxs);
        ci->yhxxs->bqueryyhflag = true;
    }
    finish(ok);
    return true;
}

void NSYhInfoObject::finish(bool ok) {
    // The delegate is called from the run loop, once OnReceiveData() has returned, so it may start
    // new work freely. The weak pointer drops the call if the loader is gone by then.
    ns::RunLoop::main().scheduledTimer(0, ns::Action("OnQueryYhInfoOver",
                                                     [weak = weak_from_this(), ok](const ns::Value&) {
                                                         auto self = weak.lock();
                                                         if (!self) return;
                                                         if (auto d = self->yhinfoDelegate.lock()) d->OnQueryYhInfoOver(ok);
                                                     }),
                                       false);
}
