#pragma once
// What the sandbox's trade server answers to the trade pages' own requests: the share-transfer
// query (FuncID 1192) lists a few orders of the sandbox account, and a share-transfer order
// (FuncID 1114) is accepted with a contract number. Other requests are not its business.
#include <optional>

#include "tests/peers/trade/FakeTradeServer.h"

namespace peers {

std::optional<TradeAnswer> TradePageAnswer(const TradeRequest& request);

}  // namespace peers
