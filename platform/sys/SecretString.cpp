/*
 * Keeps a secret in a heap buffer whose deleter, Release, zeroes it before the memory is freed.
 * Construction from text and copying go through assign, while moves hand over the buffer without
 * duplicating the bytes. Because the deleter carries the capacity, a buffer is wiped in full
 * whichever object ends up owning it.
 */
#include "platform/sys/SecretString.h"

#include <sys/mman.h>

#include <cstring>

namespace sys {

void wipe(void* bytes, size_t size) noexcept {
    if (bytes && size) explicit_bzero(bytes, size);
}

void wipe(std::string& plain) noexcept {
    // Zero the whole capacity: an earlier, longer value may still sit behind the terminator.
    wipe(plain.data(), plain.capacity());
    plain.clear();
}

void SecretString::Release::operator()(char* bytes) const noexcept {
    if (!bytes) return;
    // Zeroing comes before munlock, because an unlocked page may be written to swap.
    explicit_bzero(bytes, capacity);
    munlock(bytes, capacity);
    delete[] bytes;
}

SecretString::SecretString(std::string_view plain) { assign(plain); }

SecretString::SecretString(const SecretString& other) { assign(other.reveal()); }

SecretString::SecretString(SecretString&& other) noexcept
    : data_(std::move(other.data_)), size_(other.size_) {
    // The moved-from pointer is null, so its size must become 0 too, or reveal() would claim bytes
    // that are not there.
    other.size_ = 0;
}

SecretString& SecretString::operator=(const SecretString& other) {
    if (this != &other) assign(other.reveal());
    return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
    if (this != &other) {
        // The old buffer is released here with its own deleter, and so its own capacity, before
        // the new deleter is taken over.
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecretString::~SecretString() = default;

void SecretString::assign(std::string_view plain) {
    const char* mine = data_.get();
    if (mine && plain.data() >= mine && plain.data() < mine + data_.get_deleter().capacity) {
        // Assigning a view of our own bytes: copy through a fresh buffer first.
        SecretString copy(plain);
        *this = std::move(copy);
        return;
    }
    // The old value goes before the new buffer is allocated, so if new throws the secret is left
    // empty.
    clear();
    if (plain.empty()) return;
    // One extra byte holds the NUL that reveal() promises: "abc" takes a capacity of 4 and a size
    // of 3.
    const size_t capacity = plain.size() + 1;
    char* bytes = new char[capacity];
    mlock(bytes, capacity);  // best effort: a refused lock (RLIMIT_MEMLOCK) still zeroes on release
    std::memcpy(bytes, plain.data(), plain.size());
    bytes[plain.size()] = '\0';
    data_ = std::unique_ptr<char[], Release>(bytes, Release{capacity});
    size_ = plain.size();
}

void SecretString::clear() noexcept {
    data_.reset();
    size_ = 0;
}

bool SecretString::equals(std::string_view plain) const noexcept {
    const std::string_view mine = reveal();
    // Differences are gathered rather than returned at the first mismatch, so the time does not
    // show where the texts part. Unequal lengths preset a difference, and the loop then covers the
    // shorter length.
    unsigned char diff = mine.size() == plain.size() ? 0 : 1;
    const size_t n = mine.size() < plain.size() ? mine.size() : plain.size();
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(mine[i] ^ plain[i]);
    return diff == 0;
}

bool SecretString::equals(const SecretString& other) const noexcept { return equals(other.reveal()); }

}  // namespace sys
