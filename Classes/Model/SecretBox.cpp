/*
 * Turns a secret into a printable text and back with AES-256-GCM. Sealing and opening both begin
 * by fetching the key from its file, which is filled with fresh random bytes when no key of the
 * right size can be read from it, so a text opens only while the key it was sealed under is still
 * in place. Both directions compute the offsets of nonce, cipher text and tag from the same size
 * constants. A failed step gives an empty result, not a partial one.
 */
#include "Classes/Model/SecretBox.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/ModelPaths.h"

namespace model {

namespace {

constexpr std::string_view kPrefix = "gcm1:";
// GCM adds no padding, so the binary form is 12 + 16 = 28 bytes longer than the secret: 8 bytes
// become 36, then 72 hex digits, and with the prefix a text of 77 characters.
constexpr std::size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;

std::mutex g_keyLock;

// The installation key, created on first use. Nothing when it cannot be read or made.
std::optional<std::array<unsigned char, kKeySize>> installationKey() {
    // Held from the read to the write, so that two threads finding no key cannot each make one and
    // leave a text sealed under the key that was overwritten.
    std::lock_guard<std::mutex> lock(g_keyLock);
    const std::string folder = homeDirectory() + "/Library/Preferences";
    const std::string path = folder + "/model-secret.key";
    std::array<unsigned char, kKeySize> key{};
    auto existing = readFile(path, 1024);
    if (existing && existing->size() == kKeySize) {
        std::memcpy(key.data(), existing->data(), kKeySize);
        explicit_bzero(existing->data(), existing->size());
        return key;
    }
    if (!createDirectories(folder) || RAND_bytes(key.data(), kKeySize) != 1) return std::nullopt;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    bool ok = ::write(fd, key.data(), kKeySize) == static_cast<ssize_t>(kKeySize) && ::fsync(fd) == 0;
    // The close comes first in the expression so that the descriptor is released even when the
    // write or the flush failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        logError("secret key %s could not be written", path.c_str());
        return std::nullopt;
    }
    return key;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::string toHex(const std::vector<unsigned char>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// Accepts just the form `toHex` writes: an odd length or a foreign character, upper-case A-F
// included, refuses the whole text. "3f" gives 3 << 4 | 15 = 63.
std::optional<std::vector<unsigned char>> fromHex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return out;
}

}  // namespace

std::optional<std::string> sealSecret(const std::string& secret) {
    auto key = installationKey();
    if (!key) return std::nullopt;
    std::vector<unsigned char> out(kNonceSize + secret.size() + kTagSize);
    // A nonce must not repeat under one GCM key, so each call draws a new one.
    if (RAND_bytes(out.data(), kNonceSize) != 1) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), out.data()) == 1 &&
              EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len,
                                reinterpret_cast<const unsigned char*>(secret.data()), static_cast<int>(secret.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + secret.size()) == 1;
    explicit_bzero(key->data(), key->size());
    if (!ok) return std::nullopt;
    return std::string(kPrefix) + toHex(out);
}

std::optional<std::string> openSecret(const std::string& sealed) {
    if (sealed.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    auto bytes = fromHex(std::string_view(sealed).substr(kPrefix.size()));
    // Without this minimum of 28 bytes the unsigned subtraction for `n` below would wrap round to
    // a huge size.
    if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
    auto key = installationKey();
    if (!key) return std::nullopt;
    const std::size_t n = bytes->size() - kNonceSize - kTagSize;
    std::string plain(n, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The tag must be set before the final call, because that call is the one that checks it.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), bytes->data()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                                bytes->data() + kNonceSize, static_cast<int>(n)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes->data() + kNonceSize + n) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
    explicit_bzero(key->data(), key->size());
    if (!ok) {
        // The update step has already written unverified text into `plain`, so it is wiped before
        // the failure is reported.
        explicit_bzero(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace model
