/*
 * Keeps four short texts sealed under one random key that lives in the same object. SetData seals
 * a text into a slot as nonce, cipher text and tag, GetData checks and opens it into the caller's
 * buffer, and Reset empties the slots and draws a new key. One mutex covers the key, the slots and
 * the ready flag, so a reader cannot meet a half-replaced slot.
 */
#include "crypto/CSandBox.h"

#include <cstring>
#include <memory>

#include <openssl/crypto.h>

#include "crypto/OsslLibrary.h"

using crypto_detail::Ossl;
using crypto_detail::RandomBytes;

namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

using crypto_detail::CipherCtxPtr;

}  // namespace

CSandBox::CSandBox() { Reset(); }

CSandBox::~CSandBox() {
    std::lock_guard<std::mutex> lock(mutex_);
    Wipe();
    OPENSSL_cleanse(key_, sizeof key_);
}

// Does not lock: its callers already hold mutex_, which is not recursive.
void CSandBox::Wipe() {
    for (Slot& s : slots_) {
        OPENSSL_cleanse(s.sealed.data(), s.sealed.size());
        s.sealed.clear();
    }
}

bool CSandBox::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Slots are emptied before the key changes, as a text sealed under the old key cannot be
    // opened with the new one.
    Wipe();
    ready_ = RandomBytes(key_, sizeof key_);
    return ready_;
}

bool CSandBox::SetData(int slot, const char* text) {
    return SetData(slot, text, text == nullptr ? 0 : std::strlen(text));
}

bool CSandBox::SetData(int slot, const void* data, size_t len) {
    if (slot < 0 || slot >= kSlotCount || len > kMaxText || (data == nullptr && len > 0)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return false;
    // A 5-byte text takes 12 + 5 + 16 = 33 bytes.
    std::vector<uint8_t> sealed(kNonce + len + kTag);
    // The slot number is authenticated with the text, so slots cannot be swapped.
    const uint8_t aad = static_cast<uint8_t>(slot);
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    // A new random nonce is drawn for each store, since GCM must not repeat one under the same
    // key. The update with a null output feeds in the slot number as authenticated data only.
    const bool ok =
        ctx && Ossl().aes256Gcm != nullptr && RandomBytes(sealed.data(), kNonce) &&
        EVP_EncryptInit_ex2(ctx.get(), Ossl().aes256Gcm, key_, sealed.data(), nullptr) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, &aad, 1) == 1 &&
        (len == 0 || EVP_EncryptUpdate(ctx.get(), sealed.data() + kNonce, &n,
                                       static_cast<const uint8_t*>(data), static_cast<int>(len)) == 1) &&
        EVP_EncryptFinal_ex(ctx.get(), sealed.data() + kNonce + len, &n) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, sealed.data() + kNonce + len) == 1;
    if (!ok) return false;
    Slot& s = slots_[slot];
    OPENSSL_cleanse(s.sealed.data(), s.sealed.size());
    s.sealed = std::move(sealed);
    return true;
}

int CSandBox::GetData(int slot, char* buf, size_t size) const {
    if (slot < 0 || slot >= kSlotCount || buf == nullptr) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    const Slot& s = slots_[slot];
    const size_t len = s.sealed.empty() ? 0 : s.sealed.size() - kNonce - kTag;
    if (size > 0) buf[0] = '\0';
    // The NUL counts too: a 5-byte text needs a size of 6 or more.
    if (len + 1 > size) return -1;
    if (len == 0) return 0;

    const uint8_t aad = static_cast<uint8_t>(slot);
    uint8_t tag[kTag];
    std::memcpy(tag, s.sealed.data() + kNonce + len, kTag);
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    auto* out = reinterpret_cast<uint8_t*>(buf);
    const bool ok = ctx && EVP_DecryptInit_ex2(ctx.get(), Ossl().aes256Gcm, key_, s.sealed.data(), nullptr) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &n, &aad, 1) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), out, &n, s.sealed.data() + kNonce, static_cast<int>(len)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), out + len, &n) == 1;
    // Plain text is written to buf before the final call checks the tag, so a failed check must
    // wipe what is already there.
    if (!ok) {
        OPENSSL_cleanse(buf, len);
        buf[0] = '\0';
        return -1;
    }
    buf[len] = '\0';
    return static_cast<int>(len);
}
