#pragma once
// The 5XH trade gateway on loopback (HTTP, family 14000) with its own key pair of one key type:
//
//   "/Session.dll?CMD=sslbalance"       "I|0|now=<load>&max=<capacity>"
//   "/Session.dll?CMD=ssltouch[&spki=n]" "I|0|type=<bits>&pkey=<percent-encoded Base64 key>&spki=<type>"
//   "/Session.dll?CMD=sslshake"          takes "skey=..." under the connection's Triple-DES key (the
//                                        default key text at first), answers "I|0|Key=<session
//                                        key enciphered with the client's key>" and switches the
//                                        connection to the session key
//   "/Trade.dll?FUNCTYPE=0&FUNCID=0"     the heartbeat's answer text
//   "/Trade.dll?"                        deciphers the call text and answers what the test says,
//                                        enciphered with the session key
//
// Every answer starts with the 20-byte binary head carrying the request's transaction id, the
// session id and the separator. "|" in the answer texts is replaced by the separator.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/skep/SkepFamilyServer.h"

namespace peers {

class FiveXHServer {
public:
    // Generates the gateway's key pair of the type at its default size.
    explicit FiveXHServer(int keyType);
    ~FiveXHServer();

    bool Start() { return server_.Start(); }
    void Stop() { server_.Stop(); }
    uint16_t Port() const { return server_.Port(); }
    int OpenConnections() { return server_.OpenConnections(); }
    // See LoopbackServer::EndThreadsWhenIdle; before Start.
    void EndThreadsWhenIdle(bool on) { server_.EndThreadsWhenIdle(on); }
    int ServingThreads() { return server_.ServingThreads(); }
    void JoinEndedConnections() { server_.JoinEndedConnections(); }
    // Requests being answered right now.
    int Handling() const { return server_.Handling(); }
    int Handled() const { return server_.Handled(); }
    // Off, the gateway keeps no record of the requests and calls: a long run would grow with them.
    void KeepRecords(bool keep) {
        server_.keepRequests = keep;
        keepCalls_ = keep;
    }
    std::vector<SkepPacket> Requests() { return server_.Requests(); }
    // Deciphered call texts ("/Trade.dll?" bodies), in order.
    std::vector<std::string> Calls();
    // The client public key the last shake delivered.
    std::string ClientKey();
    int KeyType() const { return keyType_; }
    int KeyBits() const;
    // The gateway's public key record, as the touch hands it out.
    const std::string& PublicKey() const { return public_; }

    char separator = '|';
    std::string balanceText = "I|0|now=5&max=50";
    std::string heartbeatText = "I|0|alive";
    std::string sessionKey = "gateway-session-3des-key";
    uint64_t sessionId = 0x1122334455667788ull;
    // The answer text of a call (default "0|ok"); answered enciphered unless plainAnswers.
    std::function<std::string(const std::string& call)> onCall;
    bool plainAnswers = false;
    // When set, every trade call is answered with this text, enciphered once per key, without
    // deciphering or keeping the call: a benchmark of the client then does not pay for the
    // gateway's own Triple-DES, which the raw round trips it is measured against do not do.
    std::optional<std::string> cannedAnswer;
    // When not 0, call answers claim this Content-Length whatever their size.
    std::atomic<int> lyingLength{0};
    // When set, the touch, shake and call answers are the head (its enciphered flag as given)
    // followed by the text as it is, with nothing read, deciphered or switched on the gateway's
    // side: the answers of a broken gateway. Without the head, the answer is the text alone
    // (what a server that is no gateway answers). A head whose first byte is not zero is a binary
    // answer of some other server: it still carries the request's transaction id, so the client
    // matches it to its request.
    void SetRawAnswers(std::optional<std::pair<bool, std::string>> raw, bool withHead = true, uint8_t headFirst = 0);
    // The touch's answer text: the gateway's key type, size and public key.
    std::string TouchText() const;

private:
    std::string Head(const SkepPacket& request, bool enciphered, uint8_t first = 0) const;
    // Answers the request with the raw answer when one is set.
    bool AnsweredRaw(SkepFamilyServer::Conn& conn, const SkepPacket& request);
    std::string Text(const std::string& text) const;

    SkepFamilyServer server_;
    int keyType_;
    int keyIndex_;
    std::string public_, private_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::atomic<bool> keepCalls_{true};
    std::string clientKey_;
    std::optional<std::pair<bool, std::string>> raw_;
    bool rawHead_ = true;
    uint8_t rawHeadFirst_ = 0;
};

}  // namespace peers
