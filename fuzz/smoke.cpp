// Keeps the fuzz wiring honest until the first real parser has a target of its own.
#include <cstddef>
#include <cstdint>

#include "app/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qor::parseVersionArg(reinterpret_cast<const char*>(data), size) ? 0 : 0;
}
