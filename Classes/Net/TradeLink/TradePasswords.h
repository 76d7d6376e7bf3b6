#pragma once
// The passwords a trade session needs again and again, kept only enciphered under the current
// trade key: the trade, authentication, funds and counter-party passwords of the login input and
// the passwords of the accounts logged in side by side. A key switch re-enciphers every one of
// them under the new key. The read-backs give a sys::SecretString, revealed only where a request
// is built; the scratch buffers of the decipherment are wiped before they are released.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Classes/Model/ModelBase.h"
#include "platform/sys/SecretString.h"

class InputSave;
class MultiLoginInfo;

class TradePasswords {
public:
    // The longest password a store holds (four cipher units); longer ones are refused.
    static constexpr size_t kMaxPasswordBytes = 96;

    TradePasswords(std::shared_ptr<InputSave> input, std::shared_ptr<MultiLoginInfo> accounts);

    // Trade and authentication password: an empty text keeps the stored one. False (and nothing
    // stored) for a password longer than kMaxPasswordBytes.
    bool EncryptJymm(std::string_view text);
    bool EncryptauthPass(std::string_view text);
    // Counter-party and funds password: always replaced; an empty text clears.
    bool EncryptDfjymm(std::string_view text);
    bool EncryptZjmm(std::string_view text);
    // Empties `target`, then stores the enciphered text in it when the text is not empty.
    static bool Encryptmm2(std::string_view text, SecretBytes& target);

    sys::SecretString GetJymmString() const;
    sys::SecretString GetauthpassString() const;
    sys::SecretString GetDfjymmString() const;
    sys::SecretString GetZjmmString() const;
    static sys::SecretString GetMmString2(const SecretBytes& enciphered);

    // The relogin token, kept as it is (it is not a password of the user).
    void EncryptReloginSession(std::string_view token);
    std::string GetReloginSessionString() const;

    // Key switch to the session key text of the key exchange, or back to the default key text
    // (the setting "trade_key_text"): every stored password, the funds and counter-party ones
    // included, still reads back to its value afterwards.
    void SetDesKey(const char* keyText);
    bool ResetDesKey();

private:
    void switchKey(const std::function<void()>& setKey);

    std::shared_ptr<InputSave> input_;
    std::shared_ptr<MultiLoginInfo> accounts_;
};
