// Digest numbering shared by THashRender, the key front and the peers' crypto set-up.
#pragma once

#include <memory>

#include "crypto/TAlgoBase.h"

enum THashAlgorithm : int {
    kHashMd2 = 0,
    kHashMd5 = 1,
    kHashSha0 = 2,  // "SHA": the original SHA of 1993, not SHA-1
    kHashSha1 = 3,
    kHashSha224 = 4,
    kHashSha256 = 5,
    kHashSha384 = 6,
    kHashSha512 = 7,
    kHashSm3 = 8,
};

namespace crypto_detail {
// A fresh digest for the number, or null for a number outside 0..8.
std::unique_ptr<THashModule> CreateHashModule(int algorithm);
}  // namespace crypto_detail
