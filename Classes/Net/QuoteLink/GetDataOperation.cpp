/*
 * Sends a prepared request body through the hub's quote connection and posts the decoded answer to
 * the main loop as a dictionary. The factories fill the operation, then main makes the exchange
 * and picks the decoder by request id, while id 7 goes to a separate path that can split a long
 * list over several exchanges. A status of 1 or more marks an answer worth decoding. Some decoders
 * run under the hub's decode lock, which is released before anything is delivered. Anything set on
 * an operation has to be set before it is queued, because main reads the fields without locking.
 */
#include "Classes/Net/QuoteLink/GetDataOperation.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "Classes/Net/QuoteLink/F10Text.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sys/Clock.h"

std::shared_ptr<GetDataOperation> GetDataOperation::initWithData(std::shared_ptr<EGetData> hub, int16_t reqID,
                                                                 std::vector<uint8_t> reqData, ns::Action action) {
    // The constructor is private, so std::make_shared could not reach it; a static member can call
    // new directly.
    std::shared_ptr<GetDataOperation> op(new GetDataOperation());
    op->m_eGetData = std::move(hub);
    op->m_myID = reqID;
    op->m_thenewData = std::move(reqData);
    op->m_action = std::move(action);
    return op;
}

std::shared_ptr<GetDataOperation> GetDataOperation::initWithDataEx(std::shared_ptr<EGetData> hub, int16_t reqID,
                                                                   int32_t reqFlags, std::string reqString,
                                                                   int32_t reqNum, std::vector<uint8_t> reqData,
                                                                   ns::Action action) {
    auto op = initWithData(std::move(hub), reqID, std::move(reqData), std::move(action));
    op->m_newFlags = reqFlags;
    op->m_thenewString = std::move(reqString);
    op->m_newNum = reqNum;
    return op;
}

std::shared_ptr<GetDataOperation> GetDataOperation::initWithTransferData(std::shared_ptr<EGetData> hub, int16_t reqID,
                                                                         int16_t reqNo, uint8_t serverTarget,
                                                                         int16_t portNo, std::vector<uint8_t> reqData,
                                                                         ns::Action action) {
    auto op = initWithData(std::move(hub), reqID, std::move(reqData), std::move(action));
    op->m_nReqNo = reqNo;
    op->m_btTarget = serverTarget;
    op->m_nPortNo = portNo;
    return op;
}

// Here reqString is binary: it lands in m_theData, which runWatchList cuts into 7-byte entries
// once reqNum exceeds 80. Up to that number reqData is sent as it stands.
std::shared_ptr<GetDataOperation> GetDataOperation::initWithTransferDataEx(
    std::shared_ptr<EGetData> hub, int16_t reqID, int16_t reqNo, uint8_t serverTarget, int16_t portNo,
    int32_t reqFlags, std::vector<uint8_t> reqString, int32_t reqNum, std::vector<uint8_t> reqData,
    ns::Action action) {
    auto op = initWithTransferData(std::move(hub), reqID, reqNo, serverTarget, portNo, std::move(reqData),
                                   std::move(action));
    op->m_newFlags = reqFlags;
    op->m_theData = std::move(reqString);
    op->m_newNum = reqNum;
    return op;
}

// Needed only for ids 0, 1, 10 and 19, whose results carry the echo. Without this call the echoed
// market is "0".
void GetDataOperation::SetGpInfo(const std::string& code, int16_t setcode) {
    m_gpcode = code;
    m_setcode = setcode;
}

// The status starts at -2 and keeps that value when the hub has no connection, so callers see an
// ordinary failure. Traffic and status are noted on the hub either way, and a null answer counts
// as zero bytes received. The body length is passed on in 16 bits, so a body must stay below 65536
// bytes.
HqResultData GetDataOperation::exchange(std::span<const uint8_t> body) {
    HqResultData result;
    result.resultStat = -2;
    if (auto& comm = m_eGetData->g_pEComm())
        result = comm->sendIt(body, m_nReqNo, m_nPortNo, static_cast<uint16_t>(body.size()), m_btTarget);
    m_eGetData->countTraffic(body.size(), result.resultData ? result.resultData->size() : 0);
    m_eGetData->noteExchange(result.resultStat);
    return result;
}

void GetDataOperation::deliver(ns::Value result) {
    ns::RunLoop::main().post(m_action, std::move(result));
}

// The status is stored as decimal text, so -2 arrives as "-2" and readers must parse it.
ns::DictRef GetDataOperation::statusOnly(int status) const {
    auto d = ns::Dictionary::make();
    d->setObject(std::to_string(status), "RESULTSTAT");
    return d;
}

void GetDataOperation::addEcho(ns::Dictionary& d) const {
    d.setObject(model::describe(m_gpcode), "sendzqdm");
    d.setObject(std::to_string(m_setcode), "sendsetcode");
}

// Without a hub the operation ends silently and its action never runs.
void GetDataOperation::main() {
    ns::Thread::setName(std::to_string(sys::crand()));
    if (!m_eGetData) return;
    if (m_myID == 7) {
        runWatchList();
        return;
    }
    // The exchange comes before the decode lock is taken, so a slow server holds up this worker
    // but not the decoding of other answers.
    const HqResultData data = exchange(m_thenewData);
    const int status = data.resultStat;
    const bool ok = status >= 1;
    EGetData& hub = *m_eGetData;
    // Parsers may write the hub's shared state; one decoding step at a time.
    std::unique_lock decoding(hub.decodeLock());

    switch (m_myID) {
    case 0:
    case 1:
    case 10: {
        auto d = ns::Dictionary::make();
        if (ok)
            hub.getCombDataAns(data, *d);
        else
            d->setObject(std::to_string(status), "RESULTSTAT");
        // Added after success and failure alike, so a screen that has moved on to another security
        // can still tell which request this result belongs to.
        addEcho(*d);
        decoding.unlock();
        deliver(d);
        return;
    }
    case 2: {
        auto d = statusOnly(status);
        if (ok) {
            auto ticks = ns::Array::make();
            EGetData::getTIckDaraAns(*ticks, data);
            d->setObject(ticks, "TICK");
        }
        decoding.unlock();
        deliver(d);
        return;
    }
    case 3:
    case 4: {
        // The F10 views read the chapter list and text from the hub on the main thread: the
        // answer is decoded here and stored there just before the view's action runs. A failed
        // exchange keeps what the hub holds. The view gets an empty dictionary either way.
        decoding.unlock();
        // A successful exchange overwrites the hub's value even when it decodes to nothing: an
        // empty chapter list or an absent text replaces the old one.
        if (ok) {
            const auto answer = std::span<const uint8_t>(*data.resultData);
            // The closures capture the shared pointer, which keeps the hub alive until the store
            // has run, even if this operation is gone by then. They are mutable because a captured
            // value is otherwise const and std::move would quietly copy it.
            std::function<void()> store;
            if (m_myID == 3)
                store = [hold = m_eGetData, titles = quote::decodeF10Titles(answer)]() mutable {
                    hold->f10title_data = std::move(titles);
                };
            else
                store = [hold = m_eGetData, text = quote::decodeF10Text(answer)]() mutable {
                    hold->f10Txt_data = std::move(text);
                };
            ns::RunLoop::main().post(std::move(store));
        }
        deliver(ns::Dictionary::make());
        return;
    }
    case 6:
    case 26:
    case 28: {
        // Pages of a ranking, a sub list or a masked ranking; none touches hub state.
        decoding.unlock();
        auto d = statusOnly(status);
        if (ok) {
            auto rows = ns::Array::make();
            // Stays 0 unless the decoder sets it, and is reported as text under TOTALNUM.
            int16_t total = 0;
            if (m_myID == 6)
                EGetData::getMultiCurrStockDataAsn(*rows, total, data);
            else if (m_myID == 26)
                EGetData::getMultiHqSubDataAns(*rows, total, data);
            else
                hub.getMultiMaskCurrStockDataAsn(*rows, total, data);
            d->setObject(rows, "Grid_ALL");
            d->setObject(std::to_string(total), "TOTALNUM");
        }
        deliver(d);
        return;
    }
    case 12: {
        decoding.unlock();
        auto d = statusOnly(status);
        if (ok) {
            auto rows = ns::Array::make();
            EGetData::getCombHQAns(*rows, data);
            d->setObject(rows, "VAD");
        }
        deliver(d);
        return;
    }
    case 9:
    case 19:
    case 20:
    case 27: {
        decoding.unlock();
        ns::DictRef d;
        // On success the dictionary starts empty and holds what the decoder puts there, so no
        // RESULTSTAT is added here. A reader can't take a missing RESULTSTAT for a failure.
        if (ok) {
            d = ns::Dictionary::make();
            if (m_myID == 9)
                EGetData::getPYXGAns(data, *d);  // no match: "NUM" alone, as the search expects
            else if (m_myID == 20)
                EGetData::getInfoTextDataAns(data, *d);
            else
                EGetData::getInfoTitleDataAns(data, *d);
        } else {
            d = statusOnly(status);
        }
        if (m_myID == 19) addEcho(*d);
        deliver(d);
        return;
    }
    case 11: {
        auto d = statusOnly(status);
        if (ok) {
            // Both are filled by reference; the minutes are then moved into a boxed list, so the
            // vector must not be used after that.
            float pclose = 0;
            std::vector<Minute_Unit> minutes;
            hub.getHisMinuteDataAsn(pclose, minutes, data);
            d->setObject(ns::floatText(pclose), "pclose");
            d->setObject(boxedList(std::move(minutes)), "ZST");
        }
        decoding.unlock();
        deliver(d);
        return;
    }
    case 13:
    case 14:
    case 15:
    case 16: {
        auto d = statusOnly(status);
        if (ok) {
            auto ticks = ns::Array::make();
            const uint32_t total = EGetData::getTIckDaraAnsEx(*ticks, data);
            // The total goes in as text behind the ticks, so a reader has to treat the last
            // element of TICK apart from the others.
            ticks->add(std::to_string(total));
            d->setObject(ticks, "TICK");
        }
        decoding.unlock();
        deliver(d);
        return;
    }
    case 17:
        // The decoded data stays in the hub, written under the lock; the action learns only the
        // status and has to read the rest from there.
        if (ok) hub.getHostBaseDataAns(data);
        decoding.unlock();
        deliver(statusOnly(status));
        return;
    case 18:
    case 25:
    case 30:
    case 31:
    case 32:
    case 33: {
        auto d = ns::Dictionary::make();
        if (!ok) d->setObject(std::to_string(status), "RESULTSTAT");
        else if (m_myID == 18) hub.getSoftVerAns(data, *d);
        else if (m_myID == 25) hub.getPatchAns(data, *d);
        else if (m_myID == 30) hub.getGgRealHqAns(data, *d);
        else if (m_myID == 31) hub.getNetBridgeAns(data, *d);
        else if (m_myID == 32) hub.getGgUserLoginAns(data, *d);
        else hub.getGgRealHqAns1(data, *d);
        decoding.unlock();
        deliver(d);
        return;
    }
    case 23:
    case 24: {
        auto d = ns::Dictionary::make();
        // The test of ok comes first, so a failed answer never reaches a decoder. A decoder
        // returning false also leads to RESULTSTAT: for id 24, status 1 with a file length of 0
        // gives the placeholder under FILE together with RESULTSTAT "1".
        const bool decoded = ok && (m_myID == 23 ? EGetData::getMobInfoTitleAns(data, *d)
                                                 : EGetData::getMobFileAns(data, *d));
        if (!decoded) d->setObject(std::to_string(status), "RESULTSTAT");
        decoding.unlock();
        deliver(d);
        return;
    }
    default:
        // 5, 8, 21, 22, 29, negative and unknown ids: sent and counted, never delivered.
        return;
    }
}

// Up to 80 securities go out in the body the screen prepared. Above that the body is ignored and
// new ones are built from m_theData: 200 entries in 1400 bytes make batches of 80, 80 and 40. Only
// one dictionary is delivered, whatever the number of exchanges.
void GetDataOperation::runWatchList() {
    auto list = ns::Array::make();
    if (m_newNum <= kWatchListBatch) {
        const HqResultData data = exchange(m_thenewData);
        auto d = statusOnly(data.resultStat);
        if (data.resultStat >= 1) {
            EGetData::getCombHQMaskAns(*list, data);
            d->setObject(list, "VAD");
        }
        deliver(d);
        return;
    }
    // Never batch past the entries actually held, whatever the count says.
    const size_t held = std::min(static_cast<size_t>(m_newNum), m_theData.size() / kWatchListEntry);
    // If not even one whole entry is held, the loop is skipped and an empty list is delivered with
    // status 1.
    int status = 1;
    for (size_t first = 0; first < held; first += kWatchListBatch) {
        const size_t count = std::min<size_t>(kWatchListBatch, held - first);
        // Offsets are in bytes: the second batch starts at 80 * 7 = 560. The span borrows from
        // m_theData, which stays unchanged during the run.
        std::span<const uint8_t> entries(m_theData.data() + first * kWatchListEntry, count * kWatchListEntry);
        const auto body =
            EGetData::getCombHQMaskReqEx(entries, static_cast<uint32_t>(m_newFlags), static_cast<int16_t>(count));
        const HqResultData data = exchange(body);
        status = data.resultStat;
        // One failed batch ends the run. Rows gathered from earlier batches are dropped, so the
        // screen gets either the result of all batches or a bare status, never part of a list.
        if (status < 1) {
            deliver(statusOnly(status));
            return;
        }
        EGetData::getCombHQMaskAns(*list, data);
    }
    auto d = statusOnly(status);
    d->setObject(list, "VAD");
    deliver(d);
}
