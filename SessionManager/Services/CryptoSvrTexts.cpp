/*
 * Keeps trade passwords by key name and hands them out as plain or enciphered text, and separately
 * enciphers arbitrary text with Blowfish. SetTradeCrypto fills the map that GetTradeCrypto reads.
 * The Blowfish key is read from the settings once, at construction. Results reach caller buffers
 * through copyCut, and working copies of the plain text are wiped after use.
 */
#include "SessionManager/Services/CryptoSvrTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "clib/clibText.h"
#include "crypto/CBlowfish.h"
#include "formats/IXStdImplV2.h"
#include "platform/sys/Settings.h"

namespace qor::mobile {
namespace {

// Cuts to fit and ends with a NUL: "hello" into 4 bytes gives "hel". A null buffer or a size below
// 1 writes nothing.
void copyCut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

CryptoSvrTexts::CryptoSvrTexts() : key_(sys::Settings::shared().secret(kBlowfishKeySetting)) {}

void CryptoSvrTexts::SetTradeCrypto(const char* keyName, const char* password) {
    passwords_[keyName ? keyName : ""].assign(password ? password : "");
}

int CryptoSvrTexts::GetTradeCrypto(const char* keyName, int kind, char* buffer, int size) const {
    auto it = passwords_.find(keyName ? keyName : "");
    // An unknown name returns 1 and leaves the buffer as it was.
    if (it == passwords_.end()) return 1;
    if (kind == 1) {
        std::string plain(it->second.reveal());
        copyCut(plain, buffer, size);
        sys::wipe(plain);
        return 0;
    }
    // The enciphered form is what the one-row "TradeCrypto" record holds for "PWD".
    std::vector<char> record(4096);
    constexpr DWORD kSpec =
        IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_REQUEST << 4) | 2;
    CIXCommon writer;
    std::string cipher;
    std::string plain(it->second.reveal());
    // PWD is written with TRUE and read back with FALSE, so the reader returns the stored form. If
    // a step fails, cipher stays empty and the caller gets an empty text with result 0.
    if (writer.CreateStructAs("TradeCrypto", record.data(), 0, DWORD(record.size()), IXSTRUCTOPT_WRITE, kSpec) &&
        writer.InitBuffer() && writer.SetItemValue("ClientID", keyName ? keyName : "") &&
        writer.SetItemValue("PWD", plain.c_str(), TRUE) && writer.AddEOL() &&
        writer.SetEOR()) {
        CIXCommon reader;
        std::vector<char> copy(writer.GetBuffer(), writer.GetBuffer() + writer.GetBufferLen());
        if (reader.CreateStructToHostRead("TradeCrypto", copy.data(), DWORD(copy.size() - 1))) {
            std::vector<char> value(1024);
            if (reader.GetItemValueFromKey("PWD", value.data(), DWORD(value.size()), FALSE)) cipher = value.data();
        }
        sys::wipe(copy.data(), copy.size());
    }
    sys::wipe(plain);
    sys::wipe(record.data(), record.size());
    copyCut(cipher, buffer, size);
    return 0;
}

std::string CryptoSvrTexts::BlowfishCrypto(const sys::SecretString& key, const char* text, bool hex) {
    unsigned char plain[1024] = {};
    int length = std::snprintf(reinterpret_cast<char*>(plain), sizeof plain, "%s_end", text ? text : "");
    // snprintf reports the length it wanted, so a long text is brought back to the 1023 bytes
    // actually written.
    length = std::min(length, int(sizeof plain) - 1);
    // Goes to the next multiple of 8 above the length: "abc" becomes "abc_end", 7 bytes and one
    // block, while "abcd" makes 8 bytes and takes 16. The zeroed buffer supplies the padding, and
    // 1023 gives 1024, exactly its size.
    const int blocks = length / 8 * 8 + 8;
    CBlowfish cipher(key.reveal().data(), key.size());
    std::string out;
    // Enciphers in place, so plain holds the result that is encoded below; on failure the returned
    // text is empty.
    if (cipher.Encrypt(plain, size_t(blocks))) {
        char area[2048] = {};
        if (hex)
            clibBinToHex(plain, blocks, area, sizeof area);
        else
            clibBase64Encode(plain, blocks, area, sizeof area);
        out = area;
    }
    sys::wipe(plain, sizeof plain);
    return out;
}

void CryptoSvrTexts::BlowfishCrypto(const char* text, bool hex, char* buffer, int size) const {
    copyCut(BlowfishCrypto(key_, text, hex), buffer, size);
}

}  // namespace qor::mobile
