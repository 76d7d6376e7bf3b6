// The "CryptoSvr" service's texts: trade passwords kept under a caller's key name, and texts
// enciphered with the service's Blowfish key for the screens.
//
// Passwords are held as secrets and never logged. The Blowfish key is the setting
// kBlowfishKeySetting (its default is the key the consumers of these texts expect).
// Used from the main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/sys/SecretString.h"

namespace qor::mobile {

class CryptoSvrTexts {
public:
    static constexpr const char* kBlowfishKeySetting = "Tokens.cryptosvr_key";

    // The key from the settings.
    CryptoSvrTexts();
    explicit CryptoSvrTexts(sys::SecretString blowfishKey) : key_(std::move(blowfishKey)) {}

    // Keeps (or replaces) the password under the key name.
    void SetTradeCrypto(const char* keyName, const char* password);
    // 1 when nothing is kept under the key name (buffer untouched); else 0 with the password in
    // the buffer, cut to size - 1: in plain with kind 1, otherwise as the IX value cipher writes it
    // into a record.
    int GetTradeCrypto(const char* keyName, int kind, char* buffer, int size) const;

    // "<text>_end" zero-filled to whole 8-byte blocks (at least one zero byte), Blowfish ECB,
    // then upper-case hex (hex set) or Base64 into the buffer, cut to size - 1. Texts of 1012
    // characters and more (1016 with the suffix) give "" in hex: the cipher text does not fit
    // the 2048-byte area.
    static std::string BlowfishCrypto(const sys::SecretString& key, const char* text, bool hex);
    void BlowfishCrypto(const char* text, bool hex, char* buffer, int size) const;

private:
    sys::SecretString key_;
    std::map<std::string, sys::SecretString> passwords_;
};

}  // namespace qor::mobile
