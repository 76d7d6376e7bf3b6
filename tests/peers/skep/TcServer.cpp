/*
 * Plays the trade-centre side of packet family 14: the constructor makes a key pair and fills the
 * information record, then registers handlers by command with the base server, which decodes
 * packets and calls them on the connection's thread. Handlers copy what they need from info and
 * script under infoMutex and let it go before they answer, so a test may change the script between
 * requests. Open sockets stand in a list of their own under openMutex_, filled and emptied by
 * Serve and read by pushing, closing and waiting. Page counters and the last client key belong to
 * the server, so its connections share them.
 */
#include "tests/peers/skep/TcServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <optional>
#include <span>

#include "crypto/MD5.h"
#include "crypto/TPKI.h"

namespace peers {

namespace {
constexpr int kTcKeyType = 0;   // RSA
constexpr int kTcKeyIndex = 2;  // 1024 bits
constexpr int kTcSignHash = 7;  // SHA-512
}  // namespace

// Shifts put the lowest byte first whatever the host's byte order: 936 (0x3A8) becomes A8 03 00
// 00.
std::string TcU32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// Unused slots stay zero, and the values begin at 1 + 5 * slots: 5 items give (5 + 3) / 4 * 4 = 8
// slots and values from byte 41. A slot holds a length but no offset, so values must follow in
// slot order; walking the map once for both keeps them in step. The count is a single byte, which
// holds up to 255 items.
std::string TcPolymer(const std::map<uint8_t, std::string>& items) {
    const size_t n = items.size();
    const size_t slots = n <= 4 ? 4 : (n + 3) / 4 * 4;
    std::string head(1, static_cast<char>(n));
    std::string values;
    for (const auto& [key, value] : items) {
        head.push_back(static_cast<char>(key));
        head += TcU32(static_cast<uint32_t>(value.size()));
        values += value;
    }
    head.resize(1 + 5 * slots, '\0');
    return head + values;
}

std::string TcServerInfo::Record() const {
    std::string r(44, '\0');
    // Copied in host order: on a little-endian host 0x0100007F lies in memory as 7F 00 00 01. The
    // later memcpy fields rely on the same host order to agree with the shifted ones.
    std::memcpy(r.data(), &clientIp, 4);
    r[4] = static_cast<char>(entryPoint);
    r[5] = static_cast<char>(entryPoint >> 8);
    // The name has bytes 6 to 15. Byte 16 is never written, so even a name of ten characters is
    // followed by a zero.
    std::memcpy(r.data() + 6, name.data(), std::min<size_t>(name.size(), 10));
    r[17] = static_cast<char>(addressMode);
    r[18] = static_cast<char>(securityMode);
    for (int i = 0; i < 6; ++i) r[19 + static_cast<size_t>(i)] = static_cast<char>(securityFlags[i]);
    r[25] = static_cast<char>(keySizeIndex);
    r[26] = static_cast<char>(crypto1);
    r[27] = static_cast<char>(crypto2);
    r[28] = static_cast<char>(options);
    r[29] = static_cast<char>(hashAlgorithm);
    r[30] = static_cast<char>(serverOptions);
    r[31] = static_cast<char>(serverOptions >> 8);
    std::memcpy(r.data() + 32, &noticeId, 4);
    std::memcpy(r.data() + 36, &noticeNumber, 4);
    const std::string ext = TcPolymer(items);
    const uint32_t size = static_cast<uint32_t>(ext.size());
    std::memcpy(r.data() + 40, &size, 4);
    return r + ext;
}

// Registers the handlers before any connection runs, so info is filled without the lock. A test
// that calls On afterwards for one of these commands replaces the handler set here.
TcServer::TcServer(const std::string& blowfishKey)
    : SkepFamilyServer(SkepFamily::F14, SkepCodecKeys{blowfishKey, "", 3, {}}), blowfish_(blowfishKey) {
    std::string pub(TPKI::kPublicKeyRoom, '\0'), priv(TPKI::kPrivateKeyRoom, '\0');
    TPKI::GenerateKeyPair(std::span<uint8_t>(reinterpret_cast<uint8_t*>(pub.data()), pub.size()),
                          std::span<uint8_t>(reinterpret_cast<uint8_t*>(priv.data()), priv.size()), kTcKeyType, kTcKeyIndex);
    public_ = pub;
    private_ = priv;
    // The buffer has the full key room, so it is cut to the size of this key type. The same cut
    // bytes go into item 6 and under the signature of item 29; signing the whole buffer would not
    // match what the client receives.
    const std::string key = pub.substr(0, static_cast<size_t>(TPKI::GetKeySize(kTcKeyType, kTcKeyIndex, true)));
    info.items[6] = key;
    info.items[29] = Sign(key);
    info.items[33] = TcU32(936);
    info.items[34] = TcU32(936);
    info.items[43] = TcU32(3);
    On(3002, [this](Conn& conn, const SkepPacket& request) { conn.Answer(request, ServerInfoBody()); });
    InstallLogin();
}

namespace {

// Gives 0 when fewer than four bytes are left; both callers check the body's length themselves
// first.
uint32_t U32At(const std::string& s, size_t at) {
    if (s.size() < at + 4) return 0;
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

std::string U16(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

// The function number of a call request: simple calls carry it at packet offset 15, function
// calls at 14 (both in the head extension).
int CallFunction(const SkepPacket& p, bool simple) {
    // The option begins after the 12-byte request head, so packet offsets 15 and 14 become 3 and 2
    // here.
    const size_t at = simple ? 3 : 2;
    // Two bytes cannot yield -1, so a head extension that is too short is never taken for a real
    // function number.
    if (p.option.size() < at + 2) return -1;
    return static_cast<uint8_t>(p.option[at]) | (static_cast<uint8_t>(p.option[at + 1]) << 8);
}

// An IX answer block: return code, IX length, IX (with its terminating zero).
std::string Record(int32_t code, const std::string& ix) {
    // The length counts the closing zero: an empty ix goes out as length 1 and one zero byte.
    return TcU32(static_cast<uint32_t>(code)) + TcU32(static_cast<uint32_t>(ix.size() + 1)) + ix + '\0';
}

}  // namespace

std::string TcServer::ClientKey() {
    std::lock_guard lock(infoMutex);
    return clientKey_;
}

// The handlers outlive this call, so the helper lambdas are handed to them by copy and reach the
// server through this.
void TcServer::InstallLogin() {
    // The leading whole blocks of an answer body go Blowfish-enciphered, as the server
    // information does.
    auto encipher = [this](std::string body) {
        // Blowfish takes 8-byte blocks, so up to 7 bytes at the end stay plain: of 530 bytes, 528
        // are enciphered and 2 are not.
        const size_t whole = body.size() / 8 * 8;
        auto head = BlowfishEcb(blowfish_, body.substr(0, whole), true);
        return (head ? *head : std::string()) + body.substr(whole);
    };
    On(3005, [this, encipher](Conn& conn, const SkepPacket& request) {
        // The fixed part is the sealed key's length at 0, room for 516 bytes of it from 2, and the
        // container's length at 518, 522 bytes in all.
        std::string body(522, '\0');
        std::map<uint8_t, std::string> items;
        int cipher;
        std::string sessionKey;
        {
            std::lock_guard lock(infoMutex);
            items[15] = script.entryDict0;
            // Bit 11 is 0x0800. The default options 0x0012 leave it clear, so the second
            // dictionary goes out as item 18.
            items[(info.serverOptions >> 11) & 1 ? 36 : 18] = script.entryDict1;
            cipher = script.sessionCipher;
            sessionKey = script.sessionKey;
        }
        // Body offsets: flags at 16, key block length at 20, key block at 22 (head extension 2).
        const std::string& b = request.body;
        // Without flag bit 0, or with a key length over 516 or past the end of the body, the
        // answer still goes out, with a sealed length of 0.
        if (b.size() >= 22 && (U32At(b, 16) & 1)) {
            const size_t n = static_cast<uint8_t>(b[20]) | (static_cast<uint8_t>(b[21]) << 8);
            if (n <= 516 && b.size() >= 22 + n) {
                std::string key = b.substr(22, n);
                // Undoes the client's packing in the same way as encipher: whole blocks are
                // deciphered and the tail is taken as it came.
                const size_t whole = key.size() / 8 * 8;
                auto head = BlowfishEcb(blowfish_, key.substr(0, whole), false);
                std::string clientKey = (head ? *head : std::string()) + key.substr(whole);
                // The encryption is handed a buffer of the full key room, so a shorter key is
                // filled up with zeros. ClientKey() returns this padded form.
                clientKey.resize(TPKI::kPublicKeyRoom, '\0');
                // PublicEncrypt works in place: the buffer brings the session key in and takes the
                // sealed block out, hence the room beyond the key. The scripted session key must
                // fit in these 512 bytes.
                std::string sealed(512, '\0');
                std::memcpy(sealed.data(), sessionKey.data(), sessionKey.size());
                const int m = TPKI::PublicEncrypt(
                    kTcKeyType, reinterpret_cast<uint8_t*>(sealed.data()), sessionKey.size(), sealed.size(),
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(clientKey.data()), clientKey.size()));
                sealed.resize(m > 0 ? static_cast<size_t>(m) : 0);
                // Both replacements put in as many bytes as they take out, so the body stays 522
                // long and offset 518 below still holds.
                body.replace(0, 2, U16(static_cast<uint16_t>(sealed.size())));
                body.replace(2, sealed.size(), sealed);
                std::lock_guard lock(infoMutex);
                clientKey_ = clientKey;
            }
        }
        const std::string ext = TcPolymer(items);
        body.replace(518, 4, TcU32(static_cast<uint32_t>(ext.size())));
        conn.Answer(request, encipher(body + ext));
        // Switched only after the answer is sent: the client needs that answer to learn the
        // session key, so it cannot already be under it. A scripted cipher of 0 leaves the
        // connection's keys alone.
        if (cipher > 0) {
            conn.Keys().session.cipher = cipher;
            conn.Keys().session.key = sessionKey;
        }
    });
    auto login = [this](Conn& conn, const SkepPacket& request) {
        int32_t code;
        uint32_t startup;
        std::string ix;
        {
            std::lock_guard lock(infoMutex);
            code = script.loginCode;
            startup = script.startupTime;
            ix = script.loginRecord;
        }
        // A nonzero login code travels inside an ordinary answer, in the record's return code, and
        // not as an error packet.
        conn.Answer(request, TcU32(0) + TcU32(startup) + Record(code, ix));
    };
    On(3017, login);
    On(3006, login);
    On(3007, [this](Conn& conn, const SkepPacket& request) {
        std::map<uint8_t, std::string> items;
        bool twice;
        {
            std::lock_guard lock(infoMutex);
            // The added zero counts in the item's length. An empty text leaves the item out
            // instead of sending a lone zero.
            if (!script.configs.empty()) items[16] = script.configs + '\0';
            if (!script.branchNotice.empty()) items[11] = script.branchNotice + '\0';
            const bool newItems = (info.serverOptions >> 11) & 1;
            // The map's key is added to the first item number: type 2 becomes item 19, or 37 with
            // option bit 11.
            for (const auto& [type, dict] : script.funcDicts)
                items[static_cast<uint8_t>((newItems ? 35 : 17) + type)] = dict;
            if (!script.downloads.empty()) items[39] = std::string(1, '\1');
            twice = script.answerTwice;
        }
        const std::string ext = TcPolymer(items);
        // The second word is 1 exactly when a branch notice (item 11) is in the container.
        const std::string body = TcU32(5) + TcU32(items.count(11) ? 1 : 0) + TcU32(static_cast<uint32_t>(ext.size())) + ext;
        conn.Answer(request, body);
        if (twice) conn.Answer(request, body);
    });
    On(3014, [this](Conn& conn, const SkepPacket& request) {
        const std::string& b = request.body;
        // The held count fills bytes 25 to 28, so a request needs at least 29 bytes.
        if (b.size() < 29) return conn.Close();
        const int index = static_cast<uint8_t>(b[4]);
        const uint32_t held = U32At(b, 25);
        std::string dict;
        size_t piece;
        bool wrongOffset, stop;
        uint32_t claimed;
        {
            std::lock_guard lock(infoMutex);
            auto it = script.downloads.find(index);
            if (it != script.downloads.end()) dict = it->second;
            // With a piece of 0 a download would never advance, so at least one byte is sent.
            piece = std::max<size_t>(script.piece, 1);
            wrongOffset = script.pieceWrongOffset;
            stop = script.stopInDownload;
            claimed = script.claimedTotal;
        }
        // A held count above 0 marks a later piece, so the first one is still served before the
        // connection breaks.
        if (held > 0 && stop) return conn.Close();
        if (dict.empty()) return conn.Answer(request, std::string(32, '\0'));
        std::string md5(16, '\0');
        // The digest covers the whole dictionary, not the piece, and so is the same in each
        // answer.
        MD5Digest(dict.data(), dict.size(), reinterpret_cast<uint8_t*>(md5.data()));
        // Clamping keeps substr in range and turns a request at or past the end into an empty
        // part. With 9000 bytes and pieces of 4000, held 8000 gets 1000 bytes and held 9000 gets
        // none.
        const size_t at = std::min<size_t>(held, dict.size());
        const std::string part = dict.substr(at, piece);
        const uint32_t offset = static_cast<uint32_t>(at) + (wrongOffset && at > 0 ? 1 : 0);
        conn.Answer(request, md5 + TcU32(claimed ? claimed : static_cast<uint32_t>(dict.size())) + TcU32(offset) +
                                 TcU32(static_cast<uint32_t>(part.size())) + part);
    });
    auto call = [this](bool simple) {
        return [this, simple](Conn& conn, const SkepPacket& request) {
            const int function = CallFunction(request, simple);
            std::string ix;
            std::optional<std::pair<int32_t, std::string>> error;
            {
                std::lock_guard lock(infoMutex);
                if (auto e = script.errors.find(function); e != script.errors.end()) error = e->second;
                if (simple) {
                    ix = script.simpAnswers[function];
                } else {
                    const auto& pages = script.pages[function];
                    // The counter is kept per function and shared by 3018, 4000 and all
                    // connections; changing script.pages does not set it back. Three pages are
                    // served as 0, 1, 2, 2 and so on, and a call answered with an error uses up a
                    // page too.
                    size_t& at = pageAt_[function];
                    if (!pages.empty()) ix = pages[std::min(at, pages.size() - 1)];
                    ++at;
                }
            }
            if (error) return conn.Error(request, error->first, error->second);
            // A simple call's answer has a zero word before the record; a function call's begins
            // with the return code itself.
            conn.Answer(request, (simple ? TcU32(0) : std::string()) + Record(0, ix));
        };
    };
    On(3013, call(true));
    On(3018, call(false));
    On(4000, call(false));
    On(3001, [this](Conn& conn, const SkepPacket& request) {
        bool silent;
        int storm;
        {
            std::lock_guard lock(infoMutex);
            silent = script.silentHeartbeat;
            storm = script.heartbeatStorm;
        }
        if (silent) return;
        conn.Answer(request, std::string());
        for (int i = 0; i < storm; ++i) {
            SkepPacket extra = request;
            // Starting 1000 above keeps the extra ids apart from the one just answered: request 5
            // with a storm of 2 is followed by 1005 and 1006.
            extra.id = request.id + 1000 + static_cast<uint32_t>(i);
            conn.Answer(extra, std::string());
        }
    });
    On(3008, [](Conn& conn, const SkepPacket& request) { conn.Answer(request, std::string(4, '\0')); });
    On(3009, [](Conn& conn, const SkepPacket& request) { conn.Answer(request, std::string(4, '\0')); });
    On(3023, [](Conn& conn, const SkepPacket& request) { conn.Answer(request, std::string(4, '\0')); });
}

// The buffer is cut to the length SignDigest reports; a result of 0 or less gives an empty string.
std::string TcServer::Sign(const std::string& data) const {
    std::string sig(1024, '\0');
    const int n = TPKI::SignDigest(data.data(), data.size(), reinterpret_cast<uint8_t*>(sig.data()), sig.size(), kTcKeyType,
                                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(private_.data()),
                                                            private_.size()),
                                   kTcSignHash, true);
    return sig.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
}

// Takes infoMutex itself, so the caller must not hold it. The cast is needed because a const
// method cannot lock a plain member mutex. Enciphering works on the copy, outside the lock.
std::string TcServer::ServerInfoBody() const {
    std::string record;
    {
        std::lock_guard lock(const_cast<std::mutex&>(infoMutex));
        record = info.Record();
    }
    const size_t whole = record.size() / 8 * 8;
    auto enciphered = BlowfishEcb(blowfish_, record.substr(0, whole), true);
    return (enciphered ? *enciphered : std::string()) + record.substr(whole);
}

// The packet is encoded once with the server's own keys, not a connection's; that is enough
// because compress and crypt stay 0. Holding the lock through the loop keeps Serve from removing a
// socket meanwhile.
void TcServer::Push(uint16_t cmd, const std::string& body) {
    SkepPacket packet;
    packet.id = 0;
    packet.cmd = cmd;
    packet.body = body;
    const std::string bytes = EncodeSkepAnswer(SkepFamily::F14, packet, Keys());
    std::lock_guard lock(openMutex_);
    for (int socket : open_) ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Shutdown ends the traffic but leaves the descriptor open; each Serve takes its own socket off
// the list once its loop returns.
void TcServer::CloseConnections() {
    std::lock_guard lock(openMutex_);
    for (int socket : open_) ::shutdown(socket, SHUT_RDWR);
}

// Polls every 2 ms and sleeps without the lock, so that Serve can add sockets. The count is
// checked before the clock, so even a wait of 0 ms looks once.
bool TcServer::WaitOpen(size_t n, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard lock(openMutex_);
            if (open_.size() >= n) return true;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The socket is listed before the base loop reads anything, so WaitOpen can count a connection
// that has sent no request. The lock is not held during the loop, or pushes would block until the
// connection ended.
void TcServer::Serve(int socket) {
    {
        std::lock_guard lock(openMutex_);
        open_.push_back(socket);
    }
    SkepFamilyServer::Serve(socket);
    std::lock_guard lock(openMutex_);
    std::erase(open_, socket);
}

}  // namespace peers
