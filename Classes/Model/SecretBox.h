#pragma once
// Enciphering of the few secrets the models keep on disk: AES-256-GCM under a random key of this
// installation, kept in "<home>/Library/Preferences/model-secret.key" (created 0600 on first use).

#include <optional>
#include <string>

namespace model {

// The secret as "gcm1:" followed by the hex of nonce, cipher text and tag; nothing on failure.
std::optional<std::string> sealSecret(const std::string& secret);
// The secret back from `sealSecret`'s text; nothing when it is not such a text or fails to verify.
std::optional<std::string> openSecret(const std::string& sealed);

}  // namespace model
