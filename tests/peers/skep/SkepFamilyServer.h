#pragma once
// The fake SKEP server's packet families 11 and 14: heads, the body codec and a scriptable
// listener. The codec is written from the wire format, not from the client: zlib streams through
// zlib, Blowfish through OpenSSL's BF-ECB, so a mistake shared with the client's packing shows.
// Triple-DES (the core's own 24-byte unit transform) and the session cipher reuse the crypto
// library, which has no outside equivalent.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/proxy/FakeProxy.h"

namespace peers {

enum class SkepFamily { F11 = 11, F14 = 14 };

struct SkepCodecKeys {
    std::string blowfish = "wuxa417^862=#";
    std::string desKey;  // empty: kind 3 is refused
    int desMode = 3;
};

struct SkepPacket {
    uint32_t id = 0;
    uint16_t cmd = 0;
    uint8_t msgType = 0;
    uint8_t fragment = 100;
    int compress = 0;  // 0 none, 3 zlib
    int crypt = 0;     // 0 none, 2 Blowfish, 3 DES
    std::string option;
    std::string body;  // plain
    std::string head;  // a decoded request's head bytes as received
};

// The size of the request that starts at data (the head's size while it is incomplete); nullopt
// for a length no request may have.
std::optional<size_t> SkepRequestSize(SkepFamily family, const uint8_t* data, size_t ready);
// Decodes one whole request packet; nullopt when its head or body is malformed.
std::optional<SkepPacket> DecodeSkepRequest(SkepFamily family, const std::string& packet, const SkepCodecKeys& keys);
// Encodes an answer (family 14 ignores option, type and fragment). Empty when the body cannot be
// packed (more than 65535 bytes packed, or a refused kind).
std::string EncodeSkepAnswer(SkepFamily family, const SkepPacket& answer, const SkepCodecKeys& keys);
// An error answer with the code and text.
std::string EncodeSkepError(SkepFamily family, uint32_t id, int32_t code, const std::string& text);
// Encodes a request the way a client would, for tests of the server itself.
std::string EncodeSkepRequest(SkepFamily family, const SkepPacket& request, const SkepCodecKeys& keys);

// Body stages, exposed for known-answer tests.
std::string ZlibCompress(const std::string& plain);
std::optional<std::string> ZlibInflate(const std::string& packed, size_t expected);
std::optional<std::string> BlowfishEcb(const std::string& key, const std::string& data, bool encrypt);

class SkepFamilyServer : public LoopbackServer {
public:
    class Conn {
    public:
        Conn(SkepFamilyServer* server, int socket) : server_(server), socket_(socket) {}
        // Answers with the body split into fragments of at most `piece` bytes (family 11).
        void Answer(const SkepPacket& request, const std::string& body, size_t piece = 60000);
        void Error(const SkepPacket& request, int32_t code, const std::string& text);
        void Raw(const std::string& bytes);
        void Close();

    private:
        SkepFamilyServer* server_;
        int socket_;
    };
    using Handler = std::function<void(Conn&, const SkepPacket&)>;

    explicit SkepFamilyServer(SkepFamily family, SkepCodecKeys keys = {}) : family_(family), keys_(std::move(keys)) {}
    ~SkepFamilyServer() override { Stop(); }

    void On(uint16_t cmd, Handler handler);
    std::vector<SkepPacket> Requests();
    // Connections whose bytes did not decode.
    int Malformed() const { return malformed_.load(); }
    SkepFamily Family() const { return family_; }
    const SkepCodecKeys& Keys() const { return keys_; }

protected:
    void Serve(int socket) override;

private:
    const SkepFamily family_;
    const SkepCodecKeys keys_;
    std::mutex mutex_;
    std::map<uint16_t, Handler> handlers_;
    std::vector<SkepPacket> requests_;
    std::atomic<int> malformed_{0};
};

}  // namespace peers
