#pragma once
// An Xvfb server of the caller's own, on a display number the server finds free (-displayfd).
// Tests that run side by side on one display put their windows at the same place: one covers the
// other, takes its presses, and a read-back of its pixels reads the other's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace qor_test {

class OwnDisplay {
public:
    // Waits until the server accepts clients; name() is empty when it did not start.
    explicit OwnDisplay(const char* screen = "1280x1100x24") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Gone with the process that started it, however that ends: a test killed at its
            // time-out leaves no server behind (nor an open end of the test's output).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            const int out = ::fcntl(fds[1], F_DUPFD, 3);   // a copy that survives the exec
            const std::string fd = std::to_string(out);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes its display number once it accepts clients; it may take seconds on a
        // loaded machine (it compiles its keymap first).
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
        else end(SIGKILL);
    }
    ~OwnDisplay() { end(SIGTERM); }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // ":N", or empty when no server started.
    const std::string& name() const { return name_; }
    // Ends the server now; SIGKILL takes the display away as a crash of the server would.
    void end(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace qor_test
