// What the trade centre pushes unasked, over any bytes: the fake trade centre on loopback pushes the
// input after the first byte, enciphered as it speaks, to a logged-in client; the first byte picks
// the push (a message with its polymer text, an answer record read with the live function
// dictionary, a head of values and a short text, or one the client ignores). The head is also read
// from an exact copy of the bytes. The events and the pushed job's record are read to their ends, as
// a screen would. A message push with a text of its own follows each push: the client hands pushes
// on in their order, so once that text has come the input's push was handled, within its input.
// Nothing may crash or hang; a broken link is made again for the next input.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/TcLink.h"
#include "tcapi/TcResultSet.h"

namespace tc_pushes_fuzz {

// The logged-in link, made again when a push broke it. It goes at exit before the statics its first
// login made, hence an exit handler registered after that.
std::unique_ptr<fuzz_tc::TcLink> pushLink;

const uint16_t kPushes[] = {TCPUSH_MESSAGE, TCPUSH_ANSWER, TCPUSH_HEAD, 4301};

void ReadPushedJob(CTcCliModel*, void* object, int code, int) {
    if (code != TCNOTIFY_PEER_EVENT || !object) return;
    auto* job = static_cast<CTcJob*>(object);
    if (job->GetJobType() != TCJOB_PUSHED) return;
    CIXCommon* ix = job->GetResult().GetIX();
    char value[1024];
    for (int row = 1; row <= ix->GetRowNum() && row <= 64 && ix->SeekToRow(static_cast<DWORD>(row)); ++row)
        for (int col = 0; col < ix->GetFieldNum(); ++col) ix->GetItemValueByIndex(col, value, sizeof value);
}

// The text of the push that closes each input, and whether it has come.
constexpr const char* kFence = "fuzz-fence";
std::atomic<bool> fenceSeen{false};

void ReadEvent(CTcCliModel*, CTcClient*, int code, int64_t, uintptr_t a, uintptr_t b) {
    if (code == TCEVENT_MESSAGE && b && std::strcmp(reinterpret_cast<const char*>(b), kFence) == 0) fenceSeen = true;
    if (code == TCEVENT_MESSAGE && b) (void)std::strlen(reinterpret_cast<const char*>(b));
    if (code == TCEVENT_PUSH_HEAD && a) {
        const auto* head = reinterpret_cast<const TCPUSHHEAD*>(a);
        if (!std::memchr(head->text, 0, sizeof head->text)) __builtin_trap();
    }
}

}  // namespace tc_pushes_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tc_pushes_fuzz;
    static int serial = 0;
    if (size == 0 || size > (1u << 16)) return 0;
    const std::vector<BYTE> body(data + 1, data + size);
    TCPUSHHEAD head;
    if (head.Read(body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size())) !=
        (body.size() >= TCPUSHHEAD::kFixedSize))
        __builtin_trap();
    if (!std::memchr(head.text, 0, sizeof head.text)) __builtin_trap();

    if (!pushLink || !pushLink->Usable()) {
        pushLink.reset();
        pushLink = std::make_unique<fuzz_tc::TcLink>(++serial);
        if (!pushLink->Connect() || !pushLink->Login()) __builtin_trap();
        pushLink->model->SetEventHook(&ReadEvent);
        pushLink->model->SetCallback(&ReadPushedJob, 0);
        static const bool dropAtExit = std::atexit([] { pushLink.reset(); }) == 0;
        (void)dropAtExit;
    }
    static const std::string fence = [] {
        const std::string ext = peers::TcPolymer({{0, std::string(kFence) + '\0'}});
        return peers::TcU32(0) + peers::TcU32(0) + peers::TcU32(0) + peers::TcU32(static_cast<uint32_t>(ext.size())) + ext;
    }();
    fenceSeen = false;
    pushLink->server.Push(kPushes[data[0] % 4], std::string(body.begin(), body.end()));
    pushLink->server.Push(TCPUSH_MESSAGE, fence);
    // A push that broke the link ends the wait early: the next input makes the link again.
    fuzz_tc::waitUntil([&] { return fenceSeen.load() || !pushLink->Usable(); }, 10000);
    return 0;
}
