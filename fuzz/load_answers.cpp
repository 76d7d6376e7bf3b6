// The load answers that choose a server, over any bytes: the trade centre's connection step reads
// the whole answer packet (head, load, channel details), the web site finder an HTTP answer whose
// body is a JSON row of "max" and "now", and the 5X client's balance probe a body of three loads.
// Each reads only inside the bytes and leaves its texts terminated inside their fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "skep/SiteFinder.h"
#include "tcapi/TAClient5X.h"
#include "tcapi/TcConnectAttempts.h"
#include "tcapi/TcWebSiteFinder.h"

namespace load_answers_fuzz {

template <size_t N>
void Terminated(const char (&text)[N]) {
    if (!std::memchr(text, 0, N)) __builtin_trap();
}

}  // namespace load_answers_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace load_answers_fuzz;
    if (size > (1u << 20)) return 0;
    // An exact copy, so a read past the answer's end shows under the sanitizers.
    const std::vector<BYTE> answer(data, data + size);
    const BYTE* bytes = answer.empty() ? nullptr : answer.data();
    const int length = static_cast<int>(answer.size());

    TCCONNATTEMPT attempt;
    CTcConnectAttempts::ReadLoadAnswer(attempt, bytes, length, 1);
    Terminated(attempt.errText);
    Terminated(attempt.sslHost);
    if (attempt.ok && attempt.errCode == 10001) __builtin_trap();   // an unknown answer is no server

    FINDINFO site;
    CTWebSiteFinder::ParseLoadAnswer(reinterpret_cast<const char*>(bytes), length, &site);
    Terminated(site.szStatus);
    if (site.nMax >= 0 && site.nMax <= 2 && site.nMax != 2) __builtin_trap();   // a capacity of 0 to 2 reads as 2

    // A client of no engine: the loads are read as the plain (not by entry point) balance.
    static CTAClient5X* client = new CTAClient5X();
    FINDINFO probe;
    if (client->BalanceAnswerHandler(bytes, length, &probe) && length < 12) __builtin_trap();
    Terminated(probe.szStatus);
    return 0;
}
