#include "platform/sys/TempFile.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cerrno>

namespace sys {

int openTemporaryBeside(const std::string& target, std::string& name, mode_t mode) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        name = target + ".tmp.";
        for (unsigned char r : random) name.push_back(kLetters[r % (sizeof kLetters - 1)]);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace sys
