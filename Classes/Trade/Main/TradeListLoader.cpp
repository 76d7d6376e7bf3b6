/*
 * Loads one family of reference lists over the trade link and reports the outcome to a delegate. A
 * constant Config per family holds the request kinds, converters, cache functions and callback, so
 * the methods contain no family-specific code. A caller asks IsNeedQuery(), which may fill the
 * model from the day cache, and then startQuery(); each answer reaches OnReceiveData(), which
 * converts it and either sends the next step or saves and finishes. m_steps records which steps
 * delivered data, and the loaded flag lives in the session's model, not in the loader.
 */
#include "Classes/Trade/Main/TradeListLoader.h"

#include <array>

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "platform/foundation/RunLoop.h"

// One constant record per family. The function members are plain pointers, so the lambdas that
// fill them cannot capture and must take what they need from ClientInfo.
struct TradeListLoader::Config {
    struct Step {
        int16_t kind;
        bool (EGetData::*convert)(const ParseRecv*);
    };
    // Sent in array order. Only the first count entries are real; the rest are empty padding with
    // kind 0 and no converter, and must not be reached.
    std::array<Step, 4> steps;
    int32_t count;
    // Chained loaders send paged requests and move on after a refusal; the bank loaders send one
    // plain request whose refusal ends the load.
    bool chained;
    bool (*gate)(const ClientInfo&);         // nullptr: always offered
    bool* (*loaded)(ClientInfo&);            // the session's loaded flag (nullptr without a model)
    bool (*loadToday)(ClientInfo&);          // nullptr: the day cache is not consulted
    void (*save)(ClientInfo&);
    void (TradeListLoaderDelegate::*over)(bool);
};

namespace {

using Config = TradeListLoader::Config;

// These four return the flag's address so that callers can both read and set it; null means the
// session has no model to load into.
bool* jjLoaded(ClientInfo& ci) { return ci.jjinfos ? &ci.jjinfos->bqueryjjzhflag : nullptr; }
bool* lcLoaded(ClientInfo& ci) { return ci.lcinfos ? &ci.lcinfos->bqueryjjzhflag : nullptr; }
bool* yhLoaded(ClientInfo& ci) { return ci.yhxxs ? &ci.yhxxs->bqueryyhflag : nullptr; }
bool* multiLoaded(ClientInfo& ci) { return ci.multiyhxxs ? &ci.multiyhxxs->bquerymultiyhflag : nullptr; }

// Three chained steps, kinds 21, 20 and 19 in that order; the fourth slot is padding.
constexpr Config kJj{
    {{{21, &EGetData::getJjdmInfo}, {20, &EGetData::getJjZhInfo}, {19, &EGetData::getJjgsInfo}, {}}},
    3,
    true,
    [](const ClientInfo& ci) { return ci.m_bKfsjjflag; },
    jjLoaded,
    [](ClientInfo& ci) { return ci.caches && ci.jjinfos && ci.caches->loadJjxx(*ci.jjinfos); },
    [](ClientInfo& ci) {
        if (ci.caches) ci.caches->SaveJjxx(ci.jjinfos);
    },
    &TradeListLoaderDelegate::OnQueryJjInfoOver,
};
constexpr Config kLc{
    {{{72, &EGetData::getLcdmInfo},
      {71, &EGetData::getLcZhInfo},
      {70, &EGetData::getLcgsInfo},
      {207, &EGetData::getLcdqdmInfo}}},
    4,
    true,
    [](const ClientInfo& ci) { return ci.m_blcflag; },
    lcLoaded,
    [](ClientInfo& ci) { return ci.caches && ci.lcinfos && ci.caches->loadLcxx(*ci.lcinfos); },
    [](ClientInfo& ci) {
        if (ci.caches) ci.caches->SaveLcxx(ci.lcinfos);
    },
    &TradeListLoaderDelegate::OnQueryLcInfoOver,
};
// With no gate and no day cache, this family needs a query whenever its flag is unset. The list is
// still saved after a load.
constexpr Config kYh{
    {{{3, &EGetData::getYHXXInfo}, {}, {}, {}}},
    1,
    false,
    nullptr,
    yhLoaded,
    nullptr,
    [](ClientInfo& ci) {
        if (ci.caches) ci.caches->SaveYhxx(ci.yhxxs);
    },
    &TradeListLoaderDelegate::OnQueryYhInfoOver,
};
// Also a single plain request without a gate, but unlike kYh it tries the day cache before asking
// for a query.
constexpr Config kMultiYh{
    {{{116, &EGetData::getMultiYHXXInfo}, {}, {}, {}}},
    1,
    false,
    nullptr,
    multiLoaded,
    [](ClientInfo& ci) { return ci.caches && ci.multiyhxxs && ci.caches->loadMultiYhxx(*ci.multiyhxxs); },
    [](ClientInfo& ci) {
        if (ci.caches) ci.caches->SaveMultiYhxx(ci.multiyhxxs);
    },
    &TradeListLoaderDelegate::OnQueryMultiYhInfoOver,
};

}  // namespace

const TradeListLoader::Config& TradeListLoader::config() const {
    switch (m_family) {
    case Family::Jj: return kJj;
    case Family::Lc: return kLc;
    case Family::Yh: return kYh;
    // Leaves the switch so that the function ends in a return on every path; a value outside the
    // enum would also get kMultiYh.
    case Family::MultiYh: break;
    }
    return kMultiYh;
}

// Registration needs a shared_ptr to the loader, so it happens here and not in the constructor.
std::shared_ptr<TradeListLoader> TradeListLoader::make(Family family, std::weak_ptr<EGetData> hub) {
    auto loader = std::make_shared<TradeListLoader>(family);
    loader->eGetData = std::move(hub);
    if (auto h = loader->eGetData.lock(); h && h->g_TradeComm())
        loader->windindex = h->g_TradeComm()->areceiver().SetWinobjs(loader);
    return loader;
}

// Sends nothing itself, but is not a pure test: a cache hit fills the model and sets the loaded
// flag. False means either that the data is there or that it cannot be loaded now, because the
// hub, the permission or the model is missing.
bool TradeListLoader::IsNeedQuery() {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return false;
    ClientInfo& ci = *hub->clientinfos;
    const Config& c = config();
    if (c.gate && !c.gate(ci)) return false;
    bool* loaded = c.loaded(ci);
    if (!loaded) return false;  // no model to fill
    if (*loaded) return false;
    if (!c.loadToday || !c.loadToday(ci)) return true;
    *c.loaded(ci) = true;  // the load replaced the model: read the flag again
    return false;
}

bool TradeListLoader::startQuery() {
    // Clears the results of an earlier load, which would otherwise count as delivered data in this
    // one.
    for (bool& step : m_steps) step = false;
    send(0);
    return true;
}

// The step must be below the family's count. If the hub is gone nothing is sent, so no answer or
// callback follows.
void TradeListLoader::send(int32_t step) {
    auto hub = eGetData.lock();
    if (!hub) return;
    const int16_t kind = config().steps[static_cast<size_t>(step)].kind;
    const auto window = static_cast<int16_t>(windindex);
    if (config().chained)
        hub->tradeSenders().sendTradeQueryData(kind, kind, window, hub->inputSave->sessionID, hub->GetStartIndex(),
                                               10000, 10000, "");
    else
        hub->tradeSenders().sendTradeQueryData(kind, window, hub->inputSave->sessionID);
}

void TradeListLoader::save(ClientInfo& ci) const { config().save(ci); }

bool TradeListLoader::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = eGetData.lock();
    // Every path returns true, including answers that are ignored.
    if (!parser || !hub || !hub->clientinfos) return true;
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    const Config& c = config();
    int32_t step = -1;
    // Stops at count so that an answer of kind 0 cannot match a padding entry and call its null
    // converter.
    for (int32_t i = 0; i < c.count; ++i)
        if (c.steps[static_cast<size_t>(i)].kind == kind) step = i;
    if (step < 0) return true;
    ClientInfo& ci = *hub->clientinfos;
    // Evaluated before this answer is recorded, so it covers the other steps only; the last step
    // therefore adds its own result with "|| ok".
    const bool anyStep = [&] {
        for (int32_t i = 0; i < c.count; ++i)
            if (m_steps[i]) return true;
        return false;
    }();

    if (parser->IsTimeOut()) {
        popup::showAlert("错误信息:" + parser->psErrorNum + "," + parser->psErrorData);
        // A timeout ends the chain at any step. From the second step on, what has arrived is saved
        // but the flag is cleared, so the load does not count as complete. At the first step
        // nothing is saved and the flag is left alone.
        if (c.chained && step > 0) {
            if (anyStep) save(ci);
            if (bool* loaded = c.loaded(ci)) *loaded = false;
        }
        finish(false);
        return true;
    }
    const bool ok = (hub.get()->*c.steps[static_cast<size_t>(step)].convert)(parser.get());
    m_steps[step] = ok;
    // The chain goes on even when this conversion failed. For kJj, results true, false, false for
    // 21, 20 and 19 still end as delivered, because one step brought data.
    if (c.chained && step + 1 < c.count) {
        send(step + 1);
        return true;
    }
    // The last step, or the one request of a bank list. A chain in which no step delivered
    // anything reports NO and stays unloaded, so the next need fetches it again.
    const bool delivered = c.chained ? anyStep || ok : ok;
    if (delivered) {
        save(ci);
        if (bool* loaded = c.loaded(ci)) *loaded = true;
    }
    finish(delivered);
    return true;
}

void TradeListLoader::finish(bool ok) {
    // The zero-delay timer reports on a later turn of the main loop, so the delegate never runs
    // inside the handling of the answer and may start a new query. Loader and delegate are held
    // weakly: if either is gone by then, the report is dropped.
    ns::RunLoop::main().scheduledTimer(0, ns::Action("OnQueryInfoOver",
                                                     [weak = weak_from_this(), ok](const ns::Value&) {
                                                         auto self = weak.lock();
                                                         if (!self) return;
                                                         if (auto d = self->delegate.lock())
                                                             ((*d).*(self->config().over))(ok);
                                                     }),
                                       false);
}
