/*
 * Answers a trade client's HTTP requests through handlers set up in the constructor, one per URL.
 * The connection's desKey carries the state between them: the balance call sets the default key
 * text, the shake uses it to read the client's public key and then switches to sessionKey, and
 * trade calls are deciphered and answered under whatever key is in force. Raw answers come before
 * all of this in the touch, shake and call handlers. The mutex guards the raw answer and the
 * recorded calls and client key, while settings such as onCall and separator are read without it.
 */
#include "tests/peers/skep/FiveXHServer.h"
#include "tests/peers/skep/LeBytes.h"

#include <cstring>
#include <span>

#include "clib/clibText.h"
#include "crypto/CDes3.h"
#include "tests/peers/skep/KeySchedules.h"
#include "crypto/TPKI.h"
#include "platform/sys/Settings.h"

namespace peers {

namespace {

// Base64 turns 3 bytes into 4 characters; the 8 extra bytes leave space for padding. Like the
// helpers below, it returns an empty string when the library reports no length.
std::string KeyBase64(const std::string& bytes) {
    std::string out(bytes.size() * 4 / 3 + 8, '\0');
    int n = clibBase64Encode(bytes.data(), static_cast<int>(bytes.size()), out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string Unbase64(const std::string& text) {
    std::string out(text.size() + 8, '\0');
    int n = clibBase64Decode(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string UrlEncode(const std::string& text) {
    // Percent-encoding turns a byte into at most three characters; one more is kept for the end.
    std::string out(text.size() * 3 + 1, '\0');
    int n = clibUrlEncode(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string UrlDecode(const std::string& text) {
    std::string out(text.size() + 1, '\0');
    int n = clibFormUrlDecode(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The connection's Triple-DES key text in force; empty when none.
std::string DefaultKeyText() { return std::string(sys::Settings::shared().secret("Tokens.trade_key_text").reveal()); }

// Deciphers or enciphers whole 24-byte units under the key text (mode 3).
bool Des3(const std::string& key, std::string& data, bool encrypt) {
    CDes3* des = Des3For(key, 3);
    // Works in place on whole units only, so callers pad with zeros before enciphering.
    if (!des || data.size() % des->UnitSize() != 0) return false;
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    return encrypt ? des->Encrypt(p, data.size()) : des->Decrypt(p, data.size());
}

}  // namespace

FiveXHServer::FiveXHServer(int keyType)
    : server_(SkepFamily::F14000), keyType_(keyType), keyIndex_(TPKI::kDefaultIndex) {
    std::string pub(TPKI::kPublicKeyRoom, '\0'), priv(TPKI::kPrivateKeyRoom, '\0');
    TPKI::GenerateKeyPair(std::span<uint8_t>(reinterpret_cast<uint8_t*>(pub.data()), pub.size()),
                          std::span<uint8_t>(reinterpret_cast<uint8_t*>(priv.data()), priv.size()), keyType_, keyIndex_);
    // The public key is cut to its record size because the touch hands it out; the private key
    // stays in its full buffer, as it is only used here.
    public_ = pub.substr(0, static_cast<size_t>(TPKI::GetKeySize(keyType_, keyIndex_, true)));
    private_ = priv;

    using Conn = SkepFamilyServer::Conn;
    server_.On("/Session.dll?CMD=sslbalance", [this](Conn& c, const SkepPacket& r) {
        // Puts the default key in force again even after a shake, so that a new shake can be read.
        c.Keys().desKey = DefaultKeyText();
        c.Answer(r, Head(r, false) + Text(balanceText));
    });
    // Needs no key and ignores raw answers, so the heartbeat keeps working while those are set.
    server_.On("/Trade.dll?FUNCTYPE=0&FUNCID=0", [this](Conn& c, const SkepPacket& r) {
        c.Answer(r, Head(r, false) + Text(heartbeatText));
    });
    auto touch = [this](Conn& c, const SkepPacket& r) {
        if (AnsweredRaw(c, r)) return;
        c.Answer(r, Head(r, false) + Text(TouchText()));
    };
    server_.On("/Session.dll?CMD=ssltouch", touch);
    // Whichever type the client asks for, the answer names the gateway's own.
    for (int type = 1; type <= 4; ++type) server_.On("/Session.dll?CMD=ssltouch&spki=" + std::to_string(type), touch);
    server_.On("/Session.dll?CMD=sslshake", [this](Conn& c, const SkepPacket& r) {
        if (AnsweredRaw(c, r)) return;
        std::string body = r.body.size() > 20 ? r.body.substr(20) : std::string();
        // The order matters: the text is deciphered in place first, and only then can its prefix
        // be compared.
        if (c.Keys().desKey.empty() || !Des3(c.Keys().desKey, body, false) || body.compare(0, 5, "skey=") != 0) {
            c.Answer(r, Head(r, false) + Text("E|-2|bad shake"));
            return;
        }
        // c_str() stops at the first zero, which drops the padding of the last cipher unit.
        std::string sealed = Unbase64(UrlDecode(std::string(body.c_str() + 5)));
        // Spare room for the decryption, which is given the data's length and the buffer's size
        // separately.
        sealed.resize(sealed.size() + 4096, '\0');
        int n = TPKI::PrivateDecrypt(keyType_, reinterpret_cast<uint8_t*>(sealed.data()), sealed.size() - 4096,
                                     sealed.size(),
                                     std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(private_.data()),
                                                              private_.size()));
        std::string clientKey = n > 0 ? Unbase64(sealed.substr(0, static_cast<size_t>(n))) : std::string();
        {
            // Stored before the results are checked, so after a failed decryption ClientKey
            // returns an empty string rather than an earlier shake's key.
            std::lock_guard lock(mutex_);
            clientKey_ = clientKey;
        }
        clientKey.resize(TPKI::kPublicKeyRoom, '\0');
        std::string key = sessionKey;
        key.resize(key.size() + 4096, '\0');
        int m = TPKI::PublicEncrypt(keyType_, reinterpret_cast<uint8_t*>(key.data()), sessionKey.size(), key.size(),
                                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(clientKey.data()),
                                                             clientKey.size()));
        if (n <= 0 || m <= 0) {
            c.Answer(r, Head(r, false) + Text("E|-2|bad client key"));
            return;
        }
        c.Answer(r, Head(r, false) + Text("I|0|Key=" + UrlEncode(KeyBase64(key.substr(0, static_cast<size_t>(m))))));
        // Reached only by a shake that succeeded; a failed one leaves the earlier key in force,
        // and the client can try again.
        c.Keys().desKey = sessionKey;
    });
    server_.On("/Trade.dll?", [this](Conn& c, const SkepPacket& r) {
        if (AnsweredRaw(c, r)) return;
        if (cannedAnswer) {
            // Each connection serves on its own thread; its key rarely changes.
            thread_local std::string key, text, enciphered;
            if (c.Keys().desKey.empty()) {
                c.Answer(r, Head(r, false) + Text("E|-2|cannot read"));
                return;
            }
            // The separator is put in before the comparison, so a change of it or of the text
            // renews the cached cipher text, as a new key does.
            const std::string wanted = Text(*cannedAnswer);
            if (key != c.Keys().desKey || text != wanted) {
                key = c.Keys().desKey;
                text = wanted;
                enciphered = text;
                // Pads with zeros to the next multiple of 24: 5 bytes become 24, 24 stay 24 and 25
                // become 48.
                enciphered.resize((enciphered.size() + 23) / 24 * 24, '\0');
                Des3(key, enciphered, true);
            }
            c.Answer(r, Head(r, true) + enciphered);
            return;
        }
        std::string body = r.body.size() > 20 ? r.body.substr(20) : std::string();
        if (c.Keys().desKey.empty() || !Des3(c.Keys().desKey, body, false)) {
            c.Answer(r, Head(r, false) + Text("E|-2|cannot read"));
            return;
        }
        // Ends the call text at its first zero, leaving out the client's padding.
        const std::string call(body.c_str());
        {
            std::lock_guard lock(mutex_);
            if (keepCalls_) calls_.push_back(call);
        }
        // Runs outside the mutex, so the callback may itself use Calls() or ClientKey().
        // Connections serve on their own threads, so it can be entered by several at once and must
        // guard what it shares.
        std::string text = onCall ? onCall(call) : std::string("0|ok");
        std::string answer = text;
        bool enciphered = !plainAnswers;
        if (enciphered) {
            answer.resize((answer.size() + 23) / 24 * 24, '\0');
            Des3(c.Keys().desKey, answer, true);
        }
        // The head's flag has to agree with the body, as it tells the client whether to decipher.
        const std::string whole = Head(r, enciphered) + answer;
        if (int lie = lyingLength.load()) {
            // Sent raw so that the false length reaches the client; a value above the real size
            // promises bytes that do not follow.
            c.Raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(lie) + "\r\n\r\n" + whole);
            return;
        }
        c.Answer(r, whole);
    });
}

// Stopped by hand because server_ is declared before mutex_ and the other private state, and so
// would be destroyed after them while handlers could still be using them.
FiveXHServer::~FiveXHServer() { server_.Stop(); }

// The key is percent-encoded because Base64 may contain "+", "/" and "=", which have meanings of
// their own in such a field list. The "|" signs are replaced later by Text.
std::string FiveXHServer::TouchText() const {
    return "I|0|type=" + std::to_string(KeyBits()) + "&pkey=" + UrlEncode(KeyBase64(public_)) + "&spki=" +
           std::to_string(keyType_);
}

int FiveXHServer::KeyBits() const { return TPKI::GetKeyBits(keyType_, keyIndex_); }

std::vector<std::string> FiveXHServer::Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::string FiveXHServer::ClientKey() {
    std::lock_guard lock(mutex_);
    return clientKey_;
}

std::string FiveXHServer::Text(const std::string& text) const {
    std::string out = text;
    for (char& ch : out) {
        if (ch == '|') ch = separator;
    }
    return out;
}

void FiveXHServer::SetRawAnswers(std::optional<std::pair<bool, std::string>> raw, bool withHead, uint8_t headFirst) {
    // The three values change under one lock, so no answer mixes an old text with a new head.
    std::lock_guard lock(mutex_);
    raw_ = std::move(raw);
    rawHead_ = withHead;
    rawHeadFirst_ = headFirst;
}

bool FiveXHServer::AnsweredRaw(SkepFamilyServer::Conn& conn, const SkepPacket& request) {
    // Copied out so that the network write happens without the lock.
    std::optional<std::pair<bool, std::string>> raw;
    bool withHead;
    uint8_t first;
    {
        std::lock_guard lock(mutex_);
        raw = raw_;
        withHead = rawHead_;
        first = rawHeadFirst_;
    }
    if (!raw) return false;
    conn.Answer(request, withHead ? Head(request, raw->first, first) + raw->second : raw->second);
    return true;
}

// Layout: `first` at 0, a constant 1 at 1, the enciphered flag at 3, the transaction id at 5 to 8,
// the session id at 9 to 16 and the separator at 17. Both numbers are little-endian, and the other
// bytes stay zero.
std::string FiveXHServer::Head(const SkepPacket& request, bool enciphered, uint8_t first) const {
    std::string head(20, '\0');
    head[0] = static_cast<char>(first);
    head[1] = 1;
    head[3] = enciphered ? 1 : 0;
    // The id fills bytes 5 to 8, so a request needs at least 9 bytes to have one; a shorter
    // request is answered with id 0.
    const uint32_t id = request.body.size() >= 9 ? Get32(request.body, 5) : 0;
    for (int i = 0; i < 4; ++i) head[5 + static_cast<size_t>(i)] = static_cast<char>(id >> (8 * i));
    for (int i = 0; i < 8; ++i) head[9 + static_cast<size_t>(i)] = static_cast<char>(sessionId >> (8 * i));
    head[17] = separator;
    return head;
}

}  // namespace peers
