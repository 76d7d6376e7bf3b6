#pragma once
// A revealed copy of a secret for one request, wiped when it goes out of scope.

#include <string>

#include "platform/sys/SecretString.h"

struct PlainCopy {
    explicit PlainCopy(const sys::SecretString& s) : text(s.reveal()) {}
    ~PlainCopy() { sys::wipe(text); }
    PlainCopy(const PlainCopy&) = delete;
    PlainCopy& operator=(const PlainCopy&) = delete;
    std::string text;
};
