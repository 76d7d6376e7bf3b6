/*
 * Opens each sealed frame the hub sends into a readable request and returns answers as ParseRecv
 * objects. The sink set in the constructor decides what happens to a frame: it answers an
 * unscripted key exchange itself, delivers the next scripted answer for the kind, or leaves the
 * request waiting for answerNext(). Each of these answers leaves through deliver(), which posts it
 * to the main loop, so a receiver is not called from inside the send.
 */
#include "tests/support/TradeLinkDouble.h"

#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeFrame.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/RunLoop.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/TradeKeyDesk.h"

namespace screentest {

namespace {

// The body is padded with zeros to whole cipher blocks, decrypted in place and then stripped of
// its trailing zeros. A frame with nothing after the head gives "", and text that does not decode
// as GB18030 comes back as its raw bytes.
std::string openText(const std::vector<uint8_t>& frame) {
    if (frame.size() <= trade_frame::kHeadSize) return {};
    std::vector<uint8_t> body(frame.begin() + trade_frame::kHeadSize, frame.end());
    body.resize(Des3RoundUp(body.size()), 0);
    Des3DecryptBuffer(body.data(), static_cast<uint32_t>(body.size()));
    while (!body.empty() && body.back() == 0) body.pop_back();
    const std::string bytes(body.begin(), body.end());
    return ns::decode(bytes, ns::Encoding::GB18030).value_or(bytes);
}

// Splits at the first '=' of each piece, drops pieces without one and keeps the first of a
// repeated key. "FuncID=528&F113=a=b&x" gives FuncID "528" and F113 "a=b", with no entry for x.
std::map<std::string, std::string> fieldsOf(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) out.emplace(pair.substr(0, eq), pair.substr(eq + 1));
        start = end + 1;
    }
    return out;
}

// parseit() is given a whole frame, so a zero-filled head goes in front of the text, which is left
// unencrypted.
std::shared_ptr<ParseRecv> parsed(const std::string& utf8) {
    std::string frame(trade_frame::kHeadSize, '\0');
    frame += peers::Gb18030(utf8);
    auto answer = std::make_shared<ParseRecv>();
    answer->parseit(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    return answer;
}

}  // namespace

std::string TradeRequest::field(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

TradeLinkDouble::TradeLinkDouble(std::shared_ptr<EGetData> hub) : hub_(std::move(hub)) {
    if (!hub_->g_TradeComm()) ADD_FAILURE() << "the hub has no trade link to answer through";
    hub_->setTradeFrameSink([this](std::vector<uint8_t> frame, int16_t window, int16_t kind) {
        TradeRequest r;
        r.kind = kind;
        r.window = window;
        // The session number is read from the frame as sent, at byte 9, not from the opened text.
        r.session = trade_frame::readU64(frame.data(), frame.size(), 9);
        r.text = openText(frame);
        r.fields = fieldsOf(r.text);
        auto it = scripted_.find(kind);
        // A queue stays in the map after its last answer is popped, so an empty one has to count
        // as unscripted too.
        const bool scripted = it != scripted_.end() && !it->second.empty();
        if (!scripted && (kind == 183 || kind == 184)) {
            static const peers::TradeKeyDesk desk;
            r.answered = true;
            keyExchanges_.push_back(r);
            if (kind == 183) {
                deliver(r, parsed(desk.Offer()));
            } else {
                const auto shake = desk.Answer(r.text);
                // A failed handshake leaves the key of the last successful one in place.
                if (shake.ok) agreedKey_ = shake.keyText;
                deliver(r, parsed(shake.answer));
            }
            return;
        }
        requests_.push_back(r);
        if (it != scripted_.end() && !it->second.empty()) {
            auto answer = it->second.front();
            it->second.pop_front();
            requests_.back().answered = true;
            deliver(r, std::move(answer));
        }
    });
}

// The sink captures `this`, and the hub can outlive the double, so the sink has to be removed
// here.
TradeLinkDouble::~TradeLinkDouble() { hub_->setTradeFrameSink(nullptr); }

std::vector<TradeRequest> TradeLinkDouble::requestsOf(int16_t kind) const {
    std::vector<TradeRequest> out;
    for (const auto& r : requests_)
        if (r.kind == kind) out.push_back(r);
    return out;
}

std::vector<int16_t> TradeLinkDouble::kinds() const {
    std::vector<int16_t> out;
    for (const auto& r : requests_) out.push_back(r.kind);
    return out;
}

void TradeLinkDouble::script(int16_t kind, std::shared_ptr<ParseRecv> answer) {
    scripted_[kind].push_back(std::move(answer));
}

void TradeLinkDouble::answerNext(std::shared_ptr<ParseRecv> answer) {
    for (auto& r : requests_) {
        if (r.answered || r.kind == RIvoduComm::kHeartbeat) continue;
        r.answered = true;
        deliver(r, std::move(answer));
        return;
    }
    ADD_FAILURE() << "no trade request waits for an answer";
}

// Window and kind are copied because the posted call runs after `request` may be gone, and the
// weak link lets an answer lapse once the trade link is destroyed. The kind is written into the
// answer object itself, so an object used for two requests carries the later kind.
void TradeLinkDouble::deliver(const TradeRequest& request, std::shared_ptr<ParseRecv> answer) {
    answer->nreqindex = request.kind;
    std::weak_ptr<RIvoduComm> link = hub_->g_TradeComm();
    const int32_t window = request.window, kind = request.kind;
    ns::RunLoop::main().post([link, window, kind, answer] {
        if (auto l = link.lock()) l->areceiver().OnReceive(window, kind, answer);
    });
}

// Field id 1249 becomes the column "N1249" with the title "列1249"; the cells of each row follow
// the order of `fields`.
std::shared_ptr<ParseRecv> TradeLinkDouble::table(const std::vector<int>& fields,
                                                  const std::vector<std::vector<std::string>>& rows,
                                                  const std::string& message) {
    std::vector<std::pair<std::string, std::string>> columns;
    for (int id : fields) {
        const std::string number = std::to_string(id);
        columns.emplace_back("N" + number, "列" + number);
    }
    return parsed(peers::TradeTable(message, columns, rows));
}

// failed("2001", "x") gives "-1", "2001" and "x" separated by \x01. The number is joined at run
// time, so its digits cannot run into the hex escape.
std::shared_ptr<ParseRecv> TradeLinkDouble::failed(const std::string& number, const std::string& text) {
    return parsed("-1\x01" + number + "\x01" + text);
}

std::shared_ptr<ParseRecv> TradeLinkDouble::status(const std::string& text) { return parsed(text); }

std::shared_ptr<ParseRecv> TradeLinkDouble::timeOut() {
    auto answer = ParseRecv::localError("T", "-100", RIvoduComm::kTimeOutText);
    answer->btipflag = true;
    return answer;
}

}  // namespace screentest
