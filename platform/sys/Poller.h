#pragma once
// Readiness poller with one-shot, per-direction interest, over epoll.
//
// Each registered socket has two independent directions, read and write. A direction fires once
// and stays quiet until it is armed again, which its user does after a send or receive met
// EAGAIN, or a receive came back short (the socket was emptied). Directions that did not
// fire stay armed. The descriptor is registered once, edge-triggered, for both directions; the
// armed mask lives here, under a lock, so arming a direction costs no system call: the edge of
// the next readiness fires it. Readiness reported for a direction that is not armed is latched,
// and arming a latched direction has epoll look at the socket again, so what came meanwhile
// fires at once. (Level-triggered epoll with a reduced mask would spin: hang-ups and errors are
// always reported.)
//
// Event rules: read-ready or a read hang-up fires the read direction, write-ready the write
// direction; a hang-up sets `eof` and an error sets `error`, and either fires every armed
// direction. An error is reported as both readable and writable, so a refused asynchronous connect
// reaches the code that reads SO_ERROR. One epoll event is split into its read part and its write
// part. An event for a descriptor that is no longer registered is dropped.
//
// Thread safety: add, arm, remove and wake may be called from any thread while one thread waits.
// Remove a descriptor before closing it. A direction may occasionally be reported twice (an arm
// racing an event in flight); users treat readiness as a hint and meet EAGAIN as usual.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sys {

class Poller {
public:
    enum Direction : unsigned { Read = 1, Write = 2 };

    struct Event {
        void* ctx = nullptr;
        int fd = -1;
        bool readable = false, writable = false, eof = false, error = false;
    };

    static constexpr int kMaxEvents = 4096;

    // Null when epoll or the wake-up descriptor cannot be made.
    static std::unique_ptr<Poller> create();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // Registers the descriptor with both directions armed (the usual start for a connected or
    // connecting socket; listening sockets are not registered). False when it is registered
    // already or epoll refuses it.
    bool add(int fd, void* ctx, unsigned directions = Read | Write);
    // Arms the given directions again (in addition to those still armed).
    bool arm(int fd, unsigned directions);
    // Drops the registration; false when the descriptor was not registered.
    bool remove(int fd);

    // Waits up to timeoutMs (-1: without limit) and appends the parts of at most maxEvents
    // (1..4096) epoll events to out. Returns early, possibly with none, after wake(). With retain,
    // it is called on the context of each part appended, while the registration is certain to
    // exist: a user whose contexts outlive their registration takes its hold there.
    void wait(std::vector<Event>& out, int maxEvents = kMaxEvents, int timeoutMs = 500,
              void (*retain)(void* ctx) = nullptr);
    // Makes the current or next wait return; callable from any thread, coalesces.
    void wake();

private:
    Poller(int epollFd, int wakeFd);
    struct Entry {
        void* ctx = nullptr;
        unsigned armed = 0;
        unsigned latched = 0;  // reported while not armed
        uint32_t generation = 0;  // 0: not registered
    };
    bool apply(int op, int fd, const Entry&);
    // The registration of fd, or null; under mutex_.
    Entry* find(int fd) {
        if (fd < 0 || static_cast<size_t>(fd) >= entries_.size()) return nullptr;
        Entry& e = entries_[static_cast<size_t>(fd)];
        return e.generation ? &e : nullptr;
    }

    const int epollFd_;
    const int wakeFd_;
    std::mutex mutex_;
    // Indexed by descriptor: the system hands out the lowest free numbers, so this stays as long as
    // the highest descriptor registered, and every event and arm finds its entry without hashing.
    std::vector<Entry> entries_;
    uint32_t nextGeneration_ = 1;
    std::vector<uint8_t> buffer_;  // epoll_event storage of the waiting thread
};

}  // namespace sys
