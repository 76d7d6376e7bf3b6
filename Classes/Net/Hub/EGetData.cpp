#include "Classes/Net/Hub/EGetData.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteBytes.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/Clock.h"
#include "platform/sys/TextConversion.h"

namespace {
constexpr int64_t kNoticeWindowSeconds = 6;
// Names remembered per thread by trim(): a few times the securities of any market.
constexpr size_t kDecodedNames = 16384;
}

std::shared_ptr<EGetData> EGetData::initWithComm(std::shared_ptr<EComm> comm, std::shared_ptr<RIvoduComm> tradeComm) {
    std::shared_ptr<EGetData> hub(new EGetData(std::move(comm), std::move(tradeComm)));
    if (hub->m_comm) hub->m_comm->setMygetDataDelegate(std::static_pointer_cast<getdataDelegate>(hub));
    hub->attachTradeLink();
    return hub;
}

EGetData::EGetData(std::shared_ptr<EComm> comm, std::shared_ptr<RIvoduComm> tradeComm)
    : m_comm(std::move(comm)),
      m_tradeComm(std::move(tradeComm)),
      m_operationQueue(std::make_unique<ns::OperationQueue>(kMaxConcurrentOperations)) {}

EGetData::~EGetData() {
    // Operations hold the hub, so none is left when it goes; the queue's threads end with it.
    m_operationQueue.reset();
}

void EGetData::addOperation(std::shared_ptr<GetDataOperation> op) {
    if (!op) return;
    if (m_operationSink) {
        m_operationSink(std::move(op));
        return;
    }
    m_operationQueue->addOperation(std::move(op));
}

namespace {
// The saved site list's site to use; `resetBadIndex` picks the first site for an index outside
// the list (quote sites) instead of none (trade sites).
std::shared_ptr<TradeSite> chooseSite(const std::shared_ptr<TradeSiteInfo>& info, bool force, bool resetBadIndex) {
    if (!info || !info->tradesites || info->tradesites->empty()) return nullptr;
    auto& sites = *info->tradesites;
    if (sites.size() == 1) {
        info->nlastindex = 0;
        return sites[0];
    }
    if (info->bfindbest && !force) return nullptr;
    if (info->nlastindex >= 0 && static_cast<size_t>(info->nlastindex) < sites.size()) return sites[info->nlastindex];
    if (!resetBadIndex) return nullptr;
    info->nlastindex = 0;
    return sites[0];
}
}  // namespace

std::shared_ptr<TradeSite> EGetData::GetHqLoginSite(bool force) {
    // Called from the quote connection on a worker; the site list belongs to the main thread's
    // state object, so the choice is made under the state lock.
    std::lock_guard lock(m_stateLock);
    return clientinfos ? chooseSite(clientinfos->localhqsites, force, true) : nullptr;
}

std::shared_ptr<TradeSite> EGetData::GetJyLoginSite(bool force) {
    std::lock_guard lock(m_stateLock);
    return clientinfos ? chooseSite(clientinfos->localjysites, force, false) : nullptr;
}

void EGetData::getCheckVersion() {
    // Called by the quote connection on a worker after each new connection; the chain runs on the
    // main thread.
    ++checkVersionCount;
    std::weak_ptr<EGetData> weak = std::static_pointer_cast<EGetData>(shared_from_this());
    ns::RunLoop::main().post([weak] {
        if (auto hub = weak.lock()) hub->startCheckVersion();
    });
}

void EGetData::dealHqTimeout() {
    if (m_showAlertFlag) {
        dealConnError();
        return;
    }
    const auto now = static_cast<int64_t>(sys::clock().wallSeconds());
    if (now - m_nlastalerttime >= kNoticeWindowSeconds) {
        m_showAlertFlag = false;
        m_clickAlertFlag = true;
        m_nlastalerttime = now;
    }
}

void EGetData::dealConnError() {
    if (!m_showAlertFlag) {
        dealHqTimeout();
        return;
    }
    // A notice is showing: after three failures move to the next quote site (on the mobile network
    // skipping site 1 when there are more than two sites).
    if (++m_hostTransferCount < 3 || !clientinfos) return;
    auto info = clientinfos->localhqsites;
    if (info && info->tradesites && !info->tradesites->empty()) {
        const auto count = static_cast<int32_t>(info->tradesites->size());
        int32_t next = info->nlastindex + 1;
        if (next >= count) next = 0;
        if (m_netStat == 2 && next == 1) next = count > 2 ? 2 : 0;
        info->nlastindex = next;
        if (clientinfos->caches) clientinfos->caches->SaveLocalHqSite(info);
    }
    m_hostTransferCount = 0;
}

void EGetData::refreshAllData() {
    if (auto d = refreshdelegate.lock()) d->doAllRefresh();
}

void EGetData::alertViewClickedButtonAtIndex(int) {
    m_nlastalerttime = static_cast<int64_t>(sys::clock().wallSeconds());
    m_clickAlertFlag = true;
}

void EGetData::changeHQHost() {
    changeHqHostFlag = true;
    if (m_comm) m_comm->setErrorFlag(true);
}

std::string EGetData::trim(std::string_view bytes) {
    size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return std::string(bytes);  // ASCII reads the same in GB18030
    // Every record name passes here, and lists bring the same names again at every refresh: keep
    // one converter and the names it decoded per thread.
    thread_local sys::Iconv gb18030("GB18030", "UTF-8");
    thread_local std::unordered_map<std::string, std::string> decoded;
    if (auto it = decoded.find(std::string(bytes)); it != decoded.end()) return it->second;
    std::string text = gb18030.convert(bytes).value_or("");
    if (decoded.size() >= kDecodedNames) decoded.clear();
    decoded.emplace(bytes, text);
    return text;
}

std::string EGetData::trim(const Text& text) { return text ? trim(std::string_view(*text)) : std::string(); }

void EGetData::getTest() {
    if (!m_comm) return;
    quote::QuoteWriter w;
    w.i16(4601);
    m_comm->sendIt(w.bytes(), static_cast<uint16_t>(w.bytes().size()));
}

void EGetData::countTraffic(size_t sent, size_t received) {
    const int32_t kind = m_netStat;
    if (kind == 1) {
        m_dataSend.fetch_add(static_cast<float>(sent));
        m_dataRec.fetch_add(static_cast<float>(received));
    } else if (kind == 2) {
        m_dataSend3G.fetch_add(static_cast<float>(sent));
        m_dataRec3G.fetch_add(static_cast<float>(received));
    }
}

void EGetData::noteExchange(int status) {
    std::weak_ptr<EGetData> weak = std::static_pointer_cast<EGetData>(shared_from_this());
    ns::RunLoop::main().post([weak, status] {
        if (auto hub = weak.lock()) hub->applyExchange(status);
    });
}

void EGetData::applyExchange(int status) {
    if (status < 1) {
        m_theRefreshFLag = false;
        return;
    }
    m_theRefreshFLag = true;
    m_hostTransferCount = 0;
    if (m_showAlertFlag && m_clickAlertFlag) {
        m_showAlertFlag = false;
        refreshAllData();
    }
}

float EGetData::dataSend() const { return m_dataSend; }
float EGetData::dataRec() const { return m_dataRec; }
float EGetData::dataSend_3G() const { return m_dataSend3G; }
float EGetData::dataRec_3G() const { return m_dataRec3G; }
void EGetData::setTraffic(float send, float rec, float send3G, float rec3G) {
    m_dataSend = send;
    m_dataRec = rec;
    m_dataSend3G = send3G;
    m_dataRec3G = rec3G;
}

SinHqInfo EGetData::currHpAnsSnapshot() const {
    std::lock_guard lock(m_stateLock);
    SinHqInfo copy;
    copy.dataCopy(m_currHpAns);
    return copy;
}

void EGetData::setCurrHpAns(const SinHqInfo& hq) {
    SinHqInfo copy;
    copy.dataCopy(hq);
    std::lock_guard lock(m_stateLock);
    m_currHpAns = std::move(copy);
}

std::span<const uint8_t> EGetData::answerBytes(const HqResultData& data) {
    if (!data.resultData) return {};
    return {data.resultData->data(), data.resultData->size()};
}
