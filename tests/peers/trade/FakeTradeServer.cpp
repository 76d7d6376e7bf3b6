/*
 * Serves HTTP requests whose body is a 20-byte binary head and a sealed text. For each one Serve
 * reads the bytes, opens the text with the current cipher, chooses an answer and has
 * BuildTradeAnswer pack it. The key desk answers kinds 183 and 184 while the server's own key
 * exchange is on; otherwise the queue comes first, then the handler, then a plain ok. Cipher,
 * queue, handler and recorded requests are shared by the connections under mutex_.
 */
#include "tests/peers/trade/FakeTradeServer.h"

#include <sys/socket.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/foundation/Encoding.h"

namespace peers {

namespace {

// One send may take only part of the data, so it goes on from where the last stopped. MSG_NOSIGNAL
// turns a vanished peer into a false result instead of a SIGPIPE that would end the process.
bool SendAll(int s, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t r = ::send(s, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (r <= 0) return false;
        sent += static_cast<size_t>(r);
    }
    return true;
}

std::string Deflate(const std::string& in, bool gzip) {
    z_stream z{};
    // 15 window bits ask zlib for a zlib stream, 16 more for a gzip wrapper.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case, so the single Z_FINISH call below has room to complete.
    std::string out(deflateBound(&z, in.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Bytes past the end count as zero, so a short frame gives small numbers instead of a failure: 01
// 02 read with width 4 is 0x0201.
uint64_t LittleEndian(const std::string& bytes, size_t at, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width && at + i < bytes.size(); ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

// Sleeps in steps of 5 ms so that stopping the server is not held up by a long delay; 12 ms
// becomes three steps.
void SleepUnlessStopping(int ms, const std::atomic<bool>& stop) {
    for (int waited = 0; waited < ms && !stop.load(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

// Text that cannot be converted is passed on unchanged.
std::string Gb18030(const std::string& utf8) { return ns::encode(utf8, ns::Encoding::GB18030).value_or(utf8); }

std::string BuildTradeAnswer(const TradeAnswer& a, const TradeServerCipher& cipher, uint32_t transkey,
                             uint64_t session) {
    const std::string raw = Gb18030(a.text);
    std::string body = raw;
    // Packing comes before sealing, so the receiver must open the body first and inflate it
    // afterwards.
    if (a.compress) body = Deflate(body, a.gzip);
    if (a.encipher) body = cipher.Seal(body);
    std::string frame;
    frame.push_back('\x00');
    frame.push_back('\x01');
    frame.push_back(a.compress ? '\x01' : '\x00');
    frame.push_back(a.encipher ? '\x01' : '\x00');
    frame.push_back('\x00');
    // The transkey stands at 5 and the session at 9, where Serve reads them in a request. With the
    // three closing bytes the head is 5 + 4 + 8 + 3 = 20 long.
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>(transkey >> (8 * i)));
    for (int i = 0; i < 8; ++i) frame.push_back(static_cast<char>(session >> (8 * i)));
    frame += "\x01\r\n";
    frame += body;
    // Content-Length includes the 20-byte head, Raw-Length is the GB18030 text before packing, and
    // Compress-Length is measured after sealing. A plain 5-byte text gives 25 and 5.
    std::string http = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(frame.size()) + "\r\n";
    if (a.rawLength) http += "Raw-Length:" + std::to_string(raw.size()) + "\r\n";
    if (a.compress) http += "Compress-Length:" + std::to_string(body.size()) + "\r\n";
    http += "\r\n";
    return http + frame;
}

std::string TradeTable(const std::string& message, const std::vector<std::pair<std::string, std::string>>& columns,
                       const std::vector<std::vector<std::string>>& rows) {
    // Without columns and rows the answer is its status line alone: a table line without a
    // separator would run into the message, which ends at the first separator after it.
    if (columns.empty() && rows.empty()) return "0\x01" "0\x01" + message;
    // The literal is split because a hex escape swallows every hex digit after it, so \x01 and a
    // following 0 must not touch.
    std::string t = "0\x01" "0\x01" + message + "\r\n";
    for (const auto& [id, name] : columns) t += id + "\x01" + name + "\x01" "0\x01";
    t += "0\r\n";
    for (const auto& row : rows) {
        // The last cell gets a separator too: the cells a and b become a, 01, b, 01 and the line
        // end.
        for (const auto& cell : row) t += cell + "\x01";
        t += "\r\n";
    }
    return t;
}

void FakeTradeServer::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Each queued answer serves one request, in order, on whichever connection asks next. Key requests
// the server handles itself do not use them up.
void FakeTradeServer::Queue(TradeAnswer answer) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(answer));
}

TradeServerCipher FakeTradeServer::Cipher() const {
    std::lock_guard lock(mutex_);
    return cipher_;
}

// When off, kinds 183 and 184 go through the queue and handler like other requests, though 183
// still puts the default key back.
void FakeTradeServer::SetKeyExchange(bool own) {
    std::lock_guard lock(mutex_);
    ownKeyExchange_ = own;
}

std::vector<TradeRequest> FakeTradeServer::KeyRequests() const {
    std::lock_guard lock(mutex_);
    return keyRequests_;
}

// Changes only after a successful shake; a later kind 183 resets the cipher but not this text.
std::string FakeTradeServer::KeyText() const {
    std::lock_guard lock(mutex_);
    return keyText_;
}

std::vector<TradeRequest> FakeTradeServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts all requests recorded so far, not just new ones, and returns at once if there are enough.
// Key requests answered by the key desk are not counted.
bool FakeTradeServer::WaitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

void FakeTradeServer::Serve(int s) {
    // Outlives the single request: bytes received beyond one request stay here and start the next.
    std::string buffer;
    char chunk[65536];
    while (!StopFlag().load()) {
        // One request: head to the empty line, then Content-Length bytes.
        size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        const std::string rawHead = buffer.substr(0, headEnd + 4);
        size_t length = 0;
        // The name with its colon is 15 characters and strtoul skips the blank after it. Without
        // the header the length is 0 and the frame empty.
        if (size_t at = rawHead.find("Content-Length:"); at != std::string::npos)
            length = std::strtoul(rawHead.c_str() + at + 15, nullptr, 10);
        while (buffer.size() < headEnd + 4 + length) {
            ssize_t n = ::recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        const std::string frame = buffer.substr(headEnd + 4, length);
        buffer.erase(0, headEnd + 4 + length);

        TradeRequest request;
        request.rawHead = rawHead;
        request.requestLine = rawHead.substr(0, rawHead.find("\r\n"));
        request.head = frame.substr(0, 20);
        request.transkey = static_cast<uint32_t>(LittleEndian(frame, 5, 4));
        request.session = LittleEndian(frame, 9, 8);
        // The transkey holds two halves: 0x000200B7 is kind 183 (0xB7) and window 2.
        request.kind = static_cast<int16_t>(request.transkey & 0xFFFF);
        request.window = static_cast<int16_t>(request.transkey >> 16);
        request.sealedLength = frame.size() > 20 ? frame.size() - 20 : 0;
        TradeAnswer answer;
        std::optional<TradeServerCipher> cipher;
        std::optional<std::string> nextKey;
        {
            std::lock_guard lock(mutex_);
            const bool keyExchange = ownKeyExchange_ && (request.kind == 183 || request.kind == 184);
            // Kind 183 begins a new exchange, so it is itself opened under the default key,
            // whatever key was agreed before.
            if (request.kind == 183) cipher_ = TradeServerCipher(defaultKey_);
            // The copy is used for the answer as well, so another connection changing cipher_
            // meanwhile cannot split a request and its answer between two keys.
            cipher.emplace(cipher_);
            request.text = frame.size() > 20 ? cipher->Open(frame.substr(20)) : std::string();
            if (keyExchange) {
                keyRequests_.push_back(request);
                if (request.kind == 183) {
                    answer.text = keyDesk_.Offer();
                } else {
                    TradeKeyDesk::Shake shake = keyDesk_.Answer(request.text);
                    answer.text = shake.answer;
                    if (shake.ok) nextKey = shake.keyText;
                }
            } else {
                requests_.push_back(request);
                if (!queued_.empty()) {
                    answer = std::move(queued_.front());
                    queued_.pop_front();
                } else if (handler_) {
                    Handler h = handler_;
                    // Runs with mutex_ held: a slow handler holds up other connections, and a
                    // handler should work from its request rather than call back into methods that
                    // take the lock.
                    answer = h(request);
                } else {
                    answer.text = TradeTable("ok", {}, {});
                }
            }
        }
        // Wakes waiters before the delay and the faults, so a request counts as arrived even if
        // its answer is dropped.
        arrived_.notify_all();
        SleepUnlessStopping(answer.delayMs, StopFlag());
        // The connection stays open and goes on to the next request.
        if (answer.fault == TradeAnswer::Fault::Drop) continue;
        if (answer.fault == TradeAnswer::Fault::Disconnect) {
            ::shutdown(s, SHUT_RDWR);
            return;
        }
        const std::string bytes = BuildTradeAnswer(answer, *cipher, answer.transkey.value_or(request.transkey),
                                                   answer.session.value_or(request.session));
        // Installed before the bytes go out, so the client's next request cannot overtake the new
        // key.
        if (nextKey) {
            // The new key counts from the next request on: this answer still went out under the old.
            std::lock_guard lock(mutex_);
            cipher_ = TradeServerCipher(*nextKey);
            keyText_ = *nextKey;
        }
        if (answer.fault == TradeAnswer::Fault::Split) {
            // Head alone, then the body in two pieces, each after a short pause.
            const size_t cut1 = bytes.find("\r\n\r\n") + 4, cut2 = cut1 + (bytes.size() - cut1) / 2;
            if (!SendAll(s, bytes.substr(0, cut1))) return;
            SleepUnlessStopping(20, StopFlag());
            if (!SendAll(s, bytes.substr(cut1, cut2 - cut1))) return;
            SleepUnlessStopping(20, StopFlag());
            if (!SendAll(s, bytes.substr(cut2))) return;
        } else if (!SendAll(s, answer.fault == TradeAnswer::Fault::Surplus ? bytes + answer.surplus : bytes)) {
            return;
        }
    }
}

}  // namespace peers
