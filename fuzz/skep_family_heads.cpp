// The family-11, family-14 and HTTP family-14000 requests on arbitrary bytes, as the fake server
// reads them: the first byte picks the family, the rest is the stream. Sizes are bounded by the
// head's 8- and 16-bit fields, or the HTTP limits, before anything is allocated; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/peers/skep/SkepFamilyServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    constexpr peers::SkepFamily kFamilies[] = {peers::SkepFamily::F11, peers::SkepFamily::F14,
                                                peers::SkepFamily::F14000};
    const auto family = kFamilies[data[0] % 3];
    peers::SkepCodecKeys keys;
    keys.desKey = "fuzz";
    std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!stream.empty()) {
        auto need = peers::SkepRequestSize(family, reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
        if (!need || *need > stream.size()) break;
        auto packet = peers::DecodeSkepRequest(family, stream.substr(0, *need), keys);
        if (packet && family != peers::SkepFamily::F14000 && packet->body.size() > 65535) __builtin_trap();
        stream.erase(0, *need);
    }
    return 0;
}
