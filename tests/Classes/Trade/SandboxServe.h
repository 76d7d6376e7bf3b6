#pragma once
// Answers the requests a trade screen under test has sent, from the sandbox broker's account desk,
// as the sandbox's trade site does: one waiting request at a time, the desk's own text parsed as
// the trade link parses it, until none waits.

#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "platform/testkit/LoopDriver.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/support/TradeLinkDouble.h"

namespace tradekit {

inline void serveFrom(peers::TradeAccountDesk& desk, screentest::TradeLinkDouble& trades, ns::test::LoopDriver& loop,
                      int rounds = 20) {
    for (int round = 0; round < rounds; ++round) {
        loop.runUntilIdle();
        bool any = false;
        for (const auto& r : trades.requests()) {
            if (r.answered || r.kind == 0) continue;
            peers::TradeRequest request;
            request.text = r.text;
            request.kind = r.kind;
            auto text = desk.Answer(request);
            ASSERT_TRUE(text) << "the desk has no answer for " << r.text;
            auto answer = std::make_shared<ParseRecv>();
            answer->parseText(text->text);
            trades.answerNext(answer);
            any = true;
            break;
        }
        if (!any) return;
    }
}

}  // namespace tradekit
