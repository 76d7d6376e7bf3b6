/*
 * Encodes and decodes the packets of three protocol families and serves them on sockets. Serve
 * gathers bytes, asks SkepRequestSize where a request ends, decodes it and passes it to the
 * handler registered for its command or path, or echoes the body when there is none. Handlers
 * reply through Conn, whose encoders compress before they encrypt, and decoding undoes both in
 * reverse. One mutex guards the handler maps, the stored requests and the resting connections, and
 * it is released before a handler runs.
 */
#include "tests/peers/skep/SkepFamilyServer.h"
#include "tests/peers/skep/LeBytes.h"
#include "tests/peers/skep/KeySchedules.h"

#include <openssl/evp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/provider.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <strings.h>

#include <cstring>
#include <string_view>

#include "crypto/CDes3.h"
#include "crypto/THashRender.h"
#include "crypto/TSessionRender.h"

namespace peers {

namespace {

// Family 11 has the same 14-byte head both ways; family 14 has 12 bytes for requests and 16 for
// answers.
constexpr size_t kHead11 = 14, kReqHead14 = 12, kAnsHead14 = 16;
// Family 14000: an HTTP head longer than this, or a body longer than this, is refused.
constexpr size_t kHttpHeadLimit = 16384, kHttpBodyLimit = 1 << 20;

void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
// Like Put32, writes low byte first over bytes that must already exist, since the string is not
// grown: 4200 becomes 104, 16.
void Put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

// Takes the data by value because the transform runs in place. Only whole 48-byte units are
// accepted; another length, an empty key text or a failed transform gives nullopt.
std::optional<std::string> Des(const SkepCodecKeys& keys, std::string data, bool encrypt) {
    if (keys.desKey.empty() || data.size() % 48) return std::nullopt;
    CDes3* des = Des3For(keys.desKey, keys.desMode);
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    if (!des || !(encrypt ? des->Encrypt(p, data.size()) : des->Decrypt(p, data.size()))) return std::nullopt;
    return data;
}

std::string Digest(const SkepSessionKeys& k, const std::string& data) {
    uint8_t digest[64];
    size_t n = THashRender::Digest(k.digestAlgorithm, data.data(), data.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), n);
}

// Strips and checks a trailing digest; false when it is missing or wrong.
bool TakeDigest(const SkepSessionKeys& k, std::string& data) {
    uint8_t digest[64];
    // Hashing an empty input serves only to learn the digest's length for this algorithm; 0 means
    // there is nothing to check against, which counts as failure.
    const size_t n = THashRender::Digest(k.digestAlgorithm, "", 0, digest);
    if (n == 0 || data.size() < n) return false;
    const std::string body = data.substr(0, data.size() - n);
    if (Digest(k, body) != data.substr(data.size() - n)) return false;
    data = body;
    return true;
}

// Encrypting may add two digests: one of the plain text before sealing, one of the sealed bytes
// after it. Decrypting takes them off in the opposite order, so the outer digest is checked before
// any deciphering. The two ends must agree on both flags, or the digest bytes are taken for data.
std::optional<std::string> Session(const SkepSessionKeys& k, std::string data, bool encrypt) {
    TSessionRender render;
    if (k.cipher < 0 || !render.SetAlgorithm(k.cipher) || !render.SetKey(k.key.data(), k.key.size())) {
        return std::nullopt;
    }
    if (encrypt) {
        if (k.digestPlain) data += Digest(k, data);
        std::string out(render.SealedSize(data.size()) + 64, '\0');
        int n = render.Encrypt(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                               reinterpret_cast<uint8_t*>(out.data()), out.size());
        if (n < 0) return std::nullopt;
        // The buffer was made larger than needed, and the outer digest must follow the real end of
        // the sealed bytes.
        out.resize(static_cast<size_t>(n));
        if (k.digestCipher) out += Digest(k, out);
        return out;
    }
    if (k.digestCipher && !TakeDigest(k, data)) return std::nullopt;
    std::string out(data.size() + 64, '\0');
    int n = render.Decrypt(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                           reinterpret_cast<uint8_t*>(out.data()), out.size());
    if (n < 0) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    if (k.digestPlain && !TakeDigest(k, out)) return std::nullopt;
    return out;
}

// compress-then-encrypt; nullopt for a refused kind.
std::optional<std::string> Pack(const SkepPacket& p, const SkepCodecKeys& keys) {
    std::string data = p.compress == 3 ? ZlibCompress(p.body) : p.body;
    switch (p.crypt) {
    case 0:
        return data;
    case 1:
        return Session(keys.session, data, true);
    case 2:
        // Zero bytes fill up the last 8-byte block: 13 bytes become 16, while 0 stay 0. The head
        // carries the unpacked length, which lets the receiver drop the filling.
        data.resize((data.size() + 7) / 8 * 8, '\0');
        return BlowfishEcb(keys.blowfish, data, true);
    case 3:
        // The same filling, to the 48-byte units Des requires: 50 bytes become 96.
        data.resize((data.size() + 47) / 48 * 48, '\0');
        return Des(keys, data, true);
    default:
        return std::nullopt;
    }
}

// Deciphers, then inflates or cuts to the unpacked length from the head. Plain data may be longer
// than that length because of cipher filling, but never shorter. Kinds of compression other than 0
// and 3 are refused here.
std::optional<std::string> Unpack(int compress, int crypt, std::string packed, size_t unpacked,
                                  const SkepCodecKeys& keys) {
    std::optional<std::string> plain;
    switch (crypt) {
    case 0: plain = std::move(packed); break;
    case 1: plain = Session(keys.session, packed, false); break;
    case 2: plain = packed.size() % 8 ? std::nullopt : BlowfishEcb(keys.blowfish, packed, false); break;
    case 3: plain = Des(keys, packed, false); break;
    default: return std::nullopt;
    }
    if (!plain) return std::nullopt;
    if (compress == 3) return ZlibInflate(*plain, unpacked);
    if (compress != 0 || plain->size() < unpacked) return std::nullopt;
    plain->resize(unpacked);
    return plain;
}

}  // namespace

std::string ZlibCompress(const std::string& plain) {
    // compressBound gives the worst-case size, so the output cannot run out of room; n then
    // returns the real length.
    uLongf n = compressBound(static_cast<uLong>(plain.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(plain.data()),
             static_cast<uLong>(plain.size()));
    out.resize(n);
    return out;
}

// Succeeds only when the stream unfolds to exactly the expected length. Bytes after the end of the
// zlib stream are ignored, so the zeros that Pack adds for a block cipher do no harm.
std::optional<std::string> ZlibInflate(const std::string& packed, size_t expected) {
    std::string out(expected, '\0');
    uLongf n = static_cast<uLongf>(expected);
    uLong src = static_cast<uLong>(packed.size());
    if (uncompress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(packed.data()), &src) !=
            Z_OK ||
        n != expected) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> BlowfishEcb(const std::string& key, const std::string& data, bool encrypt) {
    // The context has padding off, so a partial block could not be finished.
    if (data.size() % 8) return std::nullopt;
    EVP_CIPHER_CTX* ctx = BlowfishFor(key, encrypt);
    if (!ctx) return std::nullopt;
    std::string out(data.size() + 16, '\0');
    int n = 0, tail = 0;
    const bool ok = EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                                     reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1;
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

namespace {

// The value of an HTTP header in head (names without regard to case, blanks around the value
// skipped), or nullopt when the head has no such line.
std::optional<std::string> HeaderValue(std::string_view head, std::string_view name) {
    // Starting at the first CRLF leaves out the request line, so a colon in its target is not
    // taken for a header.
    size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const size_t start = at + 2;
        const size_t end = std::min(head.find("\r\n", start), head.size());
        std::string_view line = head.substr(start, end - start);
        const size_t colon = line.find(':');
        // The colon's place must equal the name's length. A longer name with the same beginning is
        // thus no match, and the comparison stays inside the line, which has no NUL at its end.
        if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            return std::string(value);
        }
        at = end;
    }
    return std::nullopt;
}

// Head length (with its "\r\n\r\n") and body length of an HTTP message that starts at data;
// {0, 0} while the head is incomplete, nullopt when it can never be a request we take.
std::optional<std::pair<size_t, size_t>> HttpFrame(const char* data, size_t ready) {
    std::string_view held(data, ready);
    const size_t end = held.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // A head still open after this many bytes would end beyond the limit, so reading on is
        // pointless.
        if (ready > kHttpHeadLimit) return std::nullopt;
        return std::pair<size_t, size_t>{0, 0};
    }
    const size_t head = end + 4;
    if (head > kHttpHeadLimit) return std::nullopt;
    auto value = HeaderValue(held.substr(0, head), "Content-Length");
    if (!value) return std::pair<size_t, size_t>{head, 0};
    // At most nine digits keep std::stoul from overflowing: 999999999 fits even in 32 bits. The
    // real limit on the body follows below. Signs and inner blanks are refused by the digit check.
    if (value->empty() || value->size() > 9 || value->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const size_t body = std::stoul(*value);
    if (body > kHttpBodyLimit) return std::nullopt;
    return std::pair<size_t, size_t>{head, body};
}

std::optional<SkepPacket> DecodeHttpRequest(std::string_view packet) {
    auto frame = HttpFrame(packet.data(), packet.size());
    // The bytes must be exactly one whole message, with nothing missing and nothing after it.
    if (!frame || frame->first == 0 || packet.size() != frame->first + frame->second) return std::nullopt;
    SkepPacket p;
    p.option = std::string(packet.substr(0, frame->first));
    p.body = std::string(packet.substr(frame->first));
    const size_t lineEnd = p.option.find("\r\n");
    const size_t s1 = p.option.find(' ');
    if (s1 == std::string::npos || s1 >= lineEnd) return std::nullopt;
    const size_t s2 = p.option.find(' ', s1 + 1);
    // The path lies between the first two spaces of the request line: "POST /a HTTP/1.1" has them
    // at 4 and 7, which gives the two characters "/a". Without a second space in the line, the
    // path runs to the line's end.
    p.path = p.option.substr(s1 + 1, std::min(s2, lineEnd) - s1 - 1);
    const auto* b = reinterpret_cast<const uint8_t*>(p.body.data());
    // The id is four bytes at offset 5, hence the minimum of 9. Bodies that are shorter or start
    // with a byte of 32 or more, as printable text does, leave the id as it was.
    if (p.body.size() >= 9 && b[0] < 32) p.id = Get32(b + 5);
    return p;
}

}  // namespace

// Tells how many bytes the request at data needs in all. The result may exceed ready, and the
// caller then reads more and asks again; nullopt means the HTTP head can never be accepted.
std::optional<size_t> SkepRequestSize(SkepFamily family, const uint8_t* data, size_t ready) {
    if (family == SkepFamily::F14000) {
        auto frame = HttpFrame(reinterpret_cast<const char*>(data), ready);
        if (!frame) return std::nullopt;
        // The head's end is not in sight, so its size is unknown; one byte more than is held makes
        // the caller read on.
        if (frame->first == 0) return ready + 1;
        return frame->first + frame->second;
    }
    const size_t head = family == SkepFamily::F11 ? kHead11 : kReqHead14;
    if (ready < head) return head;
    return head + data[5] + Get16(data + 6);  // at most 14 + 255 + 65535: always bounded
}

std::optional<SkepPacket> DecodeSkepRequest(SkepFamily family, std::string_view packet, const SkepCodecKeys& keys) {
    if (family == SkepFamily::F14000) return DecodeHttpRequest(packet);
    auto* d = reinterpret_cast<const uint8_t*>(packet.data());
    const size_t head = family == SkepFamily::F11 ? kHead11 : kReqHead14;
    if (packet.size() < head) return std::nullopt;
    SkepPacket p;
    if (family == SkepFamily::F11) {
        if ((d[0] & 0x0F) != 11) return std::nullopt;
        // Byte 0 holds the family in its low four bits, then two bits of compression and two of
        // cipher: 187 is family 11, compression 3, cipher 2.
        p.compress = (d[0] >> 4) & 3;
        p.crypt = (d[0] >> 6) & 3;
        p.msgType = d[12];
        p.fragment = d[13];
    } else {
        if ((d[0] & 0x0F) != 14) return std::nullopt;
        // Family 14 has one compression bit, turned into kind 3 so that Unpack handles both
        // families alike, and three cipher bits: 126 is family 14, compressed, cipher 3.
        p.compress = (d[0] & 0x10) ? 3 : 0;
        p.crypt = (d[0] >> 5) & 7;
    }
    p.id = Get32(d + 1);
    const size_t option = d[5], packed = Get16(d + 6), unpacked = Get16(d + 8);
    p.cmd = Get16(d + 10);
    // The lengths in the head must account for the whole packet, which also keeps both substr
    // calls below within it.
    if (packet.size() != head + option + packed) return std::nullopt;
    p.option = std::string(packet.substr(head, option));
    p.head = std::string(packet.substr(0, head));
    auto body = Unpack(p.compress, p.crypt, std::string(packet.substr(head + option, packed)), unpacked, keys);
    if (!body) return std::nullopt;
    p.body = std::move(*body);
    return p;
}

// Gives an empty string when the packet cannot be expressed: a cipher that fails or is unknown, or
// a part too long for its length field.
std::string EncodeSkepRequest(SkepFamily family, const SkepPacket& r, const SkepCodecKeys& keys) {
    if (family == SkepFamily::F14000) {
        return "POST " + (r.path.empty() ? std::string("/") : r.path) + " HTTP/1.1\r\nContent-Length:" +
               std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
    }
    // A body neither compressed nor enciphered goes into the frame as it is, not through a packed copy.
    const bool plain = r.compress != 3 && r.crypt == 0;
    std::optional<std::string> packedCopy;
    if (!plain) packedCopy = Pack(r, keys);
    // Points at the body itself or at the packed copy; null when Pack refused.
    const std::string* packed = plain ? &r.body : packedCopy ? &*packedCopy : nullptr;
    // Checked before the head is filled in, because the casts below would silently cut larger
    // lengths: 65536 would be written as 0.
    if (!packed || packed->size() > 65535 || r.body.size() > 65535 || r.option.size() > 255) return {};
    const size_t head = family == SkepFamily::F11 ? kHead11 : kReqHead14;
    std::string s(head, '\0');
    if (family == SkepFamily::F11) {
        s[0] = static_cast<char>(11 | ((r.compress == 3 ? 3 : 0) << 4) | ((r.crypt & 3) << 6));
        s[12] = static_cast<char>(r.msgType);
        s[13] = static_cast<char>(r.fragment);
    } else {
        s[0] = static_cast<char>(14 | (r.compress == 3 ? 0x10 : 0) | ((r.crypt & 7) << 5));
    }
    Put32(s, 1, r.id);
    s[5] = static_cast<char>(r.option.size());
    Put16(s, 6, static_cast<uint32_t>(packed->size()));
    // The length before compression and filling, which Unpack needs to restore the body exactly.
    Put16(s, 8, static_cast<uint32_t>(r.body.size()));
    Put16(s, 10, r.cmd);
    s.reserve(head + r.option.size() + packed->size());
    s += r.option;
    s += *packed;
    return s;
}

// Family 11 answers are laid out like its requests. Family 14 answers have a head of their own,
// with the kind byte at 4 and the id at 5, and no option area, so an option set in the packet is
// not sent.
std::string EncodeSkepAnswer(SkepFamily family, const SkepPacket& a, const SkepCodecKeys& keys) {
    if (family == SkepFamily::F11) return EncodeSkepRequest(family, a, keys);
    if (family == SkepFamily::F14000) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n\r\n" + a.body;
    }
    auto packed = Pack(a, keys);
    if (!packed || packed->size() > 65535 || a.body.size() > 65535) return {};
    std::string s(kAnsHead14, '\0');
    s[4] = static_cast<char>((a.compress == 3 ? 0x10 : 0) | ((a.crypt & 7) << 5));
    Put32(s, 5, a.id);
    Put16(s, 10, a.cmd);
    Put16(s, 12, static_cast<uint32_t>(packed->size()));
    Put16(s, 14, static_cast<uint32_t>(a.body.size()));
    return s + *packed;
}

std::string EncodeSkepError(SkepFamily family, uint32_t id, int32_t code, const std::string& text) {
    if (family == SkepFamily::F14000) {
        // An HTTP failure: the code as the status when it is one, else 500; the text as reason.
        const int status = code >= 100 && code <= 599 ? code : 500;
        return "HTTP/1.1 " + std::to_string(status) + " " + text + "\r\nContent-Length: 0\r\n\r\n";
    }
    SkepPacket e;
    e.id = id;
    if (family == SkepFamily::F11) {
        e.cmd = 100;
        // The body starts with a 12-byte block holding the code at offset 6; the text follows,
        // ended by a NUL.
        e.body.assign(12, '\0');
        Put32(e.body, 6, static_cast<uint32_t>(code));
        e.body += text + '\0';
        return EncodeSkepAnswer(family, e, {});
    }
    e.cmd = 4200;
    e.body = SkepErrorBody14(code, text);
    return EncodeSkepAnswer(family, e, {});
}

std::string SkepErrorBody14(int32_t code, const std::string& text) {
    // Code at packet offset 32 and text at 38: body offsets 16 and 22.
    std::string body(22, '\0');
    Put32(body, 16, static_cast<uint32_t>(code));
    return body + text + '\0';
}

// ---------------------------------------------------------------------------------------------

void SkepFamilyServer::Conn::Raw(const std::string& bytes) {
    // One send may take only part of the bytes, so the loop goes on until all are out or the link
    // fails. MSG_NOSIGNAL turns a peer that has gone into an error return, where SIGPIPE would end
    // the test process.
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// Shuts the link down but keeps the descriptor open, since Serve still reads from it. Requests
// already in its buffer are still handled before recv reports the end.
void SkepFamilyServer::Conn::Close() { ::shutdown(socket_, SHUT_RDWR); }

void SkepFamilyServer::Conn::Send(const SkepPacket& packet) {
    Raw(EncodeSkepAnswer(server_->family_, packet, keys_));
}

// Cuts the body into fragments marked 1, the last one marked 100: 10 bytes with a piece of 4 go
// out as 4, 4 and 2, marked 1, 1 and 100. Each fragment copies the request, so the id, command,
// compression and cipher carry over.
void SkepFamilyServer::Conn::Answer(const SkepPacket& request, const std::string& body, size_t piece) {
    const SkepFamily family = server_->family_;
    if (server_->answerTap) server_->answerTap(request, body);
    if (family != SkepFamily::F11) piece = body.size() + 1;  // always a single last fragment
    // A piece of 0 would never move `at` forward.
    piece = std::max<size_t>(piece, 1);
    size_t at = 0;
    std::string out;
    // The body is tested after the first round, so an empty one still sends a final fragment.
    do {
        SkepPacket a = request;
        a.option.clear();
        a.body = body.substr(at, piece);
        at += a.body.size();
        a.fragment = at >= body.size() ? 100 : 1;
        out += EncodeSkepAnswer(family, a, keys_);
    } while (at < body.size());
    Raw(out);
}

void SkepFamilyServer::Conn::Error(const SkepPacket& request, int32_t code, const std::string& text) {
    Raw(EncodeSkepError(server_->family_, request.id, code, text));
}

void SkepFamilyServer::On(uint16_t cmd, Handler handler) {
    // Registering again replaces the earlier handler. Serve copies handlers under the same lock,
    // so a call already under way keeps the one it started with.
    std::lock_guard lock(mutex_);
    handlers_[cmd] = std::move(handler);
}

void SkepFamilyServer::On(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    pathHandlers_[path] = std::move(handler);
}

std::vector<SkepPacket> SkepFamilyServer::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Takes up the state a resting connection left behind, or starts a new one. The outer loop reads,
// the inner loop handles every whole request in the buffer, and a partial one stays there until
// further bytes complete it.
void SkepFamilyServer::Serve(int socket) {
    std::unique_ptr<Resting> state;
    {
        std::lock_guard lock(mutex_);
        if (auto rested = resting_.find(socket); rested != resting_.end()) {
            // Moved out of the map, so this call alone owns the state while it runs.
            state = std::move(rested->second);
            resting_.erase(rested);
        }
    }
    if (!state) {
        // A client that pipelines its requests (the file service's upload sends its blocks without
        // waiting for the answers) gets answers back to back. With Nagle's rule the second waits
        // for the client's acknowledgement of the first, which the client delays by up to 40 ms:
        // each answer goes out whole at once, as the client's own requests do.
        const int noDelay = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        state.reset(new Resting{Conn(this, socket, keys_), {}});
    }
    Conn& conn = state->conn;
    std::string& buf = state->buf;
    size_t at = 0;  // bytes of buf already taken by whole requests
    char chunk[65536];
    for (;;) {
        char next;
        // The peek neither blocks nor consumes the byte. A peer that has closed gives 0 and not an
        // error, so it does not rest but goes on to the recv below, which ends the call.
        if (EndsThreadsWhenIdle() && ::recv(socket, &next, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
            (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nothing to read: the connection rests, with what it holds, until bytes come.
            buf.erase(0, at);
            {
                std::lock_guard lock(mutex_);
                // Stored before Rest is called, so that the next Serve for this socket finds it.
                // From here on conn and buf belong to whoever takes the entry and must not be
                // touched.
                resting_[socket] = std::move(state);
            }
            Rest(socket);
            return;
        }
        ssize_t n = ::recv(socket, chunk, sizeof(chunk), 0);
        if (n <= 0) return;
        // What earlier requests took goes once per read, not once per request.
        buf.erase(0, at);
        at = 0;
        buf.append(chunk, static_cast<size_t>(n));
        for (;;) {
            // Computed anew each round because `at` moves past every request handled.
            const auto* ready = reinterpret_cast<const uint8_t*>(buf.data()) + at;
            auto size = SkepRequestSize(family_, ready, buf.size() - at);
            if (!size || buf.size() - at < *size) break;
            const InHand inHand(*this);
            auto packet = DecodeSkepRequest(family_, std::string_view(buf).substr(at, *size), conn.Keys());
            at += *size;
            // Bytes that frame correctly but do not decode end the connection without an answer;
            // only the counter shows it.
            if (!packet) {
                malformed_++;
                return;
            }
            // A copy of the handler lets it run without the lock. It may then call On or Requests
            // itself, and a slow one does not hold up other connections.
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                if (keepRequests) requests_.push_back(*packet);
                if (family_ == SkepFamily::F14000) {
                    auto it = pathHandlers_.find(packet->path);
                    if (it != pathHandlers_.end()) handler = it->second;
                } else {
                    auto it = handlers_.find(packet->cmd);
                    if (it != handlers_.end()) handler = it->second;
                }
            }
            if (handler) {
                handler(conn, *packet);
            } else {
                conn.Answer(*packet, packet->body);
            }
        }
    }
}

}  // namespace peers
