// The TC steps' answers over any bytes, as the TC job's steps read them from the trade centre: the
// fake trade centre on loopback answers one request of the client with the input after the first
// byte as the whole answer body. The first byte chooses the request: 0 to 5 a request of a
// logged-in client (a function call's page, a simple call, the heartbeat, the system and branch
// notices, raw data), 6 to 10 a step of the login itself (server information, key negotiation,
// client check, dictionary information, a dictionary piece of a login that downloads its
// dictionaries), which runs on a fresh connection.
// Nothing may crash or hang; a broken link is made again for the next input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/TcLink.h"

namespace {

// The logged-in link the calls run on, made again when an answer broke it. It goes at exit before
// the statics its first login made (the XML heaps), hence an exit handler registered after that.
std::unique_ptr<fuzz_tc::TcLink> tcSteady;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int serial = 0;
    std::unique_ptr<fuzz_tc::TcLink>& steady = tcSteady;
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int which = data[0] % 11;
    if (which >= 6) {
        fuzz_tc::TcLink fresh(++serial);
        if (which == 10) fresh.DownloadDictionaries();
        fuzz_tc::answerWith(fresh.server, fuzz_tc::kLoginRequests[which - 6], body);
        if (fresh.Connect()) fresh.Login();
        return 0;
    }
    if (!steady || !steady->Usable()) {
        steady.reset();
        steady = std::make_unique<fuzz_tc::TcLink>(++serial);
        if (!steady->Connect() || !steady->Login()) __builtin_trap();
        static const bool dropAtExit = std::atexit([] { tcSteady.reset(); }) == 0;
        (void)dropAtExit;
    }
    fuzz_tc::answerWith(steady->server, fuzz_tc::kCallRequests[which], body);
    fuzz_tc::call(*steady, which);
    return 0;
}
