/*
 * Keeps cipher key schedules in thread-local maps, so lookups need no lock and a returned pointer
 * is for the calling thread only. Both lookups build an entry on first use and keep it, failed
 * ones included, so a refused key gives null again without another try. The maps own what the
 * pointers refer to, until the thread ends.
 */
#include "tests/peers/skep/KeySchedules.h"

#include <openssl/provider.h>

#include <map>
#include <memory>
#include <utility>

#include "crypto/CDes3.h"

namespace peers {

namespace {

// Blowfish lives in OpenSSL's legacy provider; loaded once, unloaded at exit.
void LoadProviders() {
    struct Providers {
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        // Loading a provider explicitly turns off OpenSSL's automatic loading of the default one,
        // so it has to be loaded by name as well.
        OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
        ~Providers() {
            if (legacy) OSSL_PROVIDER_unload(legacy);
            if (deflt) OSSL_PROVIDER_unload(deflt);
        }
    };
    static Providers providers;
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

Context MakeBlowfish(const std::string& key, bool encrypt) {
    LoadProviders();
    EVP_CIPHER* bf = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    if (!bf) return nullptr;
    Context ctx(EVP_CIPHER_CTX_new());
    const int enc = encrypt ? 1 : 0;
    // The order matters: the first init picks the cipher, then the key length is set, and only
    // then does the second init read key.size() bytes.
    const bool ok = ctx && EVP_CipherInit_ex2(ctx.get(), bf, nullptr, nullptr, enc, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) == 1 &&
                    EVP_CipherInit_ex2(ctx.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                       enc, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1;
    // The context holds its own reference to the cipher, so the fetched one can go.
    EVP_CIPHER_free(bf);
    return ok ? std::move(ctx) : nullptr;
}

}  // namespace

CDes3* Des3For(const std::string& keyText, int mode) {
    thread_local std::map<std::pair<std::string, int>, std::unique_ptr<CDes3>> schedules;
    auto& slot = schedules[{keyText, mode}];
    if (!slot) slot = std::make_unique<CDes3>(keyText.c_str(), mode);
    return slot->HasKey() ? slot.get() : nullptr;
}

EVP_CIPHER_CTX* BlowfishFor(const std::string& key, bool encrypt) {
    thread_local std::map<std::pair<std::string, bool>, Context> schedules;
    auto it = schedules.find({key, encrypt});
    if (it == schedules.end()) it = schedules.emplace(std::make_pair(key, encrypt), MakeBlowfish(key, encrypt)).first;
    EVP_CIPHER_CTX* ctx = it->second.get();
    // The key schedule stays; only the message state starts over.
    if (ctx && EVP_CipherInit_ex2(ctx, nullptr, nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1) return nullptr;
    return ctx;
}

}  // namespace peers
