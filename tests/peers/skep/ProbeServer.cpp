/*
 * Reads HTTP requests from a connection one after another and gives each the scripted reaction
 * after the scripted delay. Bytes beyond one request stay in `held` for the next, so pipelined
 * requests are served in order. The delays go through Pause, which sleeps in 2 ms steps to notice
 * the stop flag.
 */
#include "tests/peers/skep/ProbeServer.h"

#include <strings.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace peers {

std::vector<std::string> ProbeServer::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool ProbeServer::Pause(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (StopFlag().load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !StopFlag().load();
}

void ProbeServer::Serve(int socket) {
    std::string held;
    char chunk[4096];
    for (bool first = true;; first = false) {
        size_t end;
        while ((end = held.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(socket, chunk, sizeof(chunk), 0);
            if (n <= 0) return;
            held.append(chunk, static_cast<size_t>(n));
        }
        size_t length = end + 4;
        // The header counts only when it starts before the blank line, so the same text in a body
        // is ignored. The 17 skips the searched text, its CRLF included.
        const size_t key = held.find("\r\nContent-Length:");
        if (key != std::string::npos && key < end) length += std::strtoul(held.c_str() + key + 17, nullptr, 10);
        while (held.size() < length) {
            ssize_t n = ::recv(socket, chunk, sizeof(chunk), 0);
            if (n <= 0) return;
            held.append(chunk, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(held.substr(0, length));
        }
        held.erase(0, length);
        bool paused;
        // Later requests on a connection are not counted, so the maximum tells connections and not
        // requests.
        if (first) {
            const int now = ++waiting_;
            int most = mostWaiting_.load();
            // Raises the maximum without a lock: a failed exchange reloads `most`, and the loop
            // ends once the stored value is at least `now`.
            while (now > most && !mostWaiting_.compare_exchange_weak(most, now)) {
            }
            paused = Pause(script_.delayMs);
            --waiting_;
        } else {
            paused = Pause(script_.delayMs);
        }
        if (!paused) return;
        switch (script_.then) {
        case Then::Answer:
            if (::send(socket, script_.answer.data(), script_.answer.size(), MSG_NOSIGNAL) < 0) return;
            answered_++;
            break;
        case Then::Close:
            ::shutdown(socket, SHUT_RDWR);
            return;
        case Then::Silence:
            Pause(60000);
            return;
        }
    }
}

}  // namespace peers
