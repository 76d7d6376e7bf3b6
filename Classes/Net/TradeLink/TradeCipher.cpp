#include "Classes/Net/TradeLink/TradeCipher.h"

#include <cstring>
#include <mutex>
#include <vector>

#include <openssl/crypto.h>

#include "crypto/CDes3.h"
#include "platform/sys/Settings.h"

namespace {

struct TradeKey {
    std::mutex mutex;
    TradeKeyBlock block{};
    CDes3 des;  // keyed from `block`, mode 3; rebuilt when the block changes
    bool keyed = false;
    bool isDefault = true;  // no key agreed with the site since the last default key (or ever)
};

TradeKey& Key() {
    static TradeKey* key = new TradeKey;  // lives for the process, like the link that uses it
    return *key;
}

}  // namespace

void Des3MakeKey(const uint8_t* text, size_t length, uint8_t keyBlock[24]) {
    CDes3::KeyBlock k = CDes3::MakeKey(text, length);
    std::memcpy(keyBlock, k.data(), k.size());
    OPENSSL_cleanse(k.data(), k.size());
}

namespace {

void setKeyText(const char* text, bool isDefault) {
    const size_t n = text ? std::strlen(text) : 0;
    std::vector<uint8_t> copy(text, text + n);
    TradeKeyBlock block{};
    Des3MakeKey(copy.data(), copy.size(), block.data());
    OPENSSL_cleanse(copy.data(), copy.size());
    TradeKey& key = Key();
    std::lock_guard<std::mutex> lock(key.mutex);
    key.block = block;
    key.keyed = key.des.SetKeyBlock(block, 3);
    key.isDefault = isDefault;
    OPENSSL_cleanse(block.data(), block.size());
}

}  // namespace

void Des3SetKeyText(const char* text) { setKeyText(text, false); }

bool Des3SetDefaultKeyText() {
    const sys::SecretString text = sys::Settings::shared().secret(CDes3::kBuiltInKeySetting);
    if (text.empty()) return false;
    setKeyText(text.reveal().data(), true);
    return true;
}

bool Des3HoldsDefaultKey() {
    TradeKey& key = Key();
    std::lock_guard<std::mutex> lock(key.mutex);
    return key.isDefault;
}

void Des3CryptBuffer(int mode, uint8_t* buffer, uint32_t length) {
    if (length == 0 || buffer == nullptr) return;
    TradeKey& key = Key();
    std::lock_guard<std::mutex> lock(key.mutex);
    // Before the first key text the key block is all zero; the transform still runs under it.
    if (!key.keyed) key.keyed = key.des.SetKeyBlock(key.block, 3);
    if (!key.keyed) return;
    const size_t whole = Des3RoundUp(length);
    if (mode == 0)
        key.des.Encrypt(buffer, whole);
    else
        key.des.Decrypt(buffer, whole);
}

TradeKeyBlock Des3CurrentKeyBlock() {
    TradeKey& key = Key();
    std::lock_guard<std::mutex> lock(key.mutex);
    return key.block;
}
