#pragma once
// One quote request carried from a screen to the quote server and its decoded result back.
//
// A screen builds the body with a hub builder, wraps it with the request id (which names the
// decoder), the request number, server target and port, gives a weak target and an action, and
// adds the operation to the hub's queue. On a worker the operation exchanges the body through the
// quote connection, counts the traffic, updates the hub's refresh flags, decodes the answer and
// posts the action to the main loop with the result dictionary, without waiting. Deliveries come
// in the order in which operations finish.

#include <cstdint>
#include <functional>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Action.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/OperationQueue.h"

class GetDataOperation : public ns::Operation {
public:
    // Securities per watch-list exchange.
    static constexpr int kWatchListBatch = 80;
    static constexpr size_t kWatchListEntry = 7;

    // initWithData:reqID:reqData:target:action: (request number, port and target stay 0).
    static std::shared_ptr<GetDataOperation> initWithData(std::shared_ptr<EGetData> hub, int16_t reqID,
                                                          std::vector<uint8_t> reqData, ns::Action action);
    // initWithDataEx:reqID:reqFlags:reqString:reqNum:reqData:target:action:
    static std::shared_ptr<GetDataOperation> initWithDataEx(std::shared_ptr<EGetData> hub, int16_t reqID,
                                                            int32_t reqFlags, std::string reqString, int32_t reqNum,
                                                            std::vector<uint8_t> reqData, ns::Action action);
    // initWithTransferData:reqID:ReqNo:serverTarget:PortNo:reqData:target:action: — the usual form.
    static std::shared_ptr<GetDataOperation> initWithTransferData(std::shared_ptr<EGetData> hub, int16_t reqID,
                                                                  int16_t reqNo, uint8_t serverTarget, int16_t portNo,
                                                                  std::vector<uint8_t> reqData, ns::Action action);
    // The transfer form plus the watch-list entries (7 bytes each), their number and flags.
    static std::shared_ptr<GetDataOperation> initWithTransferDataEx(std::shared_ptr<EGetData> hub, int16_t reqID,
                                                                    int16_t reqNo, uint8_t serverTarget,
                                                                    int16_t portNo, int32_t reqFlags,
                                                                    std::vector<uint8_t> reqString, int32_t reqNum,
                                                                    std::vector<uint8_t> reqData, ns::Action action);

    // The code and market echoed in the result ("sendzqdm", "sendsetcode").
    void SetGpInfo(const std::string& code, int16_t setcode);
    void main() override;

    // Hands `result` to the action on the main loop, as the operation's own run does with what it
    // decoded; a test completes an operation it recorded instead of running it this way.
    void complete(ns::Value result) { deliver(std::move(result)); }

    int16_t myID() const { return m_myID; }
    const std::vector<uint8_t>& reqData() const { return m_thenewData; }
    // The watch-list entries of the Ex forms (bytes, or the text of initWithDataEx).
    const std::vector<uint8_t>& reqEntries() const { return m_theData; }
    const std::string& reqString() const { return m_thenewString; }
    const Text& gpcode() const { return m_gpcode; }
    int16_t setcode() const { return m_setcode; }
    const ns::Action& action() const { return m_action; }
    int16_t nReqNo() const { return m_nReqNo; }
    int16_t nPortNo() const { return m_nPortNo; }
    uint8_t btTarget() const { return m_btTarget; }
    int32_t newNum() const { return m_newNum; }
    int32_t newFlags() const { return m_newFlags; }

private:
    GetDataOperation() = default;
    HqResultData exchange(std::span<const uint8_t> body);
    void deliver(ns::Value result);
    void runWatchList();
    ns::DictRef statusOnly(int status) const;
    void addEcho(ns::Dictionary& d) const;

    std::shared_ptr<EGetData> m_eGetData;
    std::vector<uint8_t> m_thenewData;
    int16_t m_myID = 0;
    ns::Action m_action;
    std::string m_thenewString;
    std::vector<uint8_t> m_theData;
    int32_t m_newNum = 0;
    int32_t m_newFlags = 0;
    int16_t m_nReqNo = 0;
    int16_t m_nPortNo = 0;
    uint8_t m_btTarget = 0;
    Text m_gpcode;
    int16_t m_setcode = 0;
};
