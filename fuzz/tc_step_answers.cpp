// The TC steps' answers over any bytes, as the TC job's steps read them from the trade centre: the
// fake trade centre on loopback answers one request of the client with the input after the first
// byte as the whole answer body. The first byte chooses the request: 0 to 5 a request of a
// logged-in client (a function call's page, a simple call, the heartbeat, the system and branch
// notices, raw data), 6 to 10 a step of the login itself (server information, key negotiation,
// client check, dictionary information, a dictionary piece), which runs on a fresh connection.
// Nothing may crash or hang; a broken link is made again for the next input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/TcLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int serial = 0;
    static fuzz_tc::TcLink* steady = nullptr;   // left standing at exit, as its threads may be about
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int which = data[0] % 11;
    if (which >= 6) {
        fuzz_tc::TcLink fresh(++serial);
        fuzz_tc::answerWith(fresh.server, fuzz_tc::kLoginRequests[which - 6], body);
        if (fresh.Connect()) fresh.Login();
        return 0;
    }
    if (!steady || !steady->Usable()) {
        delete steady;
        steady = new fuzz_tc::TcLink(++serial);
        if (!steady->Connect() || !steady->Login()) __builtin_trap();
    }
    fuzz_tc::answerWith(steady->server, fuzz_tc::kCallRequests[which], body);
    fuzz_tc::call(*steady, which);
    return 0;
}
