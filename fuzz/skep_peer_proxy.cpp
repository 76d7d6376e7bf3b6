// What a proxy answers a SKEP peer that connects through it, over any bytes: the peer's own proxy
// steps (the HTTP CONNECT, SOCKS4, SOCKS4A and SOCKS5 greeting, authentication and connect, and
// the relay lines), each request sent and each answer read as the peer's connect runs them on the
// model's threads, hop by hop. A proxy on loopback answers the connection with the input after
// the first byte and ends its side; the first byte picks the first hop's kind (bits 0-2), whether
// it authenticates (bit 3) and the second hop's kind (bits 4-6, 0 for none). What follows an
// accepted proxy answer is read as the server's frames. The connect ends within the input, made
// or refused, and the peer is closed and let go of before the input returns. Nothing may crash,
// and no answer may make the peer hold more than its buffers.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz/LoopbackProxy.h"
#include "skep/ProxyRequests.h"
#include "skep/SkepClient.h"
#include "tests/skep/SkepTestPeer.h"

// Named, as the replay program compiles several targets into one file.
namespace skep_peer_proxy_fuzz {

using fuzz_inputs::LoopbackProxy;

struct Model {
    skeptest::ModelFixture fixture{1, false, 10};
    Model() {
        if (!fixture.Start()) __builtin_trap();
    }
};

void Connect(uint8_t kinds, const std::string& answer) {
    static Model* model = new Model;
    static const LoopbackProxy proxy;
    skeptest::Collector caller;
    auto* peer = new skeptest::TestPeer(model->fixture.model);
    const int first = PROXY_HTTP + (kinds & 7) % 6;
    const int second = (kinds >> 4) % 7;  // 0: no second hop
    peer->SetProxy(first, "127.0.0.1", proxy.port, (kinds & 8) != 0, "user", "password");
    if (second != 0) {
        peer->m_PeerOpt.proxy.naType[1] = second;
        std::strcpy(peer->m_PeerOpt.proxy.szServer[1], "127.0.0.1");
        peer->m_PeerOpt.proxy.nPort[1] = 2;
    }
    std::atomic<bool> stop{false};
    std::thread server([&] { proxy.serve(answer, stop); });
    if (peer->ConnectPlain("fuzz", "127.0.0.1", 9, 0, &caller)) caller.WaitCount(1);
    stop = true;
    peer->Close(SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr, FALSE);
    server.join();
    peer->Release();
    // The model's thread may still hold the caller for its last delivery.
    for (int waited = 0; waited < 1000 && caller.refs > 0; ++waited) usleep(1000);
}

}  // namespace skep_peer_proxy_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    skep_peer_proxy_fuzz::Connect(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
