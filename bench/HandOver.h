#pragma once
// Two threads passing the turn to each other through CSingleEvent, the wait a synchronous Execute
// blocks on. One Run is two hand-overs (this thread to the partner, the partner back), what the
// engine's rules add to a raw round trip: the caller posts the execute signal to the IO worker,
// and the IO worker wakes the waiting caller with the finished job. A row's "raw + 2 hand-overs"
// (RunPairsWithFloor) is the least its time can be.

#include <atomic>
#include <thread>

#include "clib/CSingleEvent.h"

namespace bench_handover {

class PingPong {
public:
    PingPong()
        : m_partner([this] {
              for (;;) {
                  m_ping.WaitEvent(-1);
                  if (m_stop.load()) return;
                  m_pong.SetEvent();
              }
          }) {}
    ~PingPong() {
        m_stop = true;
        m_ping.SetEvent();
        m_partner.join();
    }
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;

    // Hands the turn over and waits for it back.
    void Run() {
        m_ping.SetEvent();
        m_pong.WaitEvent(-1);
    }

private:
    CSingleEvent m_ping, m_pong;
    std::atomic<bool> m_stop{false};
    std::thread m_partner;  // last, so it starts once the events exist
};

}  // namespace bench_handover
