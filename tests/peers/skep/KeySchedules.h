#pragma once
// The fake servers' cipher key schedules, made once per key and kept for the thread (each
// connection serves on its own thread): a schedule made anew for every packet was most of a
// named call's time in the benchmarks, which are meant to show the client's own cost.
#include <string>

#include <openssl/evp.h>

class CDes3;

namespace peers {

// The Triple-DES unit transform of the key text in the mode; null when the text makes no key.
CDes3* Des3For(const std::string& keyText, int mode);
// A Blowfish-ECB context (no padding) of the key, reset for a new message in the direction; null
// when the cipher is unavailable or refuses the key.
EVP_CIPHER_CTX* BlowfishFor(const std::string& key, bool encrypt);

}  // namespace peers
