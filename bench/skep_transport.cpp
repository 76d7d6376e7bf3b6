// The transport next to a minimal raw epoll loop on loopback, in one run:
//   PingPong/<conns>: echo rounds of 64-byte messages over 1, 16 and 256 connections, the echo
//     server being the completion ports (Iocp) or a plain epoll loop (RawEpoll); items/s =
//     messages echoed.
//   Bulk: 64 KiB blocks echoed over one connection; bytes/s counts both directions.
//   SkepRoundTrip: one SKEP transaction at a time on one peer against a framed echo server, next
//     to the same frames written and read on a blocking socket; p99 latency in the counters.
// Goal: SkepRoundTrip within 1.3x of RawRoundTrip. The paired row also prints the floor the
// transport's threading allows: an answer is read and its callback run on an IO thread, and the
// waiting caller is woken from there, so a SKEP call is a raw round trip plus one thread
// hand-over (floor_x = (raw + one hand-over) / raw, the hand-over timed as half a round of
// bench_handover::PingPong, through the caller's kind of wait on the same cores), and the context
// switches per call of every thread of the process on each side.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/HandOver.h"
#include "bench/LoopbackSockets.h"
#include "bench/PairedRatio.h"
#include "clib/CSingleEvent.h"
#include "skep/IocpInst.h"
#include "skep/SockApi.h"
#include "tests/skep/SkepTestPeer.h"

namespace {

using namespace bench_sockets;

// The floor: one thread, level-triggered epoll, echo what arrives.
class RawEpollEcho {
public:
    RawEpollEcho() {
        listener_ = Listen(&port_);
        ep_ = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listener_;
        ::epoll_ctl(ep_, EPOLL_CTL_ADD, listener_, &ev);
        thread_ = std::thread([this] { Run(); });
    }
    ~RawEpollEcho() {
        stop_ = true;
        thread_.join();
        for (int s : sockets_) ::close(s);
        ::close(ep_);
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }

private:
    void Run() {
        std::vector<char> buf(1 << 16);
        epoll_event events[256];
        while (!stop_) {
            int n = ::epoll_wait(ep_, events, 256, 50);
            for (int i = 0; i < n; i++) {
                int fd = events[i].data.fd;
                if (fd == listener_) {
                    int s = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                    int one = 1;
                    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                    epoll_event ev{};
                    ev.events = EPOLLIN;
                    ev.data.fd = s;
                    ::epoll_ctl(ep_, EPOLL_CTL_ADD, s, &ev);
                    sockets_.push_back(s);
                    continue;
                }
                ssize_t r = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
                if (r > 0) {
                    WriteFull(fd, buf.data(), static_cast<size_t>(r));
                } else if (r == 0) {
                    ::epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
                }
            }
        }
    }
    int listener_ = -1, ep_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> sockets_;
};

// The same echo through the completion ports: one port, one worker thread.
class IocpEcho {
public:
    IocpEcho() {
        port_ = CreateIocpInst(nullptr, nullptr, 512, TRUE, nullptr);
        listener_ = Listen(&tcpPort_);
        acceptor_ = std::thread([this] { Accept(); });
        worker_ = std::thread([this] { Work(); });
    }
    ~IocpEcho() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        PostQueuedCompletionStatus(port_, 0, 0, nullptr, nullptr);
        worker_.join();
        for (auto& c : conns_) SocketClose(c->socket);
        // Aborted receives come back; nobody waits for them any more.
        CloseIocpInst(port_);
        ::close(listener_);
    }
    uint16_t Port() const { return tcpPort_; }

private:
    struct Conn {
        int socket;
        IOCP_OVERLAPPED recv{}, send{};
        std::vector<char> buf = std::vector<char>(1 << 16);
        SOCKBUF rb{}, sb{};
        DWORD pending = 0, sent = 0;
    };
    void Accept() {
        for (;;) {
            int s = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (s < 0) return;
            int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            g_SockCntxsMapper.AddSocket(s, nullptr);
            auto c = std::make_unique<Conn>();
            c->socket = s;
            c->rb = {static_cast<DWORD>(c->buf.size()), c->buf.data()};
            SocketBindToIocp(s, port_, reinterpret_cast<ULONG_PTR>(c.get()), nullptr, nullptr);
            SocketRecvAsync(s, &c->rb, &c->recv, nullptr);
            std::lock_guard lock(mutex_);
            conns_.push_back(std::move(c));
        }
    }
    void Work() {
        for (;;) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            IOCP_OVERLAPPED* ov = nullptr;
            BOOL ok = GetQueuedCompletionStatus(port_, &bytes, &key, &ov, -1, nullptr);
            if (ok && !ov) return;
            auto* c = reinterpret_cast<Conn*>(key);
            if (!c || !ok) continue;
            if (ov == &c->recv) {
                if (bytes == 0) continue;
                c->pending = bytes;
                c->sent = 0;
                c->sb = {bytes, c->buf.data()};
                SocketSendAsync(c->socket, &c->sb, &c->send, nullptr);
            } else if (ov == &c->send) {
                c->sent += bytes;
                if (c->sent < c->pending) {
                    c->sb = {c->pending - c->sent, c->buf.data() + c->sent};
                    SocketSendAsync(c->socket, &c->sb, &c->send, nullptr);
                } else {
                    SocketRecvAsync(c->socket, &c->rb, &c->recv, nullptr);
                }
            }
        }
    }
    CIocpInst* port_;
    int listener_;
    uint16_t tcpPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_, worker_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Conn>> conns_;
};

template <typename Server>
void PingPong(benchmark::State& state) {
    Server server;
    const int n = static_cast<int>(state.range(0));
    std::vector<int> clients;
    for (int i = 0; i < n; i++) clients.push_back(ConnectTo(server.Port()));
    char msg[64] = "ping", back[64];
    for (auto _ : state) {
        for (int s : clients) WriteFull(s, msg, sizeof(msg));
        for (int s : clients) ReadFull(s, back, sizeof(back));
    }
    state.SetItemsProcessed(state.iterations() * n);
    for (int s : clients) ::close(s);
}

template <typename Server>
void Bulk(benchmark::State& state) {
    Server server;
    int s = ConnectTo(server.Port());
    std::vector<char> block(64 << 10, 'b'), back(64 << 10);
    std::thread reader;
    for (auto _ : state) {
        std::thread r([&] { ReadFull(s, back.data(), back.size()); });
        WriteFull(s, block.data(), block.size());
        r.join();
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(block.size()));
    ::close(s);
}

void Report(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
}

// The waiting caller of a synchronous transaction: keeps the answer's body (into one buffer, as the
// raw side reads into one) and wakes the waiter through the completion event a waitable job uses.
class Waiter : public CSkepCaller {
public:
    void AddRef() override {}
    void Release() override {}
    void OnTransaction(CThdCtx*, CSkepPeer*, SKEPTRANS* t) override {
        for (SKEPMSG* m = t->pAns; m; m = m->pNext)
            if (m->bComplete) body_.assign(reinterpret_cast<const char*>(m->Data()), static_cast<size_t>(m->nDataLen));
        done_.SetEvent();
    }
    void Wait() { done_.WaitEvent(-1); }

private:
    CSingleEvent done_;
    std::string body_;  // written only by the delivering thread, before the wake-up
};

// A SKEP peer connected to an echo server that answers each frame unchanged (same id, final
// fragment); one transaction at a time.
struct SkepCaller {
    Waiter caller;  // first in, last out: deliveries may still come while the peer closes
    RawEpollEcho server;
    skeptest::ModelFixture fx;
    skeptest::TestPeer* peer = nullptr;
    const std::string body = std::string(64, 'q');  // made once, as the raw side's frame is

    SkepCaller() {
        fx.Start();
        peer = new skeptest::TestPeer(fx.model);
        peer->ConnectPlain("bench", "127.0.0.1", server.Port(), 0, &caller);
        caller.Wait();
    }
    ~SkepCaller() {
        peer->Close(SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr, FALSE);
        peer->Release();
    }
    void RoundTrip() {
        SKEPTRANS* t = skeptest::MakeRequest(peer, 1, body);
        peer->SendTransaction(t, &caller);
        caller.Wait();
    }
};

// The same frame over a plain blocking socket to the same kind of echo server.
struct RawCaller {
    RawEpollEcho server;
    int s = ConnectTo(server.Port());
    std::string bytes;
    std::vector<char> back;

    RawCaller() {
        peers::Frame f;
        f.id = 1;
        f.cmd = 1;
        f.body.assign(64, 'q');
        bytes = peers::EncodeFrame(f);
        back.resize(bytes.size());
    }
    ~RawCaller() { ::close(s); }
    void RoundTrip() {
        WriteFull(s, bytes.data(), bytes.size());
        char head[12];
        ReadFull(s, head, 12);
        ReadFull(s, back.data(), bytes.size() - 12);
    }
};

template <typename Caller>
void RoundTrips(benchmark::State& state) {
    Caller c;
    std::vector<double> us;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        c.RoundTrip();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Report(state, us);
}

void SkepRoundTrip(benchmark::State& state) { RoundTrips<SkepCaller>(state); }
void RawRoundTrip(benchmark::State& state) { RoundTrips<RawCaller>(state); }

// Paired ratio (PairedRatio.h, wall clock): one SKEP transaction through the peer against one raw
// blocking round trip of the same frame.
// Context switches of every thread of the process per call (on one core: every switch of the
// core that these threads take part in).
template <typename Fn>
double SwitchesPerCall(Fn&& fn, int calls) {
    auto total = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_nvcsw + u.ru_nivcsw);
    };
    const double before = total();
    for (int i = 0; i < calls; i++) fn();
    return (total() - before) / calls;
}

void SkepRoundTrip_vsRaw(benchmark::State& state) {
    SkepCaller skep;
    RawCaller raw;
    bench_handover::PingPong hand;
    // One hand-over is half of the ping-pong's round.
    bench_ratio::RunPairsWithFloor(state, [&] { skep.RoundTrip(); }, [&] { raw.RoundTrip(); }, [&] { hand.Run(); },
                                   bench_ratio::Clock::kWall, 0.02, 0.5);
    state.counters["ours_switches"] = SwitchesPerCall([&] { skep.RoundTrip(); }, 5000);
    state.counters["anchor_switches"] = SwitchesPerCall([&] { raw.RoundTrip(); }, 5000);
}

}  // namespace

BENCHMARK_TEMPLATE(PingPong, IocpEcho)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK_TEMPLATE(PingPong, RawEpollEcho)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK_TEMPLATE(Bulk, IocpEcho)->UseRealTime();
BENCHMARK_TEMPLATE(Bulk, RawEpollEcho)->UseRealTime();
BENCHMARK(SkepRoundTrip)->UseRealTime();
BENCHMARK(RawRoundTrip)->UseRealTime();
BENCHMARK(SkepRoundTrip_vsRaw)->Iterations(1)->UseRealTime();
