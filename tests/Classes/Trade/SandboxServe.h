#pragma once
// Answers the requests a trade screen under test has sent, from the sandbox broker's account desk,
// as the sandbox's trade site does: one waiting request at a time, the desk's own text parsed as
// the trade link parses it, until none waits. SandboxFormFixture does so after every step.

#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "platform/testkit/LoopDriver.h"
#include "tests/Classes/Trade/TradeKit.h"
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

// A form fixture with the sandbox broker behind the trade link: each step of a person ends with
// the desk answering what the form sent.
class SandboxFormFixture : public TradeFormFixture {
protected:
    void settle() override { serveFrom(desk, *trades, loop); }
    // The sandbox's answer to a request of `text` (the login desk's, or else the account desk's),
    // parsed as the trade link parses it.
    std::shared_ptr<ParseRecv> deskAnswer(const std::string& text) {
        peers::TradeRequest request;
        request.text = text;
        auto answer = std::make_shared<ParseRecv>();
        if (auto logins = desk.logins()->Answer(request)) answer->parseText(logins->text);
        else if (auto a = desk.Answer(request)) answer->parseText(a->text);
        return answer;
    }

    peers::TradeAccountDesk desk;
};

}  // namespace tradekit
