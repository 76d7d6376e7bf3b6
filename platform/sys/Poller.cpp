#include "platform/sys/Poller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sys {

namespace {
constexpr uint64_t kWakeTag = UINT64_MAX;

// Every registration asks for both directions; which of them fire is decided here.
constexpr uint32_t kMask = EPOLLIN | EPOLLRDHUP | EPOLLOUT | EPOLLET;

uint64_t tag(int fd, uint32_t generation) {
    return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(fd);
}
}  // namespace

std::unique_ptr<Poller> Poller::create() {
    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0) return nullptr;
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(ep);
        return nullptr;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    if (::epoll_ctl(ep, EPOLL_CTL_ADD, wake, &ev) != 0) {
        ::close(wake);
        ::close(ep);
        return nullptr;
    }
    return std::unique_ptr<Poller>(new Poller(ep, wake));
}

Poller::Poller(int epollFd, int wakeFd) : epollFd_(epollFd), wakeFd_(wakeFd) {}

Poller::~Poller() {
    ::close(wakeFd_);
    ::close(epollFd_);
}

bool Poller::apply(int op, int fd, const Entry& e) {
    epoll_event ev{};
    ev.events = kMask;
    ev.data.u64 = tag(fd, e.generation);
    return ::epoll_ctl(epollFd_, op, fd, &ev) == 0;
}

bool Poller::add(int fd, void* ctx, unsigned directions) {
    if (fd < 0) return false;
    std::lock_guard lock(mutex_);
    if (find(fd)) return false;
    Entry e{ctx, directions & (Read | Write), 0, nextGeneration_++};
    if (nextGeneration_ == 0) nextGeneration_ = 1;
    if (!apply(EPOLL_CTL_ADD, fd, e)) return false;
    if (static_cast<size_t>(fd) >= entries_.size()) entries_.resize(static_cast<size_t>(fd) + 1);
    entries_[static_cast<size_t>(fd)] = e;
    return true;
}

bool Poller::arm(int fd, unsigned directions) {
    std::lock_guard lock(mutex_);
    Entry* found = find(fd);
    if (!found) return false;
    Entry& e = *found;
    directions &= Read | Write;
    e.armed |= directions;
    if (!(e.latched & directions)) return true;  // the next edge fires it
    // It became ready while not armed, and its edge is spent: epoll looks at the socket again and
    // reports what is ready now (every direction, so nothing stays latched).
    e.latched = 0;
    return apply(EPOLL_CTL_MOD, fd, e);
}

bool Poller::remove(int fd) {
    std::lock_guard lock(mutex_);
    Entry* e = find(fd);
    if (!e) return false;
    *e = Entry{};
    // ENOENT or EBADF here means the registration is gone already, which is what we want.
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    return true;
}

void Poller::wake() {
    uint64_t one = 1;
    // A full counter (EAGAIN) already guarantees a wake-up.
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void Poller::wait(std::vector<Event>& out, int maxEvents, int timeoutMs, void (*retain)(void*)) {
    maxEvents = std::clamp(maxEvents, 1, kMaxEvents);
    buffer_.resize(sizeof(epoll_event) * static_cast<size_t>(maxEvents));
    auto* events = reinterpret_cast<epoll_event*>(buffer_.data());
    int n = ::epoll_wait(epollFd_, events, maxEvents, timeoutMs);
    if (n <= 0) return;  // time-out, or EINTR: the caller loops anyway

    std::lock_guard lock(mutex_);
    for (int i = 0; i < n; ++i) {
        const epoll_event& ev = events[i];
        if (ev.data.u64 == kWakeTag) {
            uint64_t count;
            [[maybe_unused]] ssize_t r = ::read(wakeFd_, &count, sizeof count);
            continue;
        }
        const int fd = static_cast<int>(static_cast<uint32_t>(ev.data.u64));
        const auto generation = static_cast<uint32_t>(ev.data.u64 >> 32);
        // An event fetched just before its descriptor was removed: remove() dropped the epoll
        // registration already, and the number is its owner's to close (or the system's to hand
        // out again) by now, so it is not touched here.
        Entry* found = find(fd);
        if (!found) continue;
        Entry& entry = *found;
        if (entry.generation != generation) continue;  // from a removed, reused descriptor

        const bool eof = ev.events & (EPOLLRDHUP | EPOLLHUP);
        const bool error = ev.events & EPOLLERR;
        unsigned ready = 0;
        if (ev.events & (EPOLLERR | EPOLLHUP)) {
            ready = Read | Write;
        } else {
            if (ev.events & (EPOLLIN | EPOLLRDHUP)) ready |= Read;
            if (ev.events & EPOLLOUT) ready |= Write;
        }
        const unsigned fired = ready & entry.armed;
        entry.armed &= ~fired;
        if (!fired) {
            entry.latched |= ready;
            continue;
        }
        // An error reaches both directions' users, armed or not.
        if (!error) entry.latched |= ready & ~fired;
        if ((fired & Read) || error) {
            if (retain) retain(entry.ctx);
            out.push_back({entry.ctx, fd, true, false, eof, error});
        }
        if ((fired & Write) || error) {
            if (retain) retain(entry.ctx);
            out.push_back({entry.ctx, fd, false, true, eof, error});
        }
    }
}

}  // namespace sys
