/*
 * Plays the server end of the INet set-up over loopback sockets, then answers further commands
 * through registered handlers or by echoing the body. For a connection, Serve gathers bytes until
 * a whole packet is there, Decode opens it with that connection's keys, and the request goes to a
 * reply handler, a plain handler, the touch, the exchange or the echo, tried in that order. The
 * touch can replace the Blowfish key and the exchange sets the session cipher, so later requests
 * depend on both having run. Handlers, open sockets, records and resting connections are shared
 * under mutex_; the keys belong to one connection.
 */
#include "tests/peers/skep/InetServer.h"
#include "tests/peers/skep/LeBytes.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>

#include "crypto/TPKI.h"
#include "crypto/TSessionRender.h"

namespace peers {

// A connection's keys: named outside the file's own namespace, as a resting connection keeps them
// in the server.
namespace inet_server {
// Starts with the codec's default Blowfish key until a touch brings another. The session may be
// used for deciphering once hasSession is true, which takes a completed exchange.
struct Connection {
    std::string blowfish = SkepCodecKeys{}.blowfish;
    TSessionRender session;
    bool hasSession = false;
};
}  // namespace inet_server

namespace {

using inet_server::Connection;

constexpr int kKeyType = 0;  // RSA
constexpr int kKeyIndex = 2; // 1024 bits
constexpr int kSignHash = 7; // SHA-512
// Head layout as read below: flags at 0 (crypt in the top two bits, compress in the next two), id
// at 1, option length at 5, packed length at 6, unpacked length at 8, command at 10, type at 12,
// fragment at 13.
constexpr size_t kInetHead = 14;
// Serve reads the bodies of these two commands itself, so Decode opens them even when deciphering
// is turned off.
constexpr uint16_t kTouchCmd = 9901;
constexpr uint16_t kExchangeCmd = 9902;


// Low byte first: 300 goes out as 2C 01. Bits above the sixteenth are dropped, so values must stay
// below 65536.
void Add16(std::string& s, size_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void AddBlock(std::string& s, const std::string& block) {
    Add16(s, block.size());
    s += block;
}

// A block of the bytes at *at: 2-byte length, then the bytes; nullopt when they run out.
std::optional<std::string> TakeBlock(const std::string& s, size_t* at) {
    // Both length bytes must be there before they are read. *at moves on success alone, so a
    // failed call leaves the position as it was. From 03 00 a b c at 0 the block is "abc" and *at
    // becomes 5.
    if (s.size() < *at + 2) return std::nullopt;
    size_t n = Get16(reinterpret_cast<const uint8_t*>(s.data() + *at));
    if (s.size() < *at + 2 + n) return std::nullopt;
    std::string block = s.substr(*at + 2, n);
    *at += 2 + n;
    return block;
}


// The head's fields and the option area, the body as it came (still packed).
std::optional<InetServer::Request> Undeciphered(const std::string& packet) {
    // Reads the head without a length check of its own: the caller must have made sure of 14
    // bytes, as Decode does.
    auto* d = reinterpret_cast<const uint8_t*>(packet.data());
    const size_t option = d[5], packed = Get16(d + 6);
    // The lengths in the head must account for the packet exactly: option 4 and packed 20 need 38
    // bytes.
    if (packet.size() != kInetHead + option + packed) return std::nullopt;
    InetServer::Request r;
    r.crypt = (d[0] >> 6) & 3;
    r.packet.id = Get32(d + 1);
    r.packet.cmd = Get16(d + 10);
    r.packet.msgType = d[12];
    r.packet.fragment = d[13];
    r.packet.crypt = r.crypt;
    r.packet.option = packet.substr(kInetHead, option);
    r.packet.body = packet.substr(kInetHead + option, packed);
    return r;
}

// One request packet decoded with the connection's keys; session-ciphered bodies need its session.
// With `decipher` off, enciphered bodies of anything but the set-up commands stay as they came.
std::optional<InetServer::Request> Decode(const std::string& packet, Connection& c, bool decipher) {
    auto* d = reinterpret_cast<const uint8_t*>(packet.data());
    if (packet.size() < kInetHead) return std::nullopt;
    const int crypt = (d[0] >> 6) & 3;
    if (!decipher && crypt != 0 && Get16(d + 10) != kTouchCmd && Get16(d + 10) != kExchangeCmd)
        return Undeciphered(packet);
    InetServer::Request r;
    r.crypt = crypt;
    // Plain bodies and those under the connection's Blowfish key go through the shared codec;
    // crypt 1 needs the session object, which the codec's keys do not carry, and is taken apart by
    // hand below.
    if (crypt != 1) {
        SkepCodecKeys keys;
        keys.blowfish = c.blowfish;
        auto p = DecodeSkepRequest(SkepFamily::F11, packet, keys);
        if (!p) return std::nullopt;
        r.packet = *p;
        return r;
    }
    if (!c.hasSession) return std::nullopt;
    const size_t option = d[5], packed = Get16(d + 6), unpacked = Get16(d + 8);
    if (packet.size() != kInetHead + option + packed) return std::nullopt;
    std::string body = packet.substr(kInetHead + option, packed);
    // Deciphers in place; n is the length of the result and a negative n means failure.
    int n = c.session.Decrypt(reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                              reinterpret_cast<uint8_t*>(body.data()), body.size());
    if (n < 0) return std::nullopt;
    body.resize(static_cast<size_t>(n));
    // A first byte of 0x70 gives crypt 1 and compress 3, the value that marks a zlib body.
    const int compress = (d[0] >> 4) & 3;
    if (compress == 3) {
        auto plain = ZlibInflate(body, unpacked);
        if (!plain) return std::nullopt;
        body = *plain;
    } else if (body.size() < unpacked) {
        // A deciphered body may be longer than the head's unpacked length, but a shorter one would
        // be filled up with zeros by the resize below, so it is refused.
        return std::nullopt;
    }
    // Cuts what the cipher left past the real end: 24 deciphered bytes with an unpacked length of
    // 20 become 20.
    body.resize(unpacked);
    r.packet.id = Get32(d + 1);
    r.packet.cmd = Get16(d + 10);
    r.packet.msgType = d[12];
    r.packet.fragment = d[13];
    r.packet.crypt = 1;
    r.packet.option = packet.substr(kInetHead, option);
    r.packet.body = body;
    return r;
}

}  // namespace

// The records keep their full room here, zero-filled past the key; users of the public record cut
// it to GetKeySize. Sign comes last because it reads both records.
InetServer::InetServer() {
    std::string pub(TPKI::kPublicKeyRoom, '\0'), priv(TPKI::kPrivateKeyRoom, '\0');
    TPKI::GenerateKeyPair(std::span<uint8_t>(reinterpret_cast<uint8_t*>(pub.data()), pub.size()),
                          std::span<uint8_t>(reinterpret_cast<uint8_t*>(priv.data()), priv.size()), kKeyType,
                          kKeyIndex);
    public_ = pub;
    private_ = priv;
    Sign();
}

InetServer::InetServer(const KeyPair& keys) : public_(keys.publicKey), private_(keys.privateKey) {
    // Records from Load have their exact length; they are padded to the same room a generated pair
    // has.
    public_.resize(TPKI::kPublicKeyRoom, '\0');
    private_.resize(TPKI::kPrivateKeyRoom, '\0');
    Sign();
}

std::optional<InetServer::KeyPair> InetServer::KeyPair::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto pub = static_cast<size_t>(TPKI::GetKeySize(kKeyType, kKeyIndex, true));
    const auto priv = static_cast<size_t>(TPKI::GetKeySize(kKeyType, kKeyIndex, false));
    // The two records have no separator, so the total length is the one check that the split falls
    // in the right place.
    if (bytes.size() != pub + priv) return std::nullopt;
    return KeyPair{bytes.substr(0, pub), bytes.substr(pub)};
}

void InetServer::Sign() {
    const std::string& pub = public_;
    const std::string& priv = private_;
    // Signs the record itself without its padding, the same bytes TouchAnswer sends.
    const int size = TPKI::GetKeySize(kKeyType, kKeyIndex, true);
    std::string sig(1024, '\0');
    int n = TPKI::SignDigest(pub.data(), static_cast<size_t>(size), reinterpret_cast<uint8_t*>(sig.data()), sig.size(),
                             kKeyType, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(priv.data()), priv.size()),
                             kSignHash, true);
    // A failed signing leaves the signature empty, and the touch then carries an empty signature
    // block.
    signature_ = sig.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
}

// Replaces an earlier handler of the command. Serve copies the handler for each request, so a
// change counts from the next lookup on.
void InetServer::On(uint16_t cmd, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[cmd] = std::move(handler);
}

// Takes precedence over a handler set with On for the same command.
void InetServer::OnReply(uint16_t cmd, ReplyHandler handler) {
    std::lock_guard lock(mutex_);
    replyHandlers_[cmd] = std::move(handler);
}

void InetServer::Push(const SkepPacket& packet) {
    const std::string bytes = EncodeSkepAnswer(SkepFamily::F11, packet, {});
    std::lock_guard lock(mutex_);
    // Resting connections are still listed in open_, so they get the packet too. MSG_NOSIGNAL
    // keeps a peer that has gone from raising SIGPIPE.
    for (int socket : open_) ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void InetServer::DropConnections() {
    std::lock_guard lock(mutex_);
    // Shutdown leaves the descriptor open: a Serve blocked in recv wakes with 0 and leaves through
    // its own clean-up, which takes the socket off the list.
    for (int socket : open_) ::shutdown(socket, SHUT_RDWR);
}

std::vector<InetServer::Request> InetServer::Requests() {
    std::lock_guard lock(mutex_);
    // A copy, so a test can walk it while connections go on adding requests.
    return requests_;
}

std::vector<std::string> InetServer::SessionKeys() {
    std::lock_guard lock(mutex_);
    return sessionKeys_;
}

// Builds 16 address bytes, 20 zero bytes and the 4-byte time, 40 in all, then one length-prefixed
// block with the crypto parameters, key, signature and optional site.
std::string InetServer::TouchAnswer(const SkepPacket& request) {
    std::string body(16, '\0');
    body[15] = 9;  // the client's address as seen here: 0.0.0.9 in the IPv4 form
    body += std::string(20, '\0');
    const uint32_t now = serverTime ? serverTime : static_cast<uint32_t>(std::time(nullptr));
    std::string time(4, '\0');
    // Low byte first: 1700000000 (0x6553F100) goes out as 00 F1 53 65.
    for (int i = 0; i < 4; i++) time[static_cast<size_t>(i)] = static_cast<char>(now >> (8 * i));
    body += time;
    std::string block;
    block.push_back(static_cast<char>(kKeyType));
    block.push_back(static_cast<char>(kKeyIndex));
    block.push_back(static_cast<char>(sessionCipher));
    block.push_back(3);  // crypto option
    block.push_back(0);  // no digest of the plain text
    block.push_back(0);  // no digest of the cipher text
    block.push_back(0);
    const size_t keySize = static_cast<size_t>(TPKI::GetKeySize(kKeyType, kKeyIndex, true));
    AddBlock(block, public_.substr(0, keySize));
    std::string sig = signature_;
    // Spoils one byte and keeps the length, so the block still parses and the signature itself is
    // what fails. unsignedKey, applied next, overrides this.
    if (!signKey && !sig.empty()) sig[0] = static_cast<char>(sig[0] ^ 0x55);
    if (unsignedKey) sig.clear();
    AddBlock(block, sig);
    // The site is a tail inside the block, covered by its length; without a site the block ends at
    // the signature.
    if (!site.empty()) {
        block.push_back(static_cast<char>(siteKind));
        block += site;
        block.push_back('\0');
        Add16(block, 7709);
    }
    AddBlock(body, block);
    (void)request;
    return body;
}

// Stop has to run here, while the mutex, the maps and this class's Serve still exist for the
// connection threads; in the base destructor they would already be gone.
InetServer::~InetServer() { Stop(); }

// What an idle connection keeps while it rests without a thread (EndThreadsWhenIdle): its keys and
// the bytes of a request not yet whole.
struct InetServer::Resting {
    Connection conn;
    std::string buf;
};

void InetServer::Serve(int socket) {
    // A client sends its requests without waiting for the answers (a cloud task and the watch-list
    // store's each ask at once), so two answers often leave back to back. With Nagle's rule the
    // second waits for the client's acknowledgement of the first, which the client delays by 40 ms:
    // each answer goes out whole at once, as the client's own requests do.
    const int noDelay = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    std::unique_ptr<Resting> state;
    {
        std::lock_guard lock(mutex_);
        if (auto rested = resting_.find(socket); rested != resting_.end()) {
            // A socket coming back from rest resumes with its keys and partial request. It is
            // still in open_, and adding it again would send it each push twice.
            state = std::move(rested->second);
            resting_.erase(rested);
        } else {
            open_.push_back(socket);
        }
    }
    if (!state) state = std::make_unique<Resting>();
    Connection& c = state->conn;
    std::string& buf = state->buf;
    // A resting connection stays open: pushes and a drop still reach it.
    bool rests = false;
    // Runs on every return from Serve. It holds rests by reference, so the value at the moment of
    // leaving decides whether the socket stays listed.
    struct Forget {
        InetServer* server;
        int socket;
        const bool& rests;
        ~Forget() {
            if (rests) return;
            std::lock_guard lock(server->mutex_);
            std::erase(server->open_, socket);
        }
    } forget{this, socket, rests};
    // send may take part of the bytes, so the rest is sent in further rounds. An error ends the
    // writing silently.
    auto raw = [socket](const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    };
    char chunk[65536];
    // Starts from the request so that id, command and type match what the client waits for, then
    // makes it one final, plain, uncompressed fragment.
    auto answer = [&](const SkepPacket& request, const std::string& body) {
        SkepPacket a = request;
        a.option.clear();
        a.body = body;
        a.fragment = 100;
        a.compress = 0;
        a.crypt = 0;
        raw(EncodeSkepAnswer(SkepFamily::F11, a, {}));
    };
    for (;;) {
        char next;
        // The peek leaves the byte in the socket. A closed peer gives 0 here, not an error, and
        // goes on to the recv below, which ends the connection.
        if (EndsThreadsWhenIdle() && ::recv(socket, &next, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
            (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nothing to read: the connection rests, with what it holds, until bytes come.
            rests = true;
            {
                std::lock_guard lock(mutex_);
                // The state must be stored before Rest, as another thread may then serve this
                // socket. c and buf refer into it and must not be touched afterwards.
                resting_[socket] = std::move(state);
            }
            Rest(socket);
            return;
        }
        ssize_t n = ::recv(socket, chunk, sizeof(chunk), 0);
        if (n <= 0) return;
        buf.append(chunk, static_cast<size_t>(n));
        // One read can bring several requests or a part of one: whole ones are answered in turn
        // and the remainder waits in buf.
        for (;;) {
            auto size = SkepRequestSize(SkepFamily::F11, reinterpret_cast<const uint8_t*>(buf.data()), buf.size());
            if (!size || buf.size() < *size) break;
            const InHand inHand(*this);
            auto request = Decode(buf.substr(0, *size), c, decipherBodies);
            buf.erase(0, *size);
            if (!request) {
                malformed_++;
                return;
            }
            const SkepPacket& p = request->packet;
            // Handlers are copied under the lock and called without it, so they may call Push or
            // On, which take the same mutex.
            Handler handler;
            ReplyHandler replyHandler;
            {
                std::lock_guard lock(mutex_);
                if (keepRequests) requests_.push_back(*request);
                auto it = handlers_.find(p.cmd);
                if (it != handlers_.end()) handler = it->second;
                auto reply = replyHandlers_.find(p.cmd);
                if (reply != replyHandlers_.end()) replyHandler = reply->second;
            }
            if (replyHandler) {
                Reply reply = replyHandler(p);
                if (reply.drop) return;
                std::vector<size_t> order = reply.order;
                if (order.empty()) {
                    for (size_t i = 0; i < reply.fragments.size(); ++i) order.push_back(i);
                }
                std::string out;
                for (size_t k = 0; k < order.size(); ++k) {
                    if (order[k] >= reply.fragments.size()) continue;
                    SkepPacket a = p;
                    a.option = reply.fragments[order[k]].option;
                    a.body = reply.fragments[order[k]].body;
                    // The number follows the fragment's index, the final mark its place in the
                    // order: three fragments in order 1, 0, 2 go out as 2, 1, 100. With an error
                    // code none is marked final, as the error ends the answer.
                    const bool last = k + 1 == order.size() && !reply.errorCode;
                    a.fragment = last ? 100 : static_cast<uint8_t>(order[k] + 1);
                    a.compress = 0;
                    a.crypt = 0;
                    out += EncodeSkepAnswer(SkepFamily::F11, a, {});
                }
                if (reply.errorCode) out += EncodeSkepError(SkepFamily::F11, p.id, reply.errorCode, reply.errorText);
                // The fragments and the error leave in one piece, so the client may find several
                // in a single read.
                raw(out);
            } else if (handler) {
                answer(p, handler(p));
            } else if (p.cmd == kTouchCmd) {
                // The client's key is the 16 bytes from 63 to 78. A zero first byte or a short
                // body keeps the present key.
                if (p.body.size() >= 80 && p.body[63] != '\0') c.blowfish = p.body.substr(63, 16);
                std::string body = TouchAnswer(p);
                answer(p, touchAnswer ? touchAnswer(body) : body);
            } else if (p.cmd == kExchangeCmd) {
                // One leading byte comes before the block, both in the body and inside the block;
                // both are skipped.
                size_t at = 1;
                auto keyBlock = TakeBlock(p.body, &at);
                size_t in = 1;
                std::optional<std::string> pub = keyBlock ? TakeBlock(*keyBlock, &in) : std::nullopt;
                if (!pub) {
                    malformed_++;
                    return;
                }
                // The leading multiple of 8 bytes came enciphered with the connection's key.
                size_t ciphered = pub->size() / 8 * 8;
                auto head = BlowfishEcb(c.blowfish, pub->substr(0, ciphered), false);
                if (!head) {
                    malformed_++;
                    return;
                }
                std::string clientKey = *head + pub->substr(ciphered);
                clientKey.resize(TPKI::kPublicKeyRoom, '\0');
                // Connections shake hands on threads of their own: each key gets its number and
                // its place in the list at once.
                std::string key;
                {
                    std::lock_guard lock(mutex_);
                    key = "session-" + std::to_string(sessionKeys_.size() + 1) + "-k";
                    sessionKeys_.push_back(key);
                }
                std::string sealed(512, '\0');
                // The key goes to the front of the larger buffer because PublicEncrypt works in
                // place and its result needs more room than the key.
                std::memcpy(sealed.data(), key.data(), key.size());
                int m = TPKI::PublicEncrypt(
                    kKeyType, reinterpret_cast<uint8_t*>(sealed.data()), key.size(), sealed.size(),
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(clientKey.data()), clientKey.size()));
                sealed.resize(m > 0 ? static_cast<size_t>(m) : 0);
                if (garbleSessionKey && !sealed.empty()) sealed.pop_back();  // one byte short: undecipherable
                std::string inner;
                // Mirrors the nesting of the request: a 128-byte sealed key makes an inner block
                // of 130 bytes and a body of 133.
                AddBlock(inner, sealed);
                std::string body(1, '\0');
                AddBlock(body, inner);
                answer(p, shakeAnswer ? shakeAnswer(body) : body);
                c.session.SetAlgorithm(sessionCipher);
                // The answer has gone out, but this thread reads the next request only after this,
                // so the session is ready in time. If SetKey fails, session-ciphered bodies go on
                // being refused.
                c.hasSession = c.session.SetKey(key.data(), key.size());
            } else {
                answer(p, p.body);
            }
        }
    }
}

}  // namespace peers
