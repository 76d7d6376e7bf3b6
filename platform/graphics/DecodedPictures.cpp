/*
 * Keeps decoded pixels in one file per PNG path. read and write both find that file through
 * entryPath and take the PNG's present size, inode and modification time from describe. write
 * stores these in a Head with a digest of the pixels; read compares them all before it hands
 * pixels out. A check that fails ends as nullopt or false, so the caller can decode instead. The
 * folder name is the shared state, guarded by gMutex, and nothing is kept until setFolder has
 * named one.
 */
#include "platform/graphics/DecodedPictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/sys/TempFile.h"

namespace cg::decoded {

namespace {

// Eight bytes with no terminating zero, hence copied and compared by sizeof. Entries outlive a
// run, so a changed Head layout or digest needs a changed value here for old entries to be
// refused.
constexpr char kMagic[8] = {'Q', 'O', 'R', 'P', 'X', '0', '0', '1'};
constexpr size_t kMaxPath = 4096;

// Fixed part of an entry, in this machine's byte order (the entry never leaves it); the PNG's
// path follows, then the pixels.
struct Head {
    char magic[8];
    uint32_t width, height;
    uint64_t pngSize, pngInode;
    int64_t pngChangeSeconds, pngChangeNanos;
    uint64_t digest;
    // With reserved the fields fill 64 bytes without padding, so each byte written to the file has
    // been set.
    uint32_t pathLength, reserved;
};

std::mutex gMutex;
std::string gFolder;

// Takes a whole pixel per step, and the product wraps modulo 2^64. The result depends on the order
// of the pixels as well as their values.
uint64_t digestOf(const uint32_t* px, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ px[i]) * 0x100000001b3ull;
    return h;
}

// Fills only the fields that identify the PNG's present state and leaves the rest of head alone.
// stat follows links, so a linked PNG is described by its target.
bool describe(const std::string& png, Head& head) {
    struct stat st{};
    if (::stat(png.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    head.pngSize = static_cast<uint64_t>(st.st_size);
    head.pngInode = static_cast<uint64_t>(st.st_ino);
    head.pngChangeSeconds = st.st_mtim.tv_sec;
    head.pngChangeNanos = st.st_mtim.tv_nsec;
    return true;
}

// read may deliver fewer bytes than asked, so this loops until n is used up. End of file before
// that counts as failure.
bool readAll(int fd, void* to, size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

void setFolder(const std::string& folder) {
    std::lock_guard lock(gMutex);
    gFolder = folder;
}

std::string folder() {
    std::lock_guard lock(gMutex);
    return gFolder;
}

// The name is the path's hash as 16 hex digits plus ".px", which fits the 32-byte buffer. Paths
// with the same hash share a file; read tells them apart by the path stored inside.
std::string entryPath(const std::string& png) {
    const std::string dir = folder();
    if (dir.empty()) return {};
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : png) h = (h ^ c) * 0x100000001b3ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.px", static_cast<unsigned long long>(h));
    return dir + "/" + name;
}

std::optional<std::vector<uint32_t>> read(const std::string& png, int width, int height) {
    const std::string path = entryPath(png);
    if (path.empty() || width <= 0 || height <= 0 || png.size() > kMaxPath) return std::nullopt;
    Head now{};
    if (!describe(png, now)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint32_t>> out;
    struct stat st{};
    Head head{};
    // Widened before multiplying, as the product of two ints can overflow. A 10 x 10 picture with
    // a 20-byte path needs a file of 64 + 20 + 400 = 484 bytes.
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // The length must be exactly what the caller's size needs before any pixel is read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) == sizeof head + png.size() + count * 4 && readAll(fd, &head, sizeof head) &&
        std::memcmp(head.magic, kMagic, sizeof kMagic) == 0 && head.width == static_cast<uint32_t>(width) &&
        head.height == static_cast<uint32_t>(height) && head.pathLength == png.size() && head.pngSize == now.pngSize &&
        head.pngInode == now.pngInode && head.pngChangeSeconds == now.pngChangeSeconds &&
        head.pngChangeNanos == now.pngChangeNanos) {
        // The descriptor stands just past the Head, so path and pixels are read in the order write
        // appended them.
        std::string named(png.size(), '\0');
        std::vector<uint32_t> pixels(count);
        if (readAll(fd, named.data(), named.size()) && named == png && readAll(fd, pixels.data(), count * 4) &&
            digestOf(pixels.data(), pixels.size()) == head.digest)
            out = std::move(pixels);
    }
    ::close(fd);
    return out;
}

bool write(const std::string& png, int width, int height, const std::vector<uint32_t>& pixels) {
    const std::string path = entryPath(png);
    if (path.empty() || width <= 0 || height <= 0 || png.size() > kMaxPath ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    Head head{};
    if (!describe(png, head)) return false;
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.width = static_cast<uint32_t>(width);
    head.height = static_cast<uint32_t>(height);
    head.digest = digestOf(pixels.data(), pixels.size());
    head.pathLength = static_cast<uint32_t>(png.size());
    const uint64_t bytes = sizeof head + png.size() + pixels.size() * 4;
    // The folder is held to its bound, counting what it holds now (an entry for this PNG is
    // replaced, so its old size does not count).
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::path(path).parent_path();
    // Only a folder made here gets its permissions set; one that already exists keeps its own.
    if (!fs::is_directory(dir, ec)) {
        if (!fs::create_directories(dir, ec)) return false;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    uint64_t used = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (e.path() != fs::path(path) && e.is_regular_file(ec)) used += e.file_size(ec);
    // Nothing is evicted to make room: a full folder refuses new entries. At 4,000,000 bytes of
    // pixels for 1000 x 1000, sixteen such pictures fit in the 64 MiB.
    if (ec || used + bytes > static_cast<uint64_t>(kMaxFolderBytes)) return false;
    std::string content;
    content.reserve(bytes);
    content.append(reinterpret_cast<const char*>(&head), sizeof head);
    content.append(png);
    content.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    return sys::replaceFile(path, content, 0600);
}

}  // namespace cg::decoded
