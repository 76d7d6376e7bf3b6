/*
 * Replaces a file's content by filling a new file in the same folder and renaming it over the
 * target. replaceFile drives the steps: it asks the gate if one is set, creates the temporary,
 * writes the bytes in two halves, flushes, closes and renames. The target is untouched until the
 * rename, so a failure before it leaves only the temporary to unlink.
 */
#include "platform/sys/TempFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace sys {

int openTemporaryBeside(const std::string& target, std::string& name, mode_t mode) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        name = target + ".tmp.";
        // sizeof counts the closing NUL, hence the minus one: the divisor is 62, and byte 200
        // gives index 14, the letter O.
        for (unsigned char r : random) name.push_back(kLetters[r % (sizeof kLetters - 1)]);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name already taken leads to another try, with fresh letters.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than asked; the next round resumes after them.
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// "/x/a" gives "/x", "/a" gives "/" and a bare "a" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::atomic<WriteGate> gWriteGate{nullptr};

}  // namespace

void setWriteGateForTesting(WriteGate gate) { gWriteGate.store(gate); }

bool replaceFile(const std::string& path, std::string_view bytes, mode_t mode, void (*midWrite)()) {
    if (path.empty()) return false;
    if (const WriteGate gate = gWriteGate.load(); gate && !gate(path)) return false;
    std::string name;
    const int fd = openTemporaryBeside(path, name, mode);
    if (fd < 0) return false;
    const size_t half = bytes.size() / 2;
    bool ok = writeAll(fd, bytes.substr(0, half));
    if (midWrite) midWrite();
    ok = ok && writeAll(fd, bytes.substr(half)) && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(name.c_str(), path.c_str()) == 0) {
        const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }
    ::unlink(name.c_str());
    return false;
}

}  // namespace sys
