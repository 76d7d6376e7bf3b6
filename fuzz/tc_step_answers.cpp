// The TC steps' answers over any bytes, as the TC job's steps read them from the trade centre: the
// fake trade centre on loopback answers one request of the client with the input after the first
// byte. The first byte's low four bits choose the request (fuzz_tc::RequestOf): 0 to 5 and 11 to
// 12 a request of a logged-in client (a function call's page, a simple call, the heartbeat, the
// system and branch notices, raw data, a raw call, the logout), 6 to 10 a step of the login
// itself (server information, key negotiation, client check, dictionary information, a dictionary
// piece of a login that downloads its dictionaries), which runs on a fresh connection, as do the
// logout and a call whose answer closes the connection. Its high
// four bits choose how the request is answered (fuzz_tc::AnswerForm): with the bytes as the
// answer, as the server's error notice, under another request number, not at all (the connection
// closes), or packed under the head flags the bytes give.
// Nothing may crash or hang; a broken link goes with its input and the next call makes another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/TcLink.h"

namespace {

// The logged-in link the calls run on, made again when an answer broke it or logged it out. It
// goes at exit before the statics its first login made (the XML heaps), hence an exit handler
// registered after that.
std::unique_ptr<fuzz_tc::TcLink> tcSteady;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int serial = 0;
    std::unique_ptr<fuzz_tc::TcLink>& steady = tcSteady;
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int kind = (data[0] & 0x0F) % fuzz_tc::kKinds;
    const auto form = static_cast<fuzz_tc::AnswerForm>((data[0] >> 4) % fuzz_tc::kAnswerForms);
    // A login step, and a call whose answer ends the link (the logout, a closed connection), run on
    // a fresh link that goes within the input, threads and all.
    const bool endsLink = kind == 12 || form == fuzz_tc::AnswerForm::Closed;
    if (fuzz_tc::IsLoginStep(kind) || endsLink) {
        fuzz_tc::TcLink fresh(++serial);
        if (kind == 10) fresh.DownloadDictionaries();
        if (fuzz_tc::IsLoginStep(kind)) fuzz_tc::answerWith(fresh.server, fuzz_tc::RequestOf(kind), body, form);
        if (!fresh.Connect() || !fresh.Login() || fuzz_tc::IsLoginStep(kind)) return 0;
        fuzz_tc::answerWith(fresh.server, fuzz_tc::RequestOf(kind), body, form);
        fuzz_tc::call(fresh, kind);
        return 0;
    }
    if (!steady) {
        steady = std::make_unique<fuzz_tc::TcLink>(++serial);
        if (!steady->Connect() || !steady->Login()) __builtin_trap();
        static const bool dropAtExit = std::atexit([] { tcSteady.reset(); }) == 0;
        (void)dropAtExit;
    }
    fuzz_tc::answerWith(steady->server, fuzz_tc::RequestOf(kind), body, form);
    fuzz_tc::call(*steady, kind);
    // A link the answer broke goes within this input, so that no input both ends one link and
    // makes the next: the next input that calls makes it.
    if (!steady->Usable()) steady.reset();
    return 0;
}
