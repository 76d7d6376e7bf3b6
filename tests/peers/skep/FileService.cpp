#include "tests/peers/skep/FileService.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>

namespace peers {

namespace {

std::string Le(uint64_t v, int bytes) {
    std::string s(static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < bytes; i++) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

uint32_t Get32(const std::string& s, size_t at) {
    auto p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// The path field of a request record: up to its first zero.
std::string PathAt(const std::string& body, size_t at) {
    std::string field = body.substr(at, 256);
    return field.substr(0, field.find('\0'));
}

std::string Hex(const unsigned char* digest, unsigned n) {
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < n; i++) {
        std::snprintf(two, sizeof(two), "%02X", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace

struct FileService::Hasher {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool good = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
};

void FileService::HasherFree::operator()(Hasher* h) const {
    EVP_MD_CTX_free(h->ctx);
    delete h;
}

std::string FileService::Md5Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
    return Hex(digest, n);
}

void FileService::Put(const std::string& remote, const std::string& data) {
    std::lock_guard lock(mutex_);
    files_[remote] = File{data, Md5Hex(data)};
}

bool FileService::Has(const std::string& remote) {
    std::lock_guard lock(mutex_);
    return files_.count(remote) != 0;
}

JobHandlers::Reply FileService::Download(const NamedCall& call, bool numbered) {
    JobHandlers::Reply reply;
    const size_t need = numbered ? 298 : 290;
    if (call.body.size() < need) {
        reply.errorCode = -1;
        reply.errorText = "bad record";
        return reply;
    }
    std::string path = PathAt(call.body, 2);
    uint32_t next = 0;
    // Held while the answer is cut from the file, which is then neither copied nor hashed again.
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) {
        reply.fragments.push_back({"", std::string(1, '\x01') + std::string(46, '\0')});
        return reply;
    }
    const std::string& data = it->second.data;
    if (numbered) {
        next = Get32(call.body, 290);
        lastNextBlock = next;
        lastBlockCount = Get32(call.body, 294);
    }
    const uint32_t count = static_cast<uint32_t>((data.size() + blockSize - 1) / blockSize);
    std::string digest = it->second.digest;
    if (wrongDigest) digest[0] = digest[0] == 'A' ? 'B' : 'A';
    std::string head = std::string(1, '\0') + digest + Le(data.size(), 8) + Le(count, 2);
    if (numbered) head += Le(blockSize, 2) + std::string(2, '\0');  // 47 bytes with the reserve
    reply.fragments.reserve(2 + count - std::min(next, count));
    reply.fragments.push_back({"", head});
    bool first = true;
    for (uint32_t block = numbered ? next : 0; block < count; ++block) {
        // The block is copied once, straight behind its number and length.
        const size_t at = static_cast<size_t>(block) * blockSize;
        const size_t size = std::min<size_t>(blockSize, data.size() - at) + (oversizeBlock && first ? 1 : 0);
        std::string body = Le(block, 4) + Le(size, 4);
        body.reserve(8 + size);
        body.append(data, at, blockSize);
        if (oversizeBlock && first) body += 'X';
        first = false;
        reply.fragments.push_back({"", std::move(body)});
        if (cutAfterBlock >= 0 && block == static_cast<uint32_t>(cutAfterBlock)) {
            reply.errorCode = -2;
            reply.errorText = "link lost";
            break;
        }
    }
    return reply;
}

void FileService::Install(JobHandlers& handlers) {
    handlers.OnCall("QORDFS.Delete", [this](const NamedCall& call) {
        JobHandlers::Reply reply;
        std::string path = call.body.size() >= 259 ? PathAt(call.body, 2) : std::string();
        std::lock_guard lock(mutex_);
        bool removed = files_.erase(path) != 0;
        reply.fragments.push_back({"", std::string(1, removed ? '\0' : '\x01')});
        return reply;
    });
    auto answer = [](char result, const std::string& more = {}) {
        JobHandlers::Reply reply;
        reply.fragments.push_back({"", std::string(1, result) + more});
        return reply;
    };
    handlers.OnCall("QORDFS.UpLoadHead", [this, answer](const NamedCall& call) {
        if (call.body.size() < 337) return answer('\x02');
        std::lock_guard lock(mutex_);
        Upload& u = uploads_[++nextUpload_];
        u.path = PathAt(call.body, 3);
        u.digest = call.body.substr(259, 32);
        u.size = Get32(call.body, 291) | (static_cast<uint64_t>(Get32(call.body, 295)) << 32);
        return answer('\0', Le(nextUpload_, 8) + Le(serverBlockSize, 4));
    });
    handlers.OnCall("QORDFS.UpLoadBody", [this, answer](const NamedCall& call) {
        if (call.body.size() < 18) return answer('\x02');
        uint64_t id = Get32(call.body, 2) | (static_cast<uint64_t>(Get32(call.body, 6)) << 32);
        uint32_t block = Get32(call.body, 10), length = Get32(call.body, 14);
        std::lock_guard lock(mutex_);
        auto it = uploads_.find(id);
        if (it == uploads_.end() || call.body.size() != 18 + static_cast<size_t>(length)) return answer('\x03');
        if (static_cast<int>(block) == failBlock && failTimes > 0) {
            --failTimes;
            return answer('\x01');
        }
        Upload& u = it->second;
        if (block < u.hashedBlocks) u.hashStale = true;
        u.blocks[block] = call.body.substr(18);
        if (!u.hasher) u.hasher.reset(new Hasher);
        // Blocks usually come in order; one that overtakes waits in the map until its turn.
        for (auto next = u.blocks.find(u.hashedBlocks); next != u.blocks.end() && next->first == u.hashedBlocks;
             ++next, ++u.hashedBlocks) {
            if (u.hasher->good) {
                u.hasher->good = EVP_DigestUpdate(u.hasher->ctx, next->second.data(), next->second.size()) == 1;
            }
        }
        return answer('\0');
    });
    handlers.OnCall("QORDFS.UpLoadOver", [this, answer](const NamedCall& call) {
        if (call.body.size() < 8) return answer('\x02');
        uint64_t id = Get32(call.body, 0) | (static_cast<uint64_t>(Get32(call.body, 4)) << 32);
        std::lock_guard lock(mutex_);
        auto it = uploads_.find(id);
        if (it == uploads_.end()) return answer('\x03');
        Upload& u = it->second;
        std::string data;
        size_t total = 0;
        for (auto& [block, piece] : u.blocks) total += piece.size();
        data.reserve(total);
        for (auto& [block, piece] : u.blocks) data += piece;
        std::string digest;
        // The running digest stands for the file only when it took every block, each once.
        if (u.hasher && u.hasher->good && !u.hashStale && u.hashedBlocks == u.blocks.size()) {
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int n = 0;
            if (EVP_DigestFinal_ex(u.hasher->ctx, md, &n) == 1) digest = Hex(md, n);
        }
        if (digest.empty()) digest = Md5Hex(data);
        const bool good = data.size() == u.size && digest == u.digest;
        if (good) files_[u.path] = File{std::move(data), digest};
        uploads_.erase(it);
        return answer(good ? '\0' : '\x04');
    });
    handlers.OnCall("QORDFS.DownLoad", [this](const NamedCall& call) { return Download(call, false); });
    handlers.OnCall("QORDFS.DownLoadEX", [this](const NamedCall& call) { return Download(call, true); });
}

}  // namespace peers
