/*
 * Carries one request from its parameters to a result on the main run loop. A factory fills the
 * operation, `main` sends the body through the hub's connection, turns the answer into a
 * dictionary chosen by the request id, and posts it to the stored action. Request id 7 takes its
 * own path, which may send several batches and still delivers once. Parsing that touches the hub
 * is serialized by the hub's decode lock, while the batch codec is process-wide state behind a
 * separate mutex.
 */
#include "Classes/Net/GetDataOperation.h"

#include <cstdlib>
#include <mutex>

#include "Classes/Net/QuoteResult.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sys/Clock.h"

namespace {

// Guards both codec functions together, so a running request never picks up a builder from one
// registration and a decoder from another.
std::mutex g_codecLock;
GetDataOperation::BatchBuilder g_buildBatch;
GetDataOperation::BatchDecoder g_decodeBatch;

}  // namespace

// Replaces both functions in one step. A watch-list run that has already taken its copies finishes
// with the earlier pair.
void GetDataOperation::setWatchListCodec(BatchBuilder build, BatchDecoder decode) {
    std::lock_guard lock(g_codecLock);
    g_buildBatch = std::move(build);
    g_decodeBatch = std::move(decode);
}

// The other three factories build on this one and add only their own fields. The body is moved in,
// and `main` sends it unchanged except where `runWatchList` builds batches of its own.
std::shared_ptr<GetDataOperation> GetDataOperation::initWithData(std::shared_ptr<EGetData> hub, int16_t reqID,
                                                                 std::vector<uint8_t> reqData, ns::Action action) {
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

// Here the request string is raw bytes kept in `m_theData`, the buffer that `runWatchList` cuts
// into entries, and `reqNum` is the entry count it compares with the batch size. `initWithDataEx`
// stores its text in `m_thenewString` instead.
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

// Call this before the operation runs: `addEcho` copies both values into the answer.
void GetDataOperation::SetGpInfo(const std::string& code, int16_t setcode) {
    m_gpcode = code;
    m_setcode = setcode;
}

// Needs a non-null hub, which `main` checks first. Without a connection the status stays -2, so
// callers handle it like any other failed exchange; the traffic count and the status note happen
// on both paths.
HqResultData GetDataOperation::exchange(std::span<const uint8_t> body) {
    HqResultData result;
    result.resultStat = -2;
    if (auto& comm = m_eGetData->g_pEComm())
        result = comm->sendIt(body, m_nReqNo, m_nPortNo, static_cast<uint16_t>(body.size()), m_btTarget);
    m_eGetData->countTraffic(body.size(), result.resultData ? result.resultData->size() : 0);
    m_eGetData->noteExchange(result.resultStat);
    return result;
}

// The action runs later on the main run loop, not on the thread that did the exchange.
void GetDataOperation::deliver(ns::Value result) {
    ns::RunLoop::main().post(m_action, std::move(result));
}

// The status travels as decimal text, so -2 becomes "-2".
ns::DictRef GetDataOperation::statusOnly(int status) const {
    auto d = ns::Dictionary::make();
    d->setObject(std::to_string(status), "RESULTSTAT");
    return d;
}

// Returns the requested code and setcode with the answer, so the receiver can tell which request
// it belongs to.
void GetDataOperation::addEcho(ns::Dictionary& d) const {
    d.setObject(model::describe(m_gpcode), "sendzqdm");
    d.setObject(std::to_string(m_setcode), "sendsetcode");
}

void GetDataOperation::main() {
    ns::Thread::setName(std::to_string(sys::crand()));
    // Without a hub nothing is sent and the action is never called.
    if (!m_eGetData) return;
    // Branches off before the common exchange below, because the watch list does its own sending
    // and locking.
    if (m_myID == 7) {
        runWatchList();
        return;
    }
    const HqResultData data = exchange(m_thenewData);
    const int status = data.resultStat;
    // Zero and negative statuses both count as failure, and then no parser runs.
    const bool ok = status >= 1;
    EGetData& hub = *m_eGetData;
    // Parsers may write the hub's shared state; one decoding step at a time.
    std::unique_lock decoding(hub.decodeLock());

    switch (m_myID) {
    case 0:
    case 1:
    case 10: {
        auto d = ns::Dictionary::make();
        // Unlike the other cases, RESULTSTAT is set here only on failure; on success the
        // dictionary holds what the parser writes. The echo is added either way.
        if (ok)
            hub.getCombDataAns(data, *d);
        else
            d->setObject(std::to_string(status), "RESULTSTAT");
        addEcho(*d);
        // The lock is released before posting, so other requests can decode while this result is
        // being delivered.
        decoding.unlock();
        deliver(d);
        return;
    }
    case 2: {
        auto d = statusOnly(status);
        // On failure the TICK key is absent, so a receiver has to check for it or read RESULTSTAT
        // first.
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
    case 4:
        // The F10 parsers store into the hub; the screen reads it from there and gets an empty
        // dictionary, success or not.
        decoding.unlock();
        deliver(ns::Dictionary::make());
        return;
    case 11: {
        auto d = statusOnly(status);
        if (ok) {
            float pclose = 0;
            std::vector<Minute_Unit> minutes;
            // One call fills both the `pclose` value and the minute list, which are then stored
            // under separate keys.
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
            // The total is appended as text after the parsed ticks, so the last element of TICK is
            // a count and not a tick. Code that walks the array must treat it separately.
            ticks->add(std::to_string(total));
            d->setObject(ticks, "TICK");
        }
        decoding.unlock();
        deliver(d);
        return;
    }
    case 6:
    case 9:
    case 12:
    case 17:
    case 18:
    case 19:
    case 20:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 30:
    case 31:
    case 32:
    case 33: {
        // Answers whose parsers live with the quote lists, F10, search, information and Hong Kong
        // requests; until those are present the screen gets the status.
        auto d = statusOnly(status);
        // Of the ids in this group, only 19 carries the echo.
        if (m_myID == 19) addEcho(*d);
        decoding.unlock();
        deliver(d);
        return;
    }
    default:
        // 5, 8, 21, 22, 29, negative and unknown ids: sent and counted, never delivered.
        return;
    }
}

void GetDataOperation::runWatchList() {
    BatchBuilder build;
    BatchDecoder decode;
    {
        // The functions are copied out so that the mutex is not held during the network exchanges
        // that follow.
        std::lock_guard lock(g_codecLock);
        build = g_buildBatch;
        decode = g_decodeBatch;
    }
    EGetData& hub = *m_eGetData;
    auto list = ns::Array::make();
    // Takes the decode lock for one answer at a time, leaving it free while the next batch is on
    // the wire. Without a decoder the list stays empty, but VAD is still delivered.
    auto decodeInto = [&](const HqResultData& data) {
        if (!decode) return;
        std::lock_guard decoding(hub.decodeLock());
        decode(hub, data, *list);
    };
    // A list that fits one batch, or any list when no builder is registered, goes out as the body
    // the caller prepared.
    if (m_newNum <= kWatchListBatch || !build) {
        const HqResultData data = exchange(m_thenewData);
        auto d = statusOnly(data.resultStat);
        if (data.resultStat >= 1) {
            decodeInto(data);
            d->setObject(list, "VAD");
        }
        deliver(d);
        return;
    }
    // Never batch past the entries actually held, whatever the count says.
    const size_t held = std::min(static_cast<size_t>(m_newNum), m_theData.size() / kWatchListEntry);
    // Starts as success because the loop does not run when no entries are held; the result is then
    // status 1 with an empty VAD.
    int status = 1;
    // With a batch size of B and 2B + 1 held entries, the rounds start at 0, B and 2B and send B,
    // B and 1 entries. Answers are decoded into the same list in that order.
    for (size_t first = 0; first < held; first += kWatchListBatch) {
        const size_t count = std::min<size_t>(kWatchListBatch, held - first);
        std::span<const uint8_t> entries(m_theData.data() + first * kWatchListEntry, count * kWatchListEntry);
        const auto body = build(hub, entries, m_newFlags, static_cast<int32_t>(count));
        const HqResultData data = exchange(body);
        status = data.resultStat;
        // One failed batch ends the run: rows decoded from earlier batches are dropped and only
        // the status is delivered.
        if (status < 1) {
            deliver(statusOnly(status));
            return;
        }
        decodeInto(data);
    }
    auto d = statusOnly(status);
    d->setObject(list, "VAD");
    deliver(d);
}
