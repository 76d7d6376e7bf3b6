// Digest chosen by number (see THashAlgorithm): the form in which peers negotiate digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/HashModules.h"

class THashRender {
public:
    THashRender() = default;
    explicit THashRender(int algorithm) { SetAlgorithm(algorithm); }

    // Selects the digest and starts a new message. False for a number outside 0..8; the render
    // then has no digest: Update does nothing, Final writes nothing and DigestSize is 0.
    bool SetAlgorithm(int algorithm);
    int Algorithm() const { return algorithm_; }

    void Update(const void* data, size_t len);
    // Writes DigestSize() bytes and starts a new message.
    void Final(uint8_t* digest);
    size_t DigestSize() const;

    // Digest of one buffer with the numbered algorithm; the digest's size, or 0 for a bad number.
    static size_t Digest(int algorithm, const void* data, size_t len, uint8_t* digest);

private:
    std::unique_ptr<THashModule> module_;
    int algorithm_ = -1;
};
