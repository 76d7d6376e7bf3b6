/*
 * Keeps passwords enciphered in the login input and the account list, and gives them back in clear
 * on request. Storing runs from the text through a wiped scratch buffer and the trade cipher to a
 * setter of the input; reading back runs the other way and ends with GB18030 decoding. The stored
 * bytes open only under the key that sealed them, so a key change has to go through switchKey,
 * which reads everything first, changes the key and then seals again. Setting the trade key
 * directly would leave the stored passwords unreadable.
 */
#include "Classes/Net/TradeLink/TradePasswords.h"

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <openssl/crypto.h>

#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "platform/foundation/Encoding.h"

namespace {

// A zero-filled scratch buffer that is wiped when it goes.
struct Scratch {
    // Four bytes more than the longest password, so even 96 bytes of text are followed by a zero
    // that ends the decoding.
    uint8_t bytes[100] = {};
    ~Scratch() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Enciphers the text into whole units; false when it is longer than a store holds.
bool seal(std::string_view text, SecretBytes& out) {
    if (text.size() > TradePasswords::kMaxPasswordBytes) return false;
    Scratch s;
    std::memcpy(s.bytes, text.data(), text.size());
    // Only whole units are stored: a password of 8 bytes takes 24, and an empty one takes none.
    const size_t n = Des3RoundUp(text.size());
    Des3EncryptBuffer(s.bytes, static_cast<uint32_t>(n));
    out.assign(std::string_view(reinterpret_cast<const char*>(s.bytes), n));
    return true;
}

sys::SecretString unseal(const SecretBytes& stored) {
    // An empty result can mean nothing stored, a size out of range or bytes that do not decode;
    // callers cannot tell these apart.
    if (stored.empty() || stored.size() > TradePasswords::kMaxPasswordBytes) return {};
    Scratch s;
    std::memcpy(s.bytes, stored.reveal().data(), stored.size());
    Des3DecryptBuffer(s.bytes, static_cast<uint32_t>(Des3RoundUp(stored.size())));
    std::string_view plain(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes);
    std::optional<std::string> decoded = ns::decodeCString(plain, ns::Encoding::GB18030);
    if (!decoded) return {};
    sys::SecretString secret(*decoded);
    // The decoded string is an ordinary one that does not wipe itself, so it is cleared once the
    // secret has been made from it.
    sys::wipe(*decoded);
    return secret;
}

using Setter = void (InputSave::*)(const uint8_t*, int32_t);

// The member pointer lets all four passwords of the input share this path. A text that is too long
// returns before the setter is called, so the stored value stays.
bool storeInto(InputSave& input, Setter set, std::string_view text) {
    SecretBytes sealed;
    if (!seal(text, sealed)) return false;
    const std::string_view bytes = sealed.reveal();
    (input.*set)(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    return true;
}

}  // namespace

TradePasswords::TradePasswords(std::shared_ptr<InputSave> input, std::shared_ptr<MultiLoginInfo> accounts)
    : input_(std::move(input)), accounts_(std::move(accounts)) {}

bool TradePasswords::EncryptJymm(std::string_view text) {
    // An empty text counts as success without touching the store.
    return text.empty() || storeInto(*input_, &InputSave::setjyPassword, text);
}

bool TradePasswords::EncryptauthPass(std::string_view text) {
    return text.empty() || storeInto(*input_, &InputSave::setauthPassword, text);
}

bool TradePasswords::EncryptDfjymm(std::string_view text) {
    if (text.size() > kMaxPasswordBytes) return false;
    // No test for an empty text here: it reaches the setter with length 0, which is how this
    // password is cleared.
    return storeInto(*input_, &InputSave::setDfjymm, text);
}

bool TradePasswords::EncryptZjmm(std::string_view text) {
    if (text.size() > kMaxPasswordBytes) return false;
    return storeInto(*input_, &InputSave::setZjmm, text);
}

bool TradePasswords::Encryptmm2(std::string_view text, SecretBytes& target) {
    // Tested before the clearing, so a refused text leaves `target` as it was.
    if (text.size() > kMaxPasswordBytes) return false;
    target.clear();
    return text.empty() || seal(text, target);
}

sys::SecretString TradePasswords::GetJymmString() const { return unseal(input_->password); }
sys::SecretString TradePasswords::GetauthpassString() const { return unseal(input_->authpassword); }
sys::SecretString TradePasswords::GetDfjymmString() const { return unseal(input_->dfjymm); }
sys::SecretString TradePasswords::GetZjmmString() const { return unseal(input_->zjmm); }
sys::SecretString TradePasswords::GetMmString2(const SecretBytes& enciphered) { return unseal(enciphered); }

void TradePasswords::EncryptReloginSession(std::string_view token) {
    if (token.empty())
        input_->releasereloginsession();
    else
        input_->setReloginSession(std::string(token));
}

std::string TradePasswords::GetReloginSessionString() const { return input_->reloginsession.value_or(std::string()); }

void TradePasswords::SetDesKey(const char* keyText) {
    switchKey([keyText] { Des3SetKeyText(keyText); });
}

// When the setting is missing the key does not change; the passwords are then sealed again under
// the same key and the result is false.
bool TradePasswords::ResetDesKey() {
    bool ok = false;
    switchKey([&ok] { ok = Des3SetDefaultKeyText(); });
    return ok;
}

void TradePasswords::switchKey(const std::function<void()>& setKey) {
    // Clear texts under the old key; the funds and counter-party passwords are carried over as
    // well, so nothing stored becomes unreadable after the switch.
    const bool hadDf = !input_->dfjymm.empty();
    // Remembered because the two setters below replace even with an empty text; a password that
    // was not stored is thus not written at all.
    const bool hadZj = !input_->zjmm.empty();
    const sys::SecretString jymm = GetJymmString(), auth = GetauthpassString();
    const sys::SecretString dfjymm = GetDfjymmString(), zjmm = GetZjmmString();
    if (accounts_) {
        for (auto& account : accounts_->zhinfo) {
            // The accounts carry their own clear copies across the switch, in tmpjymm and
            // tmpauthpass.
            account->tmpjymm = GetMmString2(account->password);
            account->tmpauthpass = GetMmString2(account->authpassword);
        }
    }
    // Everything must have been read by now: from here on unseal works with the new key and could
    // not open the old bytes.
    setKey();
    EncryptJymm(jymm.reveal());
    EncryptauthPass(auth.reveal());
    if (hadDf) EncryptDfjymm(dfjymm.reveal());
    if (hadZj) EncryptZjmm(zjmm.reveal());
    if (accounts_) {
        for (auto& account : accounts_->zhinfo) {
            Encryptmm2(account->tmpjymm.reveal(), account->password);
            Encryptmm2(account->tmpauthpass.reveal(), account->authpassword);
            // Comes last for each account, since the two calls above still read the working
            // copies.
            account->wipeWorkingCopies();
        }
    }
}
