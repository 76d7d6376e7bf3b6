// What the SKEP client reads from a server or a proxy, over any bytes. The proxy tunnel: a proxy on
// loopback that answers each connection with the input after the first byte (the first byte picks
// the first and second hop's kinds and whether the first hop authenticates), read by
// ConnectViaProxy hop by hop, and what follows the proxy's answer read back as the target's. The
// packet reader: the target's bytes (the whole input when no tunnel was made) arriving in pieces (the second byte picks the packet family and the piece
// size) into a peer's receive buffer, each complete packet framed by the peer's ReadPacket (which
// grows the buffer to the size the head announces) and unpacked as an answer, as the receive pump
// does. The peer holds a session key with digests over the plain and the enciphered body, so an
// answer under the session cipher is checked and deciphered; each unpacked answer is also read as
// the 5X client's balance loader answer. Nothing may crash, no head may make the reader hold more
// than the model's budget, and a loader answer is taken only with its three loads.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "clib/CSysRSManager.h"
#include "fuzz/LoopbackProxy.h"
#include "skep/DirectIo.h"
#include "skep/ProxyRequests.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAPeer.h"
#include "tcapi/TAClient5X.h"

namespace {

using fuzz_inputs::LoopbackProxy;

// The session key and cipher the seeds' answers are enciphered under (fuzz_seeds).
constexpr char kSessionKey[] = "tc-session-key-1";
constexpr int kSessionCipher = 2;

// The target's bytes that came through the tunnel, or nothing when it was not made.
std::optional<std::string> tunnel(uint8_t kinds, const std::string& answer) {
    static const LoopbackProxy proxy;
    CDirectIo io;
    io.m_nConnectTimeout = 2;
    io.m_nRecvTimeout = 2;
    const int first = 1 + (kinds & 7) % 6;
    const int second = (kinds >> 4) % 7;   // 0: no second hop
    io.SetProxy(first, "127.0.0.1", proxy.port, (kinds & 8) != 0, "user", "password");
    if (second != 0) io.SetSecondProxy(second, "127.0.0.1", 2);
    std::atomic<bool> stop{false};
    std::thread server([&] { proxy.serve(answer, stop); });
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    DWORD error = 0;
    char message[256];
    std::optional<std::string> through;
    if (io.ConnectViaProxy(&s, "127.0.0.1", 9, &error, message, sizeof message)) {
        DIRECTIO_CONN conn;
        conn.hSocket = s;
        through.emplace();
        char buffer[4096];
        for (int n; through->size() < answer.size() && (n = io.Recv(&conn, buffer, sizeof buffer, 0, 0, 1, 0, &error)) > 0;)
            through->append(buffer, size_t(n));
    }
    stop = true;
    ::shutdown(s, SHUT_RDWR);
    server.join();
    ::close(s);
    return through;
}

void packets(uint8_t choice, const uint8_t* data, size_t size) {
    static CSysRSManager rsm;
    static CSkepCliModel* model = [] {
        auto* m = new CSkepCliModel(&rsm, 0, 1);
        char text[256];
        if (!m->Startup(text, sizeof text)) __builtin_trap();
        return m;
    }();
    static const uint32_t kFamilies[] = {TAFAMILY_11, TAFAMILY_14, TAFAMILY_HTTP};
    auto* peer = new CTAPeer(model);
    peer->m_nFamily = kFamilies[choice % 3];
    peer->m_nHeadVersion = peer->m_nFamily == TAFAMILY_11 ? 11 : 14;
    peer->SetCrypto(0, 0, kSessionCipher, 3, TRUE, TRUE, 0, nullptr);
    if (!peer->SetSessionKey(kSessionKey, sizeof kSessionKey - 1)) __builtin_trap();
    // A client of no engine: the loads are read as the plain (not by entry point) balance.
    static CTAClient5X* loader = new CTAClient5X();
    const size_t piece = 1 + (choice >> 2) * 61;
    SKEPMSG* buf = model->AllocMsg(true);
    for (size_t at = 0; buf && at < size;) {
        // What one receive can bring: at most the room left in the buffer.
        const size_t room = size_t(std::max(0, buf->Capacity() - int(buf->dwReady)));
        if (room == 0) break;   // the pump closes a full buffer as a framing error
        const size_t n = std::min({piece, room, size - at});
        std::memcpy(buf->Data() + buf->dwReady, data + at, n);
        buf->dwReady += DWORD(n);
        at += n;
        bool closed = false;
        while (buf->dwReady > 0) {
            const int need = peer->ReadPacket(buf);
            if (need <= 0) {
                closed = true;
                break;
            }
            if (int(buf->dwReady) < need) break;
            SKEPMSG* answer = model->AllocMsg(true);
            if (answer && model->GrowMsgBuffer(answer, need, 0)) {
                std::memcpy(answer->Data(), buf->Data(), size_t(need));
                answer->nDataLen = need;
                if (peer->UnpackAnswer(nullptr, answer)) {
                    const BYTE *option, *body;
                    int optionLength = 0, bodyLength = 0;
                    peer->GetAnswerBuffers(answer, &option, &optionLength, &body, &bodyLength);
                    TAOpenCandidate candidate;
                    const BOOL taken = loader->LoaderAnswerHandler(peer, answer, &candidate);
                    if ((taken && bodyLength < 12) || !std::memchr(candidate.errText, 0, sizeof candidate.errText))
                        __builtin_trap();
                }
            }
            if (answer) model->FreeMsgChain(answer);
            std::memmove(buf->Data(), buf->Data() + need, buf->dwReady - DWORD(need));
            buf->dwReady -= DWORD(need);
        }
        if (closed) break;
    }
    if (buf) model->FreeMsgChain(buf);
    peer->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::optional<std::string> through = tunnel(data[0], std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    if (through) packets(data[1], reinterpret_cast<const uint8_t*>(through->data()), through->size());
    else packets(data[1], data + 2, size - 2);
    return 0;
}
