#include "tests/peers/skep/TcServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <span>

#include "crypto/TPKI.h"

namespace peers {

namespace {
constexpr int kKeyType = 0;   // RSA
constexpr int kKeyIndex = 2;  // 1024 bits
constexpr int kSignHash = 7;  // SHA-512
}  // namespace

std::string TcU32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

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
    std::memcpy(r.data(), &clientIp, 4);
    r[4] = static_cast<char>(entryPoint);
    r[5] = static_cast<char>(entryPoint >> 8);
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

TcServer::TcServer(const std::string& blowfishKey)
    : SkepFamilyServer(SkepFamily::F14, SkepCodecKeys{blowfishKey, "", 3, {}}), blowfish_(blowfishKey) {
    std::string pub(TPKI::kPublicKeyRoom, '\0'), priv(TPKI::kPrivateKeyRoom, '\0');
    TPKI::GenerateKeyPair(std::span<uint8_t>(reinterpret_cast<uint8_t*>(pub.data()), pub.size()),
                          std::span<uint8_t>(reinterpret_cast<uint8_t*>(priv.data()), priv.size()), kKeyType, kKeyIndex);
    public_ = pub;
    private_ = priv;
    const std::string key = pub.substr(0, static_cast<size_t>(TPKI::GetKeySize(kKeyType, kKeyIndex, true)));
    info.items[6] = key;
    info.items[29] = Sign(key);
    info.items[33] = TcU32(936);
    info.items[34] = TcU32(936);
    info.items[43] = TcU32(3);
    On(3002, [this](Conn& conn, const SkepPacket& request) { conn.Answer(request, ServerInfoBody()); });
}

std::string TcServer::Sign(const std::string& data) const {
    std::string sig(1024, '\0');
    const int n = TPKI::SignDigest(data.data(), data.size(), reinterpret_cast<uint8_t*>(sig.data()), sig.size(), kKeyType,
                                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(private_.data()),
                                                            private_.size()),
                                   kSignHash, true);
    return sig.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
}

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

void TcServer::Push(uint16_t cmd, const std::string& body) {
    SkepPacket packet;
    packet.id = 0;
    packet.cmd = cmd;
    packet.body = body;
    const std::string bytes = EncodeSkepAnswer(SkepFamily::F14, packet, Keys());
    std::lock_guard lock(openMutex_);
    for (int socket : open_) ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void TcServer::CloseConnections() {
    std::lock_guard lock(openMutex_);
    for (int socket : open_) ::shutdown(socket, SHUT_RDWR);
}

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
