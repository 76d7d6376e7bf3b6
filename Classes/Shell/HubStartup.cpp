/*
 * Gives startup code one set of functions for preparing and querying the hub. Each templated
 * helper tests at compile time whether the class has the operation, calls it if so, and otherwise
 * uses a fallback: building the client information from the first configuration, copying traffic
 * counters, or returning an empty or false result. The traffic fallbacks work on hub.clientinfos,
 * so InitHqInfo or InitClientInfo has to run before them.
 */
#include "Classes/Shell/HubStartup.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/EComm.h"
#include "Classes/Net/EGetData.h"
#include "Classes/Net/RIvoduComm.h"

namespace hubstartup {

namespace {

// Types are template parameters so that each `requires` test is made against the class as it is
// compiled, and binds to its operation as soon as it has one.
template <class Comm = RIvoduComm>
std::shared_ptr<Comm> newTradeComm() {
    // The hub connects itself to a trade connection it is given.
    if constexpr (requires { Comm::make(); })
        return Comm::make();
    else
        return nullptr;
}

template <class Hub>
std::shared_ptr<Hub> makeHubOf() {
    return Hub::initWithComm(std::make_shared<EComm>(), newTradeComm());
}

// The sites are deep-copied, so changes to this list leave the configuration alone. A missing list
// becomes an empty one, which spares users of tradesites a null check.
std::shared_ptr<TradeSiteInfo> sitesFrom(const ListRef<TradeSite>& configured, bool findBest) {
    auto info = std::make_shared<TradeSiteInfo>();
    info->tradesites = model::deepCopyList(configured);
    if (!info->tradesites) info->tradesites = makeList<TradeSite>();
    info->bfindbest = findBest;
    info->nlastindex = 0;
    return info;
}

template <class Hub>
void initHqInfo(Hub& hub) {
    if constexpr (requires { hub.InitHqInfo(); }) {
        hub.InitHqInfo();
    } else {
        auto ci = std::make_shared<ClientInfo>();
        ci->qsconfigs = std::make_shared<QsConfig>();
        ci->hqParams = std::make_shared<HqParamInfo>();
        // Without a configuration, the default hqParams set above stay and the site lists are not
        // filled. The first entry must carry its hqParams, jyParams and versionParams, since all
        // three are dereferenced.
        if (!ci->qsconfigs->jyconfigs.empty()) {
            const JyConfig& cfg = *ci->qsconfigs->jyconfigs.front();
            ci->hqParams = cfg.hqParams->deepcopy();
            ci->jyParams = cfg.jyParams->deepcopy();
            ci->versionParams = cfg.versionParams->deepcopy();
            ci->localhqsites = sitesFrom(cfg.hqsite, cfg.bfindbesthqSite);
            ci->localjysites = sitesFrom(cfg.tradesite, cfg.bfindbestSite);
            if (cfg.qsjc) ci->caches->initloginInfo(*cfg.qsjc);
        }
        hub.clientinfos = ci;
    }
}

// The fallback keeps client information that already exists, whereas initHqInfo replaces it
// whenever it is called.
template <class Hub>
void initClientInfo(Hub& hub) {
    if constexpr (requires { hub.InitClientInfo(); })
        hub.InitClientInfo();
    else if (!hub.clientinfos)
        initHqInfo(hub);
}

template <class Hub>
void checkVersionParaOf(Hub& hub) {
    if constexpr (requires { hub.checkVersionPara(); }) hub.checkVersionPara();
}

template <class Hub>
void readTraffic(Hub& hub) {
    if constexpr (requires { hub.readDataLLTJ(); }) {
        hub.readDataLLTJ();
    } else if (hub.clientinfos && hub.clientinfos->dataLltjs) {
        const DataLitj& d = *hub.clientinfos->dataLltjs;
        hub.setTraffic(d.Wifisndlen, d.Wifircvlen, d.g3sndlen, d.g3rcvlen);
    }
}

template <class Hub>
void saveTraffic(Hub& hub) {
    if constexpr (requires { hub.saveDataLLTJ(); }) {
        hub.saveDataLLTJ();
    } else if (hub.clientinfos && hub.clientinfos->caches) {
        auto d = hub.clientinfos->dataLltjs ? hub.clientinfos->dataLltjs : std::make_shared<DataLitj>();
        // The fields are overwritten with the hub's counters, not added to, so earlier totals
        // carry on only if readTraffic handed them to the hub first. Keep the four in step with
        // its argument order.
        d->Wifisndlen = hub.dataSend();
        d->Wifircvlen = hub.dataRec();
        d->g3sndlen = hub.dataSend_3G();
        d->g3rcvlen = hub.dataRec_3G();
        hub.clientinfos->dataLltjs = d;
        hub.clientinfos->caches->SaveDataLltjInfo(d);
    }
}

template <class Hub>
std::vector<uint8_t> softVerReq(Hub& hub) {
    // The calls inside requires are only type-checked, never run. The body is then taken once into
    // a local, because begin and end of two separate returned values would not form one range.
    if constexpr (requires { std::vector<uint8_t>(hub.getSoftVerReq().begin(), hub.getSoftVerReq().end()); }) {
        auto body = hub.getSoftVerReq();
        return std::vector<uint8_t>(body.begin(), body.end());
    } else {
        return {};
    }
}

template <class Hub>
std::vector<uint8_t> patchReq(Hub& hub, int32_t offset, int16_t size) {
    if constexpr (requires {
                      std::vector<uint8_t>(hub.getPatchReq(offset, size).begin(), hub.getPatchReq(offset, size).end());
                  }) {
        auto body = hub.getPatchReq(offset, size);
        return std::vector<uint8_t>(body.begin(), body.end());
    } else {
        return {};
    }
}

template <class Hub>
bool unpackPatch(Hub& hub) {
    // False can mean either that the unpacking failed or that the class has no such operation.
    if constexpr (requires { static_cast<bool>(hub.umpressZipPack()); })
        return static_cast<bool>(hub.umpressZipPack());
    else
        return false;
}

}  // namespace

// These wrappers fix the type to EGetData. The tests stay in the templates because outside one a
// missing member would be a compile error instead of a false result.
std::shared_ptr<EGetData> makeHub() { return makeHubOf<EGetData>(); }
void InitHqInfo(EGetData& hub) { initHqInfo(hub); }
void InitClientInfo(EGetData& hub) { initClientInfo(hub); }
void checkVersionPara(EGetData& hub) { checkVersionParaOf(hub); }
void readDataLLTJ(EGetData& hub) { readTraffic(hub); }
void saveDataLLTJ(EGetData& hub) { saveTraffic(hub); }
std::vector<uint8_t> getSoftVerReq(EGetData& hub) { return softVerReq(hub); }
std::vector<uint8_t> getPatchReq(EGetData& hub, int32_t offset, int16_t size) { return patchReq(hub, offset, size); }
bool umpressZipPack(EGetData& hub) { return unpackPatch(hub); }
void setM_strinterip(EGetData& hub, const std::string& address) { hub.m_strinterip = address; }

}  // namespace hubstartup
