/*
 * Keeps files in memory and serves them to the named calls that Install registers: a delete, a
 * three-step upload and two forms of download. An upload's head call opens an entry under a new
 * id, its body calls store blocks by number, and its end call turns the blocks into a file if size
 * and digest match. A download answers with a head fragment and a generator that cuts one block
 * per call. One mutex guards files and uploads; a file's pieces are not changed once stored, so
 * generators read them without it.
 */
#include "tests/peers/skep/FileService.h"
#include "tests/peers/skep/LeBytes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>

namespace peers {

namespace {

// Low byte first; bytes beyond the width are dropped, so Le(0x0102, 4) gives 02 01 00 00. The
// width must not pass 8, as a shift by 64 is undefined.
std::string Le(uint64_t v, int bytes) {
    std::string s(static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < bytes; i++) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// The path field of a request record: up to its first zero.
std::string PathAt(const std::string& body, size_t at) {
    // substr clips at the body's end but throws when `at` lies beyond it, so callers check the
    // record's length first.
    std::string field = body.substr(at, 256);
    return field.substr(0, field.find('\0'));
}

// The upper case matters: the end of an upload compares this text with the client's digest byte
// for byte.
std::string Hex(const unsigned char* digest, unsigned n) {
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < n; i++) {
        std::snprintf(two, sizeof(two), "%02X", digest[i]);
        hex += two;
    }
    return hex;
}

// The digest's hex text; empty when it cannot be had.
std::string FinalHex(EVP_MD_CTX* ctx) {
    // Usable once per context: a finished digest takes no more data until it is initialised again.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    return EVP_DigestFinal_ex(ctx, md, &n) == 1 ? Hex(md, n) : std::string();
}

}  // namespace

// An MD5 context with a flag that stays false after the first failure. Members initialise in
// declaration order, so ctx has to stand before good, which tests it.
struct FileService::Hasher {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool good = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
};

// Defined here because deleting needs the complete Hasher, which the header only declares.
void FileService::HasherFree::operator()(Hasher* h) const {
    EVP_MD_CTX_free(h->ctx);
    delete h;
}

void FileService::Pieces::Add(std::string part) {
    // The end is taken before the move empties `part`. Parts of 10, 5 and 7 bytes give the ends
    // 10, 15 and 22.
    ends.push_back(Size() + part.size());
    parts.push_back(std::move(part));
}

// With ends 10, 15 and 22, at = 12 and n = 6 start in part 1 at offset 2 and take 3 bytes, then 3
// more from the start of part 2. An `at` equal to an end belongs to the next part, and one at or
// past the file's end appends nothing.
void FileService::Pieces::CopyTo(std::string& out, size_t at, size_t n) const {
    // The first part that ends after `at`.
    size_t i = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
    for (; i < parts.size() && n > 0; ++i) {
        const size_t start = i ? ends[i - 1] : 0;
        const size_t take = std::min(n, ends[i] - at);
        out.append(parts[i], at - start, take);
        at += take;
        n -= take;
    }
}

std::string FileService::Md5Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
    return Hex(digest, n);
}

void FileService::Put(const std::string& remote, const std::string& data) {
    std::lock_guard lock(mutex_);
    auto pieces = std::make_shared<Pieces>();
    pieces->Add(data);
    // Replaces the entry rather than its pieces, so a download already streaming the old file goes
    // on with the old bytes.
    files_[remote] = File{std::move(pieces), Md5Hex(data)};
}

bool FileService::Has(const std::string& remote) {
    std::lock_guard lock(mutex_);
    return files_.count(remote) != 0;
}

JobHandlers::Reply FileService::Download(const NamedCall& call, bool numbered) {
    JobHandlers::Reply reply;
    // The numbered form reads two more 32-bit fields, the next block at 290 and the block count at
    // 294.
    const size_t need = numbered ? 298 : 290;
    if (call.body.size() < need) {
        reply.errorCode = -1;
        reply.errorText = "bad record";
        return reply;
    }
    std::string path = PathAt(call.body, 2);
    uint32_t next = 0;
    // The answer shares the file and cuts it after the lock is left; its digest is kept with it,
    // so nothing hashes it again.
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) {
        // 47 bytes in both forms, the length of a numbered head, with 1 as the result byte.
        reply.fragments.push_back({"", std::string(1, '\x01') + std::string(46, '\0')});
        return reply;
    }
    // This reference keeps the bytes alive if the file is deleted or replaced while its blocks
    // still go out.
    std::shared_ptr<const Pieces> data = it->second.data;
    if (numbered) {
        next = Get32(call.body, 290);
        lastNextBlock = next;
        lastBlockCount = Get32(call.body, 294);
    }
    const size_t fileSize = data->Size();
    // Rounds up: 2500 bytes in blocks of 1024 make 3, the last of 452 bytes, and an empty file
    // makes none. blockSize must not be 0.
    const uint32_t count = static_cast<uint32_t>((fileSize + blockSize - 1) / blockSize);
    std::string digest = it->second.digest;
    // Changes one character so that the text is sure to differ while its length, and with it the
    // head's layout, stays.
    if (wrongDigest) digest[0] = digest[0] == 'A' ? 'B' : 'A';
    std::string head = std::string(1, '\0') + digest + Le(fileSize, 8) + Le(count, 2);
    if (numbered) head += Le(blockSize, 2) + std::string(2, '\0');  // 47 bytes with the reserve
    reply.fragments.push_back({"", head});
    const uint32_t first = numbered ? next : 0;
    uint32_t end = count;
    // A fault fires only if its block is among those this answer sends. With cutAfterBlock 3, a
    // download from 0 stops after block 3, while one resumed at 4 runs to the end. The cut wins
    // over the close when both apply.
    if (cutAfterBlock >= 0 && static_cast<uint32_t>(cutAfterBlock) >= first &&
        static_cast<uint32_t>(cutAfterBlock) < count) {
        end = static_cast<uint32_t>(cutAfterBlock) + 1;
        reply.errorCode = -2;
        reply.errorText = "link lost";
    } else if (closeAfterBlock >= 0 && static_cast<uint32_t>(closeAfterBlock) >= first &&
               static_cast<uint32_t>(closeAfterBlock) < count) {
        end = static_cast<uint32_t>(closeAfterBlock) + 1;
        reply.closeAfter = true;
    }
    // The blocks are cut as the answer goes out, so no more than a block is held at a time.
    reply.more = [data, block = first, end, size = size_t(blockSize), extra = oversizeBlock](CallFragment& f) mutable {
        // Also ends the answer at once for an empty file or a resume at or past the last block.
        if (block >= end) return false;
        // The block is copied once, straight behind its number and length.
        const size_t at = static_cast<size_t>(block) * size;
        const size_t length = std::min(size, data->Size() - at) + (extra ? 1 : 0);
        f.option.clear();
        f.body = Le(block, 4) + Le(length, 4);
        f.body.reserve(8 + length);
        // Asks for a full block even at the end of the file, where CopyTo clips it to the length
        // announced above.
        data->CopyTo(f.body, at, size);
        if (extra) f.body += 'X';
        // Cleared so that only the first block sent is too long: with 1024-byte blocks it
        // announces 1025 and ends in the added byte.
        extra = false;
        ++block;
        return true;
    };
    return reply;
}

// The handlers keep `this`, so the service has to outlive their use.
void FileService::Install(JobHandlers& handlers) {
    handlers.OnCall("QORDFS.Delete", [this](const NamedCall& call) {
        JobHandlers::Reply reply;
        std::string path = call.body.size() >= 259 ? PathAt(call.body, 2) : std::string();
        std::lock_guard lock(mutex_);
        bool removed = files_.erase(path) != 0;
        reply.fragments.push_back({"", std::string(1, removed ? '\0' : '\x01')});
        return reply;
    });
    // Result bytes of the upload calls: 0 done, 1 block refused on purpose, 2 record too short, 3
    // unknown id or wrong block length, 4 size or digest mismatch.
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
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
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
        // Refused before anything is stored, so the client's retry arrives as a first delivery.
        if (static_cast<int>(block) == failBlock && failTimes > 0) {
            --failTimes;
            return answer('\x01');
        }
        Upload& u = it->second;
        // Bytes cannot be taken back out of a running digest. A block resent while it still waits
        // in the map does no harm, as it was not hashed yet.
        if (block < u.hashedBlocks) u.hashStale = true;
        u.blocks[block] = call.body.substr(18);
        if (!checkDigest) return answer('\0');
        // For arrivals 0, 2, 1 the loop hashes 0, leaves 2 waiting, then hashes 1 and 2 together
        // and ends with hashedBlocks at 3.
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
        // The blocks become the file as they are: joining them would copy the whole file once more.
        auto data = std::make_shared<Pieces>();
        // The map's order by block number is the file's order. Moving the pieces out leaves the
        // map's size as it was, which the test below relies on.
        for (auto& [block, piece] : u.blocks) data->Add(std::move(piece));
        // A gap shows in the counts: blocks 0, 1 and 3 leave hashedBlocks at 2 against a size of
        // 3.
        std::string digest;
        // The running digest stands for the file only when it took every block, each once.
        if (u.hasher && u.hasher->good && !u.hashStale && u.hashedBlocks == u.blocks.size()) {
            digest = FinalHex(u.hasher->ctx);
        }
        if (!checkDigest) {
            // Takes the client's digest as given, so the size alone decides below.
            digest = u.digest;
        } else if (digest.empty()) {
            // Reads the pieces from data, as the strings in u.blocks have been moved from.
            std::unique_ptr<Hasher, HasherFree> whole(new Hasher);
            for (const std::string& part : data->parts) {
                whole->good = whole->good && EVP_DigestUpdate(whole->ctx, part.data(), part.size()) == 1;
            }
            if (whole->good) digest = FinalHex(whole->ctx);
        }
        const bool good = data->Size() == u.size && digest == u.digest;
        if (good) files_[u.path] = File{std::move(data), digest};
        // Dropped whatever the outcome: a second end call for the id gets 3, and a failed upload
        // starts over from its head call.
        uploads_.erase(it);
        return answer(good ? '\0' : '\x04');
    });
    handlers.OnCall("QORDFS.DownLoad", [this](const NamedCall& call) { return Download(call, false); });
    handlers.OnCall("QORDFS.DownLoadEX", [this](const NamedCall& call) { return Download(call, true); });
}

}  // namespace peers
