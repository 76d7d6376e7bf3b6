/*
 * Turns a key text into up to three DES keys and enciphers buffers in place with them. A text
 * passes through MakeKey to a 24-byte block, SetKeyBlock cuts that into 8-byte DES keys, and Crypt
 * picks the stages by mode. The built-in key text is shared by all objects and guarded by a mutex,
 * while the other state belongs to one object. Crypt refuses to work until a key has been set.
 */
#include "crypto/CDes3.h"

#include <cstring>
#include <mutex>
#include <string>

#include <openssl/crypto.h>

#include "platform/sys/Settings.h"

namespace {

// The start block of the key derivation, a fixed constant of the scheme.
constexpr CDes3::KeyBlock kStartBlock = {0x30, 0x67, 0x06, 0x15, 0x92, 0xCA, 0xBC, 0xFC,
                                         0xCB, 0xAA, 0xFD, 0x63, 0x13, 0x60, 0x99, 0x74,
                                         0x58, 0xCC, 0xFB, 0xAD, 0x58, 0x78, 0x69, 0x25};

std::mutex& BuiltInMutex() {
    static std::mutex m;
    return m;
}

sys::SecretString& BuiltInText() {
    // Allocated once and not freed, so the text stays usable while other static objects are
    // destroyed at exit. Callers hold BuiltInMutex.
    static sys::SecretString* text = new sys::SecretString;
    return *text;
}

// The text set by SetBuiltInKeyText, else the application's setting.
sys::SecretString BuiltInKeyText() {
    {
        // The inner scope releases the lock before the settings are read.
        std::lock_guard<std::mutex> lock(BuiltInMutex());
        if (!BuiltInText().empty()) return BuiltInText();
    }
    return sys::Settings::shared().secret(CDes3::kBuiltInKeySetting);
}

// Right half of block 1 trades places with the left half of block 2, and the right half of
// block 2 with the left half of block 3, in every unit. Its own inverse.
void ExchangeHalves(uint8_t* buffer, size_t len) {
    // With the 4-byte halves numbered from 0, a unit 0 1 2 3 4 5 becomes 0 2 1 4 3 5. len must be
    // a multiple of 24.
    for (size_t off = 0; off < len; off += 24) {
        uint8_t* u = buffer + off;
        uint8_t t[4];
        std::memcpy(t, u + 4, 4);
        std::memcpy(u + 4, u + 8, 4);
        std::memcpy(u + 8, t, 4);
        std::memcpy(t, u + 12, 4);
        std::memcpy(u + 12, u + 16, 4);
        std::memcpy(u + 16, t, 4);
    }
}

std::unique_ptr<TBlockTransformation> DesKey(const uint8_t* key) {
    return block_cipher::Des(std::span<const uint8_t>(key, 8));
}

// The unit transform over whole units, enciphering, with the three keys of a key block. Each
// stage is ECB over independent blocks, so it runs over the whole buffer at once.
bool UnitEncrypt(std::unique_ptr<TBlockTransformation> (&des)[3], uint8_t* buffer, size_t len) {
    if (!des[0]->EncryptBlocks(buffer, len)) return false;
    ExchangeHalves(buffer, len);
    if (!des[1]->DecryptBlocks(buffer, len)) return false;
    ExchangeHalves(buffer, len);
    return des[2]->EncryptBlocks(buffer, len);
}

// Undoes UnitEncrypt by running the inverse stages from the third key back to the first. The
// exchange between them is the same, as it is its own inverse.
bool UnitDecrypt(std::unique_ptr<TBlockTransformation> (&des)[3], uint8_t* buffer, size_t len) {
    if (!des[2]->DecryptBlocks(buffer, len)) return false;
    ExchangeHalves(buffer, len);
    if (!des[1]->EncryptBlocks(buffer, len)) return false;
    ExchangeHalves(buffer, len);
    return des[0]->DecryptBlocks(buffer, len);
}

}  // namespace

CDes3::CDes3() = default;

CDes3::CDes3(const char* keyText, int mode) { SetKey(keyText, mode); }

CDes3::CDes3(const void* keyBytes, size_t len, int mode) { SetKey(keyBytes, len, mode); }

CDes3::~CDes3() { Clear(); }

void CDes3::Clear() {
    // OPENSSL_cleanse is used because a plain memset of memory about to die may be optimised away.
    OPENSSL_cleanse(key_.data(), key_.size());
    for (auto& d : des_) d.reset();
    keyed_ = false;
    mode_ = -1;
}

void CDes3::SetBuiltInKeyText(std::string_view text) {
    std::lock_guard<std::mutex> lock(BuiltInMutex());
    BuiltInText().assign(text);
}

bool CDes3::SetKey(const char* keyText, int mode) {
    if (keyText != nullptr) return SetKey(keyText, std::strlen(keyText), mode);
    const sys::SecretString text = BuiltInKeyText();
    if (text.empty()) {
        Clear();
        return false;
    }
    return SetKey(text.reveal().data(), text.size(), mode);
}

bool CDes3::SetKey(const void* keyBytes, size_t len, int mode) {
    if (keyBytes == nullptr && len > 0) {
        Clear();
        return false;
    }
    KeyBlock block = MakeKey(keyBytes, len);
    const bool ok = SetKeyBlock(block, mode);
    // Whoever holds the derived block can set the key from it, so this copy is wiped once
    // SetKeyBlock has taken its own.
    OPENSSL_cleanse(block.data(), block.size());
    return ok;
}

bool CDes3::SetKeyBlock(const KeyBlock& block, int mode) {
    Clear();
    if (mode < 0 || mode > 3) return false;
    key_ = block;
    // Mode 2 takes bytes 0-7 and 8-15 as K1 and K2; modes 0 and 1 need only bytes 0-7.
    const int keys = mode == 3 ? 3 : mode == 2 ? 2 : 1;
    for (int i = 0; i < keys; ++i) {
        des_[i] = DesKey(key_.data() + 8 * i);
        if (!des_[i]) {
            // A partial set of keys is dropped, so keyed_ is true only when each key the mode
            // needs exists.
            Clear();
            return false;
        }
    }
    mode_ = mode;
    keyed_ = true;
    return true;
}

int CDes3::GetKeyLength() const {
    static constexpr int kLength[4] = {8, 8, 16, 24};
    return keyed_ ? kLength[mode_] : 0;
}

size_t CDes3::UnitSize() const { return static_cast<size_t>(GetKeyLength()); }

bool CDes3::Encrypt(uint8_t* buffer, size_t len) { return Crypt(buffer, len, true); }

bool CDes3::Decrypt(uint8_t* buffer, size_t len) { return Crypt(buffer, len, false); }

bool CDes3::Crypt(uint8_t* buffer, size_t len, bool encrypt) {
    // keyed_ is tested first: without a key UnitSize() is 0 and the remainder would divide by
    // zero.
    if (!keyed_ || len % UnitSize() != 0) return false;
    if (len == 0) return true;
    switch (mode_) {
        case 0:
        case 1:
            return encrypt ? des_[0]->EncryptBlocks(buffer, len) : des_[0]->DecryptBlocks(buffer, len);
        case 2:
            // EDE with K1, K2, K1 on each 8-byte block.
            if (encrypt)
                return des_[0]->EncryptBlocks(buffer, len) && des_[1]->DecryptBlocks(buffer, len) &&
                       des_[0]->EncryptBlocks(buffer, len);
            // The EDE stages are undone last to first, each by its inverse.
            return des_[0]->DecryptBlocks(buffer, len) && des_[1]->EncryptBlocks(buffer, len) &&
                   des_[0]->DecryptBlocks(buffer, len);
        default:
            return encrypt ? UnitEncrypt(des_, buffer, len) : UnitDecrypt(des_, buffer, len);
    }
}

CDes3::KeyBlock CDes3::MakeKey(const void* text, size_t len) {
    std::unique_ptr<TBlockTransformation> des[3] = {
        DesKey(kStartBlock.data()), DesKey(kStartBlock.data() + 8), DesKey(kStartBlock.data() + 16)};
    KeyBlock k = kStartBlock;
    if (!des[0] || !des[1] || !des[2]) return k;  // DES unavailable: SetKeyBlock fails next
    const auto* bytes = static_cast<const uint8_t*>(text);
    size_t off = 0;
    // An empty text still runs the transform once. A 30-byte text takes two rounds: bytes 0-23,
    // then bytes 24-29 XORed into the first six bytes of the enciphered block.
    do {
        // The top bit of each text byte is dropped, so 0x41 and 0xC1 give the same key.
        for (size_t i = 0; i < 24 && off + i < len; ++i) k[i] ^= bytes[off + i] & 0x7F;
        off += 24;
        UnitEncrypt(des, k.data(), k.size());
    } while (off < len);
    return k;
}
