// The account check's answer on arbitrary bytes, as the named call joins it from the server's
// pieces: a length, then the server's text. It is read within its bytes only, and it is accepted
// only when the length covers the text exactly and the text begins with a zero result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "taapi/TAJob_Redirect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exact copy, so a read past the answer's end shows under the sanitizers.
    const std::vector<BYTE> answer(data, data + size);
    const BYTE* body = answer.empty() ? nullptr : answer.data();
    const bool accepted = CTAJob_CheckACC::AnswerFault(body, static_cast<uint32_t>(size)) == nullptr;
    if (!accepted) return 0;
    uint32_t declared = 0;
    if (size >= 4) std::memcpy(&declared, body, 4);   // little-endian hosts only, as the client
    if (size < 10 || declared + uint64_t{4} != size || std::memcmp(body + 4, "[[0, '", 6) != 0) std::abort();
    return 0;
}
