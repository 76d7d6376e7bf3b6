#pragma once
// SecretString: the one type that holds a password, key or token in memory.
//
// The bytes live in a buffer of their own that is kept out of swap where the system allows and
// zeroed when the value is changed or released. There is no implicit conversion and no stream
// output: code reads a secret only through reveal(), at the few places that build a request, and
// wipes any plain copy it made with sys::wipe. Comparison takes the same time whatever the bytes.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace sys {

class SecretString {
public:
    SecretString() noexcept = default;
    explicit SecretString(std::string_view plain);
    SecretString(const SecretString& other);
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(const SecretString& other);
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString();

    // Replaces the value; the old bytes are zeroed first.
    void assign(std::string_view plain);
    void clear() noexcept;

    bool empty() const noexcept { return size_ == 0; }
    size_t size() const noexcept { return size_; }

    // The plain bytes, valid until the value changes, followed by a NUL (so data() serves a C
    // text when the secret holds none). Call only where a request is built.
    std::string_view reveal() const noexcept { return {data_.get() ? data_.get() : "", size_}; }

    // Constant-time comparison (the running time depends on the lengths only).
    bool equals(const SecretString& other) const noexcept;
    bool equals(std::string_view plain) const noexcept;

private:
    struct Release {
        size_t capacity;
        void operator()(char* bytes) const noexcept;
    };
    std::unique_ptr<char[], Release> data_{nullptr, Release{0}};
    size_t size_ = 0;
};

// Zeroes a plain copy of a secret in a way the compiler may not drop, then empties it.
void wipe(std::string& plain) noexcept;
void wipe(void* bytes, size_t size) noexcept;

}  // namespace sys
