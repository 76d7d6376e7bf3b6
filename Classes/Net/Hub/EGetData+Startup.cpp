// Start-up and configuration loading, the trade logouts, the traffic counters and the small
// session operations of the request hub. Main thread only.

#include <cstdlib>
#include <cstring>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Model/ModelArchive.h"
#include "platform/foundation/Format.h"
#include "platform/sys/Clock.h"

namespace {

// The refill of a saved site list from the configured sites: a random start site, the
// configuration's fastest-site flag and a copy of every site in configuration order. A missing or
// empty configured list leaves the saved list as it was.
bool refillSites(TradeSiteInfo& list, const ListRef<TradeSite>& configured, bool findBest) {
    if (!configured || configured->empty()) return false;
    if (list.tradesites && !list.tradesites->empty()) list.releaseSiteinfos();
    // The emptiness test above also keeps this remainder from dividing by zero.
    list.nlastindex = sys::crand() % static_cast<int32_t>(configured->size());
    list.bfindbest = findBest;
    // Deep copies, so later changes to the saved list do not reach the configuration's own sites.
    list.tradesites = model::deepCopyList(configured);
    return true;
}

// The configuration's version number: fversion * 10 + assversion, both read as integers.
int32_t configVersion(const JyConfig& config) {
    // Versions 3 and 14 give 3 * 10 + 14 = 44. InitHqInfo only tests the number for equality with
    // the saved one.
    return model::intValue(model::describe(config.fversion)) * 10 + model::intValue(model::describe(config.assversion));
}

}  // namespace

void EGetData::setClientInfo(std::shared_ptr<ClientInfo> info) {
    // The quote workers read the object under the state lock when they choose a site.
    std::lock_guard lock(m_stateLock);
    clientinfos = std::move(info);
}

// The first broker entry is the one in use. Null is a normal answer, for a hub without state or
// without brokers, and callers have to test for it.
std::shared_ptr<JyConfig> EGetData::brokerConfig() const {
    if (!clientinfos || !clientinfos->qsconfigs || clientinfos->qsconfigs->jyconfigs.empty()) return nullptr;
    return clientinfos->qsconfigs->jyconfigs.front();
}

// Builds the quote half of the client state, once per state object. Most blocks follow one
// pattern: load the saved copy, and only if that fails take the configuration or the shipped file
// and save the result for the next start. InitClientInfo adds the trade half later.
void EGetData::InitHqInfo() {
    if (clientinfos) return;
    auto info = std::make_shared<ClientInfo>();
    // Tells InitClientInfo that the trade half is still to be loaded.
    info->m_bonlyinithqinfo = true;
    info->qsconfigs = std::make_shared<QsConfig>();
    // Has to come before brokerConfig, which reads the member and not the local pointer.
    setClientInfo(info);
    auto config = brokerConfig();
    if (config) {
        info->caches->initloginInfo(model::describe(config->qsjc));
        info->m_nQsbs = config->qsid;
    } else {
        auto cache = std::make_shared<localCache>();
        cache->initloginInfo("QOR");
        info->caches = cache;
    }
    // The resource copies further down go to a path built from this folder, so it is noted before
    // them.
    noteBrokerFolder();
    auto& cache = *info->caches;
    m_strphone = cache.GetPhonesms();

    // A new broker configuration (or the first start) puts the shipped copies of the patchable
    // files in place and forgets the bank list, whose form may have changed with it.
    auto saved = std::make_shared<VersionParam>();
    const bool haveSaved = cache.loadVersionParam(*saved);
    // Any difference counts, so going back to a lower configuration number refreshes the files
    // too.
    if (config && (!haveSaved || saved->versionID != configVersion(*config))) {
        auto version = std::make_shared<VersionParam>();
        if (config->versionParams) version->copyFields(*config->versionParams);
        // Set after the copy, so the saved number is the computed one whatever the copied fields
        // held; the next start compares against it.
        version->versionID = configVersion(*config);
        info->versionParams = version;
        cache.SaveVersionParam(version);
        RePlaceResourcesToPatch("rIvodu", "xml");
        RePlaceResourcesToPatch("scinfo2", "ini");
        RePlaceResourcesToPatch("code2name", "ini");
        RePlaceResourcesToPatch("timecfg", "ini");
        cache.DeleteYhxx();
    } else if (haveSaved) {
        info->versionParams = saved;
    }

    // The chain runs left to right: refill only when nothing was saved, and save only when the
    // refill brought sites.
    if (!cache.loadLocalHqSite(*info->localhqsites) && config &&
        refillSites(*info->localhqsites, config->hqsite, config->bfindbesthqSite))
        cache.SaveLocalHqSite(info->localhqsites);

    info->hqParams = cache.loadHqParamInfo();
    if (!info->hqParams && config && config->hqParams) {
        info->hqParams = config->hqParams->deepcopy();
        cache.SaveHqParamInfo(info->hqParams);
    }
    // The quote parameters have the last word on the fastest-site flag, so this must follow both
    // the site list and the parameters.
    if (info->hqParams) info->localhqsites->bfindbest = info->hqParams->bautocheckfast;

    info->dataLltjs = cache.loadDataLltjInfo();
    // Later code can then count on an object being there even before any traffic was saved.
    if (!info->dataLltjs) info->dataLltjs = std::make_shared<DataLitj>();

    if (!cache.loadZxLinkInfo(*info->zxLinks) && config && config->zxLinks) {
        const auto& links = *config->zxLinks;
        if (links.mainlink) info->zxLinks->mainlink = links.mainlink->deepcopy();
        if (links.linkItems && !links.linkItems->empty()) info->zxLinks->linkItems = model::deepCopyList(links.linkItems);
        cache.SaveZxLinkInfo(info->zxLinks);
    }

    if (!cache.loadTimecfg(*info->timecfginfos)) {
        info->timecfginfos->loadTimeCfgFromFile();
        cache.SaveTimecfg(info->timecfginfos);
    }

    // The file is read only when no saved copy loads, and is saved only when reading it succeeds.
    if (!cache.loadScxx(*info->scxxs) && loadScxxFromFile()) cache.SaveScxx(info->scxxs);
    if (!cache.loadZbxx(*info->zbxxs) && loadZbxxFromFile()) cache.SaveZbxx(info->zbxxs);
}

// Completes the client state with the trade half. A state left by InitHqInfo is finished, a
// missing one is built here, and a finished one is left alone, so repeated calls do no harm.
void EGetData::InitClientInfo() {
    std::shared_ptr<JyConfig> config;
    // Remembered now, because clientinfos is set further down and the last step still has to know
    // which path was taken.
    const bool fresh = !clientinfos;
    if (!fresh) {
        if (!clientinfos->m_bonlyinithqinfo) return;
        clientinfos->m_bonlyinithqinfo = false;
        config = brokerConfig();
    } else {
        auto info = std::make_shared<ClientInfo>();
        info->qsconfigs = std::make_shared<QsConfig>();
        setClientInfo(info);
        config = brokerConfig();
        if (config) {
            auto cache = std::make_shared<localCache>();
            cache->initloginInfo(model::describe(config->qsjc));
            info->caches = cache;
            info->m_nQsbs = config->qsid;
        } else {
            auto cache = std::make_shared<localCache>();
            cache->initloginInfo("QOR");
            info->caches = cache;
        }
        noteBrokerFolder();
        m_strphone = info->caches->GetPhonesms();
    }
    auto& info = *clientinfos;
    auto& cache = *info.caches;

    info.logininfos = cache.loadLoginInfo();
    cache.loadMultiloginInfo(*info.multilogininfos);
    if (info.logininfos) {
        // A reference to the member, so the list made below lands in multilogininfos itself.
        auto& saved = info.multilogininfos->zhinfos;
        if (!saved || saved->empty()) {
            saved = makeList<LoginInfo>(1);
            // An account list without entries starts with a copy of the single saved login; being
            // a copy, it can change without touching logininfos.
            saved->push_back(info.logininfos->deepcopy());
            cache.SaveMultiloginInfo(info.multilogininfos);
        }
    } else {
        // An empty login stands in, so logininfos is not null after this call.
        info.logininfos = std::make_shared<LoginInfo>();
    }

    if (config && config->network && m_tradeComm) m_tradeComm->njobtimeout = config->network->njobtimeout;

    // The security classes: today's saved copy, else the broker's (patched or seeded) class file.
    if (!cache.loadScInfo(*info.scinfos) && info.scinfos->loadScInfos(model::describe(cache.m_qsjc)))
        cache.SaveScInfo(info.scinfos);

    if (!cache.loadLocalJySite(*info.localjysites) && config &&
        refillSites(*info.localjysites, config->tradesite, config->bfindbestSite))
        cache.SaveLocalJySite(info.localjysites);

    // A state object built here (without InitHqInfo) takes its quote sites the same way; the quote
    // parameters stay unloaded on this path.
    if (fresh && !cache.loadLocalHqSite(*info.localhqsites) && config &&
        refillSites(*info.localhqsites, config->hqsite, config->bfindbesthqSite))
        cache.SaveLocalHqSite(info.localhqsites);
}

// Acts on a pending host update by replacing both saved site lists, even when they already hold
// sites. A list whose configured counterpart is empty stays as it was and is not saved again.
void EGetData::checkVersionPara() {
    if (!clientinfos || !clientinfos->versionParams || clientinfos->versionParams->hostUpdate != 1) return;
    auto config = brokerConfig();
    auto& cache = *clientinfos->caches;
    if (config) {
        if (refillSites(*clientinfos->localjysites, config->tradesite, config->bfindbestSite))
            cache.SaveLocalJySite(clientinfos->localjysites);
        if (refillSites(*clientinfos->localhqsites, config->hqsite, config->bfindbesthqSite))
            cache.SaveLocalHqSite(clientinfos->localhqsites);
        ns::log("NOTICE the broker configuration replaced the saved trade and quote site lists");
    }
    // Cleared and saved even without a broker configuration, so one request is handled once and
    // does not return at the next start.
    clientinfos->versionParams->hostUpdate = 0;
    cache.SaveVersionParam(clientinfos->versionParams);
}

namespace {

// Resets the hub to its start-up state. The order matters: the account is removed while logininfos
// still exists, the state is then set to null because InitHqInfo does nothing while one is
// present, and InitClientInfo finishes what InitHqInfo began.
void logout(EGetData& hub, bool dropAccount) {
    hub.logoutTradeLink();
    if (dropAccount && hub.clientinfos && hub.clientinfos->logininfos)
        hub.multizhlogin->DelLoginZh(hub.clientinfos->logininfos);
    hub.setClientInfo(nullptr);
    hub.InitHqInfo();
    hub.InitClientInfo();
    hub.lxfsArray.clear();
    hub.m_bloadxygdflag = false;
}

}  // namespace

// Also removes the current account from the saved accounts; logoutTrade2 keeps it.
void EGetData::logoutTrade() { logout(*this, true); }

void EGetData::logoutTrade2() { logout(*this, false); }

void EGetData::readDataLLTJ() {
    if (!clientinfos || !clientinfos->dataLltjs) return;
    const auto& saved = *clientinfos->dataLltjs;
    // The order is sent before received, Wi-Fi before 3G.
    setTraffic(saved.Wifisndlen, saved.Wifircvlen, saved.g3sndlen, saved.g3rcvlen);
}

// Copies the running counters into the saved object, creating it if needed; without a cache they
// stay in memory only.
void EGetData::saveDataLLTJ() {
    if (!clientinfos) return;
    if (!clientinfos->dataLltjs) clientinfos->dataLltjs = std::make_shared<DataLitj>();
    auto& saved = *clientinfos->dataLltjs;
    saved.Wifircvlen = dataRec();
    saved.Wifisndlen = dataSend();
    saved.g3rcvlen = dataRec_3G();
    saved.g3sndlen = dataSend_3G();
    if (clientinfos->caches) clientinfos->caches->SaveDataLltjInfo(clientinfos->dataLltjs);
}

std::string EGetData::GetBzDesc(const std::string& currency) {
    if (currency == "人民币") return "元";
    if (currency == "美元") return "美元";
    if (currency == "港币") return "港元";
    // A currency not listed here serves as its own unit text.
    return currency;
}

// Weak means missing, shorter than six bytes, or starting with three equal, falling or rising
// characters. "111908", "321908" and "123908" are weak, "112908" is not; only the first three
// characters are compared.
bool EGetData::IsWeakPassword(const char* text) {
    if (text == nullptr || std::strlen(text) < 6) return true;
    const auto a = static_cast<int8_t>(text[0]), b = static_cast<int8_t>(text[1]), c = static_cast<int8_t>(text[2]);
    if (a == b && b == c) return true;
    if (b == a - 1 && c == b - 1) return true;
    return b == a + 1 && c == b + 1;
}

ui::Color EGetData::GetUIColor(const _COLORREF& color) {
    // A single component of -1 is enough to mean no colour.
    if (color.red == -1 || color.green == -1 || color.blue == -1) return ui::Color::clear();
    // Red, green and blue are scaled from 0-255 to 0-1, so 51 becomes 0.2; alpha is passed on
    // unscaled.
    return {color.red / 255.0, color.green / 255.0, color.blue / 255.0, static_cast<double>(color.alpha)};
}

// Takes the input defaults from the first entry of gddms; when there is none, inputSave keeps its
// earlier values.
void EGetData::setInputSaveInfo() {
    if (!clientinfos || !clientinfos->gdinfos || !clientinfos->gdinfos->gddms || clientinfos->gdinfos->gddms->empty())
        return;
    const auto& first = clientinfos->gdinfos->gddms->front();
    if (!first) return;
    inputSave->accoutType = static_cast<int16_t>(first->wttype);
    inputSave->gddm = first->gddm;
}
