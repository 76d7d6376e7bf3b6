#pragma once
// A fake trade server on 127.0.0.1: reads the HTTP-wrapped trade frames of the client, opens the
// body with its own copy of the cipher and answers from a handler (or a queue of scripted
// answers) with the chosen flags, "Raw-Length:", the echoed transfer key and a session id.
// Scripted faults: delay, drop, disconnect, answers split over several writes, surplus bytes.
// Keeps the connection open between requests, as the trade site does.
//
// The server speaks its side of the key exchange itself (kinds 183 and 184, TradeKeyDesk): a 183
// puts its cipher back on the default key, an agreed 184 moves it to the new key once the answer is
// out. These requests are listed in KeyRequests(), not in Requests(), and never reach the handler
// or the queue, unless SetKeyExchange(false) hands them over like any other request.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/proxy/FakeProxy.h"
#include "tests/peers/trade/TradeKeyDesk.h"
#include "tests/peers/trade/TradeServerCipher.h"

namespace peers {

struct TradeRequest {
    std::string requestLine;                     // "POST /trade.dll HTTP/1.1"
    std::string rawHead;                         // every header byte up to the empty line
    std::string head;                            // the 20 frame head bytes
    uint32_t transkey = 0;
    uint64_t session = 0;
    int16_t kind = 0;
    int16_t window = 0;
    std::string text;                            // the body deciphered, trailing zeros stripped
    size_t sealedLength = 0;                     // body bytes after the head
};

struct TradeAnswer {
    std::string text;                            // UTF-8; sent as GB18030
    bool compress = false;
    bool encipher = true;
    bool gzip = false;                           // gzip wrapper instead of zlib
    bool rawLength = true;                       // send "Raw-Length:"
    std::optional<uint64_t> session{};           // default: the request's
    std::optional<uint32_t> transkey{};          // default: the request's (echoed)
    int delayMs = 0;
    enum class Fault { None, Drop, Disconnect, Split, Surplus } fault = Fault::None;
    std::string surplus{};                       // bytes sent right behind the answer (Fault::Surplus)
};

// The GB18030 bytes of a UTF-8 text.
std::string Gb18030(const std::string& utf8);
// A whole answer: "HTTP/1.1 200 OK" head and the frame, built as the server sends it.
std::string BuildTradeAnswer(const TradeAnswer& answer, const TradeServerCipher& cipher, uint32_t transkey,
                             uint64_t session);
// A successful answer text: status "0"/"0"/message, a column table ("<letter><id>", name, type per
// column, and the trailing token "0" without a separator), then the rows; the status line alone
// when there are neither columns nor rows.
std::string TradeTable(const std::string& message, const std::vector<std::pair<std::string, std::string>>& columns,
                       const std::vector<std::vector<std::string>>& rows);

class FakeTradeServer : public LoopbackServer {
public:
    using Handler = std::function<TradeAnswer(const TradeRequest&)>;

    explicit FakeTradeServer(std::string keyText) : defaultKey_(keyText), cipher_(keyText) {}
    ~FakeTradeServer() override { Stop(); }

    // Answers every request not met by a queued answer. Default: an empty successful table.
    void SetHandler(Handler handler);
    // Queued answers are used first, in order.
    void Queue(TradeAnswer answer);
    std::vector<TradeRequest> Requests() const;
    // Waits (real time, bounded) until this many requests have arrived.
    bool WaitForRequests(size_t count, int timeoutMs = 2000) const;
    // The cipher now in use (the default key until a key exchange agrees another).
    TradeServerCipher Cipher() const;
    void SetKeyExchange(bool own);
    std::vector<TradeRequest> KeyRequests() const;
    // The key text the last agreed exchange installed ("" before any).
    std::string KeyText() const;

protected:
    void Serve(int socket) override;

private:
    const std::string defaultKey_;
    TradeServerCipher cipher_;
    TradeKeyDesk keyDesk_;
    bool ownKeyExchange_ = true;
    std::string keyText_;
    std::vector<TradeRequest> keyRequests_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Handler handler_;
    std::deque<TradeAnswer> queued_;
    std::vector<TradeRequest> requests_;
};

}  // namespace peers
