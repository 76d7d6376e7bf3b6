#pragma once
// The INet server side of a connection's set-up on loopback (family 11): the touch (9901) with the
// server's crypto parameters, public key and signature, and the key exchange (9902) that hands the
// client a session key enciphered under the client's public key. Each connection keeps its own
// Blowfish key (the client's weak key once the touch brought one) and its session cipher, so a
// request enciphered with the session key reads here only with that key.
//
// Requests of other commands are decoded the same way and passed to the handlers (or answered
// with their body); answers go out plain.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/proxy/FakeProxy.h"
#include "tests/peers/skep/SkepFamilyServer.h"

namespace peers {

class InetServer : public LoopbackServer {
public:
    struct Request {
        SkepPacket packet;
        int crypt = 0;  // as the head said
    };
    // Answers a request with the body of its one plain answer fragment.
    using Handler = std::function<std::string(const SkepPacket& request)>;
    // A fuller answer: fragments (option area, body) in order, the last one final; or an error
    // answer (after the fragments); or the connection dropped instead of answering.
    struct Reply {
        struct Fragment {
            std::string option;
            std::string body;
        };
        std::vector<Fragment> fragments;
        int32_t errorCode = 0;
        std::string errorText;
        bool drop = false;
        // When set, the fragments go out in this order of their indexes (the last index named is
        // the final fragment), so a test can send them repeated or out of order.
        std::vector<size_t> order;
    };
    using ReplyHandler = std::function<Reply(const SkepPacket& request)>;

    // The server's RSA 1024 key pair: the public and the private record.
    struct KeyPair {
        std::string publicKey, privateKey;
        // Reads a key file: the public record followed by the private record; nullopt when the
        // file is missing or its length is not that of the two records.
        static std::optional<KeyPair> Load(const std::string& path);
    };

    // Generates the server's key pair (RSA, 1024 bits) and signs its public key record.
    InetServer();
    // Serves with a fixed key pair (signed with itself), so a client can hold its public record as
    // a pinned certificate.
    explicit InetServer(const KeyPair& keys);
    ~InetServer() override;

    void On(uint16_t cmd, Handler handler);
    void OnReply(uint16_t cmd, ReplyHandler handler);
    // Sends a packet unasked (transaction id 0 unless given) to every open connection.
    void Push(const SkepPacket& packet);
    // Shuts every open connection down.
    void DropConnections();
    std::vector<Request> Requests();
    // Whether Requests() keeps every request; a long fuzzing run turns it off, so the fake does
    // not grow with every call it was sent.
    bool keepRequests = true;
    // Session keys handed out, in order.
    std::vector<std::string> SessionKeys();
    int Malformed() const { return malformed_.load(); }

    // The public key record the client can hold as the certificate of the signing name.
    const std::string& PublicKey() const { return public_; }

    int sessionCipher = 2;       // Blowfish under the session cipher numbering
    bool signKey = true;         // a wrong signature when false
    bool unsignedKey = false;    // an empty signature block when true
    bool garbleSessionKey = false;  // a session key the client cannot decipher
    // When false, enciphered request bodies of commands past the key exchange reach the handlers as
    // they came: a benchmark of the client then does not pay for the server's own deciphering,
    // which the raw round trips it is measured against do not do.
    bool decipherBodies = true;
    // The server's time the touch tells the client; 0 answers this process's clock at each touch,
    // as a real server does, so that the time a client keeps moves on across its reconnections.
    uint32_t serverTime = 1700000000;
    std::string site;            // "host:port" to send as a site when not empty
    int siteKind = 1;
    // When set, the body answered to the touch (or the exchange) in place of the real one.
    std::function<std::string(const std::string& real)> touchAnswer, shakeAnswer;

protected:
    void Serve(int socket) override;

private:
    void Sign();
    std::string TouchAnswer(const SkepPacket& request);
    std::string public_, private_, signature_;
    std::mutex mutex_;
    std::map<uint16_t, Handler> handlers_;
    std::map<uint16_t, ReplyHandler> replyHandlers_;
    std::vector<int> open_;
    std::vector<Request> requests_;
    std::vector<std::string> sessionKeys_;
    std::atomic<int> malformed_{0};
    struct Resting;
    std::map<int, std::unique_ptr<Resting>> resting_;
};

}  // namespace peers
