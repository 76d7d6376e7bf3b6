#pragma once
// The fake SKEP server's packet families 11, 14 and 14000 (HTTP): heads, the body codec and a
// scriptable listener. The codec is written from the wire format, not from the client: zlib streams through
// zlib, Blowfish through OpenSSL's BF-ECB, so a mistake shared with the client's packing shows.
// Triple-DES (the core's own 24-byte unit transform) and the session cipher reuse the crypto
// library, which has no outside equivalent.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/peers/proxy/FakeProxy.h"

namespace peers {

enum class SkepFamily { F11 = 11, F14 = 14, F14000 = 14000 };

// The session cipher of kind 1, as negotiated by a shake: cipher number and key text of the
// crypto library's session render, and the digests appended to the plain and to the cipher text.
struct SkepSessionKeys {
    int cipher = -1;  // -1: no session key, kind 1 is refused
    std::string key;
    bool digestPlain = false;
    bool digestCipher = false;
    int digestAlgorithm = 0;
};

struct SkepCodecKeys {
    std::string blowfish = "wuxa417^862=#";
    std::string desKey;  // empty: kind 3 is refused
    int desMode = 3;
    SkepSessionKeys session;
};

struct SkepPacket {
    uint32_t id = 0;
    uint16_t cmd = 0;
    uint8_t msgType = 0;
    uint8_t fragment = 100;
    int compress = 0;  // 0 none, 3 zlib
    int crypt = 0;     // 0 none, 2 Blowfish, 3 DES
    std::string option;  // family 14000: the HTTP head
    std::string body;    // plain
    std::string head;    // a decoded request's head bytes as received
    std::string path;    // family 14000: the request's path; handlers are found by it
};

// The size of the request that starts at data (more than ready while the head is incomplete);
// nullopt for a length no request may have. Family 14000 frames an HTTP request by its
// Content-Length.
std::optional<size_t> SkepRequestSize(SkepFamily family, const uint8_t* data, size_t ready);
// Decodes one whole request packet; nullopt when its head or body is malformed.
std::optional<SkepPacket> DecodeSkepRequest(SkepFamily family, std::string_view packet, const SkepCodecKeys& keys);
// Encodes an answer (family 14 ignores option, type and fragment; family 14000 sends the body as
// an HTTP 200 answer with Content-Length, unpacked). Empty when the body cannot be packed (more
// than 65535 bytes packed, or a refused kind).
std::string EncodeSkepAnswer(SkepFamily family, const SkepPacket& answer, const SkepCodecKeys& keys);
// An error answer with the code and text.
std::string EncodeSkepError(SkepFamily family, uint32_t id, int32_t code, const std::string& text);
// The body of family 14's error answer (4200) with the code and text.
std::string SkepErrorBody14(int32_t code, const std::string& text);
// Encodes a request the way a client would, for tests of the server itself.
std::string EncodeSkepRequest(SkepFamily family, const SkepPacket& request, const SkepCodecKeys& keys);

// Body stages, exposed for known-answer tests.
std::string ZlibCompress(const std::string& plain);
std::optional<std::string> ZlibInflate(const std::string& packed, size_t expected);
std::optional<std::string> BlowfishEcb(const std::string& key, const std::string& data, bool encrypt);

// Serves one family on a loopback port, a thread per connection. Requests go to the handler of
// their command (family 14000: of their path); without one the body is echoed back. Handlers run
// on the connection's thread, one request at a time, so they may keep per-connection state in
// Conn::Keys() (a touch switching the Blowfish key, a shake installing the session key): the
// change applies from the next packet on.
class SkepFamilyServer : public LoopbackServer {
public:
    class Conn {
    public:
        Conn(SkepFamilyServer* server, int socket, SkepCodecKeys keys)
            : server_(server), socket_(socket), keys_(std::move(keys)) {}
        // Answers with the body split into fragments of at most `piece` bytes (family 11). The
        // request's kinds are reused for the answer.
        void Answer(const SkepPacket& request, const std::string& body, size_t piece = 60000);
        // Sends one packet as built by the caller (chosen id, command, type, fragment: pushes).
        void Send(const SkepPacket& packet);
        void Error(const SkepPacket& request, int32_t code, const std::string& text);
        void Raw(const std::string& bytes);
        void Close();
        // This connection's codec keys, copied from the server's when it was accepted.
        SkepCodecKeys& Keys() { return keys_; }
        int Socket() const { return socket_; }

    private:
        SkepFamilyServer* server_;
        int socket_;
        SkepCodecKeys keys_;
    };
    using Handler = std::function<void(Conn&, const SkepPacket&)>;

    explicit SkepFamilyServer(SkepFamily family, SkepCodecKeys keys = {}) : family_(family), keys_(std::move(keys)) {}
    ~SkepFamilyServer() override { Stop(); }

    // Set handlers before Start or between connections; a later call for the same key replaces.
    void On(uint16_t cmd, Handler handler);
    void On(const std::string& path, Handler handler);  // family 14000
    std::vector<SkepPacket> Requests();
    // Whether Requests() keeps every request; a benchmark moving large files turns it off, so the
    // fake does not hold a copy of every block it was sent.
    bool keepRequests = true;
    // Sees each answer body Conn::Answer sends, with its request (set before Start): how the fuzz
    // seed writer keeps what this server answers.
    std::function<void(const SkepPacket& request, const std::string& body)> answerTap;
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
    std::map<std::string, Handler> pathHandlers_;
    std::vector<SkepPacket> requests_;
    std::atomic<int> malformed_{0};
    // What an idle connection keeps while it rests without a thread (EndThreadsWhenIdle): its
    // keys and the bytes of a request not yet whole.
    struct Resting {
        Conn conn;
        std::string buf;
    };
    std::map<int, std::unique_ptr<Resting>> resting_;
};

}  // namespace peers
