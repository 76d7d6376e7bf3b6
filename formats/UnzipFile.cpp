/*
 * Reads ZIP archives by walking the central directory, and unpacks them into a folder. Opening
 * finds the end record by searching backwards, works out how far the archive is shifted within its
 * file and loads the central directory into memory. The walk keeps one current entry, whose record
 * supplies the lengths, CRC and local header offset needed to open it. Reading hands out stored or
 * inflated bytes while summing their CRC, and closing the entry compares that sum. The extraction
 * function drives these steps in order: fetch the name, open, read until a short count, close,
 * move on.
 */
#include "formats/UnzipFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Compressed data is read, and extracted entries written, in runs this long: a small entry takes
// one read with its local header and one write.
constexpr size_t kReadBuffer = 256 * 1024;
constexpr size_t kWriteBuffer = 256 * 1024;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;

// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter: the
// bytes 50 4B give 0x4B50.
uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }

// The low 16 bits hold the time in two-second steps, the high 16 bits the date counted from 1980.
// For example 0x58216000 is 2024-01-01 12:00:00, taken as local time by mktime, with tm_isdst at
// -1 so that the library decides on daylight saving. A zero stamp has month and day 0, which
// mktime normalizes to 30 November 1979.
uint64_t DosToTime(uint64_t dos) {
    struct tm t {};
    t.tm_sec = int(2 * (dos & 0x1F));
    t.tm_min = int((dos >> 5) & 0x3F);
    t.tm_hour = int((dos >> 11) & 0x1F);
    t.tm_mday = int((dos >> 16) & 0x1F);
    t.tm_mon = int((dos >> 21) & 0x0F) - 1;
    t.tm_year = int(1980 + ((dos >> 25) & 0x7F)) - 1900;
    t.tm_isdst = -1;
    time_t v = mktime(&t);
    return v < 0 ? 0 : uint64_t(v);
}

}  // namespace

// Kept from one entry to the next so that the buffer and the inflate state are allocated once. It
// copies what it needs from the entry's record, so moving the walk does not disturb an entry being
// read.
struct CUnzipFile::ReadState {
    ~ReadState() {
        if (streamReady) inflateEnd(&stream);
    }
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[kReadBuffer]};
    // Stored entries use next_in and avail_in too, as the cursor over the buffered bytes.
    z_stream stream{};
    bool streamReady = false;
    // Where the next unread compressed run starts, counted from the archive's start; bytesBefore
    // is added when seeking.
    uint64_t dataPos = 0;
    uint32_t crc = 0;
    uint32_t expectedCrc = 0;
    // Compressed bytes still to be fetched from the file; those waiting in the buffer are already
    // subtracted.
    uint64_t compressedLeft = 0;
    uint64_t uncompressedLeft = 0;
    uint64_t method = 0;
    uint64_t bytesBefore = 0;
};

bool CUnzipFile::CStdInFile::Open(const char* path) {
    Close();
    std::snprintf(m_szPath, sizeof m_szPath, "%s", path ? path : "");
    m_fd = ::open(m_szPath, O_RDONLY | O_CLOEXEC);
    m_nPos = 0;
    return m_fd >= 0;
}

void CUnzipFile::CStdInFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool CUnzipFile::CStdInFile::Seek(uint64_t offset) {
    // pread takes a signed offset, so larger positions are refused before the cast.
    if (m_fd < 0 || offset > uint64_t(INT64_MAX)) return false;
    m_nPos = offset;
    return true;
}

// Repeats short reads until len bytes are in or the file ends or fails. A count below len is the
// only sign of either, so callers compare it with what they asked for.
size_t CUnzipFile::CStdInFile::Read(void* buffer, size_t len) {
    size_t done = 0;
    while (m_fd >= 0 && done < len && m_nPos <= uint64_t(INT64_MAX)) {
        ssize_t n = ::pread(m_fd, static_cast<char*>(buffer) + done, len - done, off_t(m_nPos));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
        m_nPos += uint64_t(n);
    }
    return done;
}

uint64_t CUnzipFile::CStdInFile::Length() {
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || st.st_size < 0) return 0;
    return uint64_t(st.st_size);
}

CUnzipFile::CUnzipFile() = default;

CUnzipFile::~CUnzipFile() { Close(); }

// Looks through at most the last 65535 bytes, from the end towards the start, so the signature
// nearest the end wins. Each step goes back 1024 bytes but reads 1028: the windows cover the last
// 1028 bytes, then 2052 to 1024 from the end, and the four shared bytes catch a signature lying
// across the border.
bool CUnzipFile::SearchCentralDir(uint64_t& position) {
    uint64_t size = m_file.Length();
    uint64_t maxBack = std::min<uint64_t>(size, 65535);
    unsigned char window[1028];
    for (uint64_t back = 4; back < maxBack + 1024;) {
        back = std::min<uint64_t>(back + 1024, maxBack);
        uint64_t start = size - back;
        size_t len = size_t(std::min<uint64_t>(1028, size - start));
        if (!m_file.Seek(start) || m_file.Read(window, len) != len) return false;
        // Starts at the last offset where four bytes still fit; a window shorter than that is not
        // scanned at all.
        for (size_t i = len >= 4 ? len - 4 + 1 : 0; i-- > 0;) {
            if (Le32(window + i) == kEndSignature) {
                uint64_t at = start + i;
                if (at == 0) return false;  // a record alone, without entries, is no archive
                position = at;
                return true;
            }
        }
        if (back >= maxBack) break;
    }
    return false;
}

bool CUnzipFile::Open(const char* path) {
    if (!IsClosed()) return false;
    if (!m_file.Open(path)) return false;
    m_nLastError = kOk;
    uint64_t record = 0;
    unsigned char end[22];
    if (!SearchCentralDir(record) || !m_file.Seek(record) || m_file.Read(end, sizeof end) != sizeof end) {
        m_nLastError = kBadArchive;
        m_file.Close();
        return false;
    }
    uint32_t disk = Le16(end + 4), centralDisk = Le16(end + 6);
    uint32_t entriesHere = Le16(end + 8), entries = Le16(end + 10);
    m_nCentralSize = Le32(end + 12);
    m_nCentralOffset = Le32(end + 16);
    m_nCommentLength = Le16(end + 20);
    // Archives split over several disks are refused, and the directory must end no later than the
    // end record begins.
    if (disk != 0 || centralDisk != 0 || entriesHere != entries || record < m_nCentralOffset + m_nCentralSize) {
        m_nLastError = kBadArchive;
        m_file.Close();
        return false;
    }
    m_nEntries = entries;
    m_nRecordPos = record;
    // Info-ZIP puts a ZIP64 end record and its locator between the central directory and the end
    // record of a streamed archive even when every number fits the 32-bit fields; they are skipped
    // so that the offset of the archive in the file comes out right.
    uint64_t centralEnd = record;
    unsigned char z64[4];
    // The locator takes 20 bytes and the record before it 56. The first test keeps the
    // subtractions from wrapping below zero, and both signatures must match before the end of the
    // directory is moved.
    if (record >= 20 + 56 && m_file.Seek(record - 20) && m_file.Read(z64, 4) == 4 && Le32(z64) == 0x07064B50 &&
        m_file.Seek(record - 20 - 56) && m_file.Read(z64, 4) == 4 && Le32(z64) == 0x06064B50)
        centralEnd = record - 20 - 56;
    if (centralEnd < m_nCentralOffset + m_nCentralSize) {
        m_nLastError = kBadArchive;
        m_file.Close();
        return false;
    }
    // Offsets inside the archive ignore data put in front of it. If the directory ends at 5000 in
    // the file but claims offset 3900 and size 1000, the archive starts 100 bytes in, and that is
    // added to every file access.
    m_nBytesBefore = centralEnd - (m_nCentralOffset + m_nCentralSize);
    // The walk reads the central directory entry by entry; one read brings all of it. Its size is
    // bounded by the file, which holds it in front of the end record.
    m_central.resize(size_t(m_nCentralSize));
    // A failed read is not an error here: with m_central empty, ReadAt goes to the file instead.
    if (!m_file.Seek(m_nCentralOffset + m_nBytesBefore) || m_file.Read(m_central.data(), m_central.size()) != m_central.size())
        m_central.clear();
    // The result is left out on purpose of the return value: an archive whose first record cannot
    // be read still opens, and the caller learns of it from its own GoToFirstFile.
    GoToFirstFile();
    return true;
}

// pos counts from the archive's start. A range lying wholly in the loaded directory is copied from
// memory, anything else is read from the file. The bounds are compared by subtraction so that a
// large len cannot wrap the sum.
bool CUnzipFile::ReadAt(uint64_t pos, void* out, size_t len) {
    if (pos >= m_nCentralOffset && pos - m_nCentralOffset <= m_central.size() &&
        len <= m_central.size() - (pos - m_nCentralOffset)) {
        if (len > 0) std::memcpy(out, m_central.data() + (pos - m_nCentralOffset), len);
        return true;
    }
    return m_file.Seek(pos + m_nBytesBefore) && m_file.Read(out, len) == len;
}

// Parses the 46 fixed bytes at m_nCurrentPos. On failure m_info still holds the previous entry, so
// callers must store the result in m_bCurrentValid.
bool CUnzipFile::ReadCentralEntry() {
    unsigned char h[46];
    if (!ReadAt(m_nCurrentPos, h, sizeof h) || Le32(h) != kCentralSignature) {
        m_nLastError = kBadArchive;
        return false;
    }
    FileInfo& i = m_info;
    i.versionMadeBy = Le16(h + 4);
    i.versionNeeded = Le16(h + 6);
    i.flag = Le16(h + 8);
    i.compressionMethod = Le16(h + 10);
    i.dosDate = Le32(h + 12);
    i.crc = Le32(h + 16);
    i.compressedSize = Le32(h + 20);
    i.uncompressedSize = Le32(h + 24);
    i.nameLength = Le16(h + 28);
    i.extraLength = Le16(h + 30);
    i.commentLength = Le16(h + 32);
    i.diskStart = Le16(h + 34);
    i.internalAttributes = Le16(h + 36);
    i.externalAttributes = Le32(h + 38);
    i.modificationTime = DosToTime(i.dosDate);
    m_nLocalHeaderOffset = Le32(h + 42);
    return true;
}

bool CUnzipFile::ReadEntryTexts(char* name, size_t nameSize, void* extra, size_t extraSize, char* comment,
                                size_t commentSize) {
    const FileInfo& i = m_info;
    // Name, extra field and comment follow one another; each goes to its buffer when given.
    uint64_t at = m_nCurrentPos + 46;
    auto part = [&](void* buf, size_t size, uint64_t len, bool text) {
        if (buf && size > 0) {
            size_t take = size_t(std::min<uint64_t>(len, size));
            if (!ReadAt(at, buf, take)) return false;
            // The terminator is written only if it fits: a name of 260 bytes or more fills a
            // 260-byte buffer without one, so the reader must bound its length.
            if (text && len < size) static_cast<char*>(buf)[len] = 0;
        }
        // Advances by the full length even when the text was cut or not wanted, or the next part
        // would be read from the wrong place.
        at += len;
        return true;
    };
    if (!part(name, nameSize, i.nameLength, true) || !part(extra, extraSize, i.extraLength, false) ||
        !part(comment, commentSize, i.commentLength, true)) {
        m_nLastError = kBadArchive;
        return false;
    }
    return true;
}

bool CUnzipFile::GoToFirstFile() {
    if (IsClosed()) return false;
    m_nCurrentEntry = 0;
    m_nCurrentPos = m_nCentralOffset;
    m_bCurrentValid = ReadCentralEntry();
    return m_bCurrentValid;
}

// The next record follows the current one's fixed part and three texts, so m_info must still
// describe the current entry. False means either the last entry or an unreadable record; the
// latter also sets kBadArchive and invalidates the position.
bool CUnzipFile::GoToNextFile() {
    if (IsClosed() || !m_bCurrentValid || m_nCurrentEntry + 1 >= m_nEntries) return false;
    ++m_nCurrentEntry;
    m_nCurrentPos += 46 + m_info.nameLength + m_info.extraLength + m_info.commentLength;
    m_bCurrentValid = ReadCentralEntry();
    return m_bCurrentValid;
}

bool CUnzipFile::GetCurrentFileInfo(FileInfo* info, char* name, size_t nameSize, void* extra, size_t extraSize,
                                    char* comment, size_t commentSize) {
    if (IsClosed() || !m_bCurrentValid) {
        m_nLastError = kNoEntry;
        return false;
    }
    // The walk read the entry's record already; only the texts asked for are read here.
    if (!ReadEntryTexts(name, nameSize, extra, extraSize, comment, commentSize)) return false;
    if (info) *info = m_info;
    return true;
}

bool CUnzipFile::OpenCurrentFile() {
    if (IsClosed() || !m_bCurrentValid) {
        m_nLastError = kNoEntry;
        return false;
    }
    if (m_bEntryOpen) CloseCurrentFile();
    if (!m_pRead) m_pRead = std::make_unique<ReadState>();
    ReadState& s = *m_pRead;
    // The local header is read together with as much of the data as the buffer holds, judged by
    // the central entry's lengths; a local extra field of another length only moves the start.
    const uint64_t headerAt = m_nLocalHeaderOffset + m_nBytesBefore;
    const uint64_t expected = 30 + m_info.nameLength + m_info.extraLength + m_info.compressedSize;
    size_t got = 0;
    if (m_file.Seek(headerAt)) got = m_file.Read(s.buffer.get(), size_t(std::min<uint64_t>(kReadBuffer, expected)));
    const unsigned char* h = s.buffer.get();
    if (got < 30 || Le32(h) != kLocalSignature) {
        m_nLastError = kBadArchive;
        return false;
    }
    uint32_t flag = Le16(h + 6), method = Le16(h + 8);
    // With bit 3 set the CRC and sizes follow the data, so the local header's fields are not
    // compared.
    bool sizesLater = (flag & 8) != 0;
    // Info-ZIP writes a streamed entry's local sizes as 0xFFFFFFFF with the real ones in a ZIP64
    // extra field; the central entry holds them as well, so only the CRC is compared then.
    bool sizesElsewhere = Le32(h + 18) == 0xFFFFFFFFu && Le32(h + 22) == 0xFFFFFFFFu;
    if (method != m_info.compressionMethod || (method != 0 && method != Z_DEFLATED) ||
        Le16(h + 26) != m_info.nameLength ||
        (!sizesLater && (Le32(h + 14) != m_info.crc ||
                         (!sizesElsewhere && (Le32(h + 18) != m_info.compressedSize ||
                                              Le32(h + 22) != m_info.uncompressedSize))))) {
        m_nLastError = kBadArchive;
        return false;
    }
    if (method == Z_DEFLATED) {
        // Negative window bits select raw deflate, since ZIP data carries no zlib header. If this
        // fails the entry still opens, but reading it returns -1.
        if (!s.streamReady) s.streamReady = inflateInit2(&s.stream, -MAX_WBITS) == Z_OK;
        else if (inflateReset(&s.stream) != Z_OK) {
            inflateEnd(&s.stream);
            s.streamReady = false;
        }
    }
    const uint64_t dataOffset = 30 + uint64_t(m_info.nameLength) + Le16(h + 28);
    s.crc = 0;
    s.expectedCrc = uint32_t(m_info.crc);
    s.compressedLeft = m_info.compressedSize;
    s.uncompressedLeft = m_info.uncompressedSize;
    s.dataPos = m_nLocalHeaderOffset + dataOffset;
    s.method = method;
    s.bytesBefore = m_nBytesBefore;
    s.stream.next_in = nullptr;
    s.stream.avail_in = 0;
    // With an 8-byte name, no central extra field and 500 compressed bytes, 538 bytes were read. A
    // local extra field of 28 bytes puts the data at 66, so 472 bytes are used now and 28 remain
    // to be fetched.
    if (dataOffset < got) {
        // The data that came with the header is the first run.
        uint64_t first = std::min<uint64_t>(got - dataOffset, s.compressedLeft);
        s.stream.next_in = s.buffer.get() + dataOffset;
        s.stream.avail_in = unsigned(first);
        s.compressedLeft -= first;
        s.dataPos += first;
    }
    m_bEntryOpen = true;
    return true;
}

// Returns the bytes delivered, 0 at the end of the entry and -1 on failure. A count below len
// means the declared size has been reached. len must fit an int, because the count is returned as
// one.
int CUnzipFile::ReadCurrentFile(void* buffer, unsigned len) {
    if (!m_bEntryOpen) {
        m_nLastError = kNoEntry;
        return -1;
    }
    ReadState* s = m_pRead.get();
    if (!buffer || len == 0) return 0;
    if (s->method == Z_DEFLATED && !s->streamReady) return -1;
    uint64_t want = std::min<uint64_t>(len, s->uncompressedLeft);
    auto* out = static_cast<unsigned char*>(buffer);
    uint64_t delivered = 0;
    while (delivered < want) {
        if (s->stream.avail_in == 0 && s->compressedLeft > 0) {
            size_t chunk = size_t(std::min<uint64_t>(kReadBuffer, s->compressedLeft));
            if (!m_file.Seek(s->dataPos + s->bytesBefore) || m_file.Read(s->buffer.get(), chunk) != chunk) return -1;
            s->dataPos += chunk;
            s->compressedLeft -= chunk;
            s->stream.next_in = s->buffer.get();
            s->stream.avail_in = unsigned(chunk);
        }
        uint64_t room = want - delivered;
        uint64_t produced;
        bool streamEnd = false;
        if (s->method == 0) {
            if (s->stream.avail_in == 0) return -1;  // the stored data ran out early
            produced = std::min<uint64_t>(room, s->stream.avail_in);
            std::memcpy(out + delivered, s->stream.next_in, size_t(produced));
            s->stream.next_in += produced;
            s->stream.avail_in -= unsigned(produced);
        } else {
            s->stream.next_out = out + delivered;
            s->stream.avail_out = unsigned(room);
            int rc = inflate(&s->stream, Z_SYNC_FLUSH);
            produced = room - s->stream.avail_out;
            if (rc == Z_STREAM_END) streamEnd = true;
            else if (rc != Z_OK && !(rc == Z_BUF_ERROR && produced > 0)) return -1;
            // No output, no input and no end mark means the data was cut short; without this test
            // the loop would never finish.
            if (produced == 0 && !streamEnd && s->stream.avail_in == 0 && s->compressedLeft == 0) return -1;
        }
        s->crc = uint32_t(crc32_z(s->crc, out + delivered, size_t(produced)));
        s->uncompressedLeft -= produced;
        delivered += produced;
        if (streamEnd) {
            // A stream that ends before its declared size is damaged.
            if (delivered < want) return -1;
            break;
        }
    }
    return int(delivered);
}

// The CRC is compared only once every declared byte was delivered, so closing an entry early
// succeeds.
bool CUnzipFile::CloseCurrentFile() {
    if (!m_bEntryOpen) return true;
    m_bEntryOpen = false;
    const ReadState& s = *m_pRead;
    if (s.uncompressedLeft == 0 && s.crc != s.expectedCrc) {
        m_nLastError = kCrcError;
        return false;
    }
    return true;
}

void CUnzipFile::Close() {
    if (IsClosed()) return;
    CloseCurrentFile();
    m_file.Close();
    m_central.clear();
    m_bCurrentValid = false;
}

namespace {

// An entry name stays inside the target folder: no absolute name, no drive prefix, no ".."
// segment. Both separators count, since archives made on other systems use '\\'.
bool IsContainedName(const std::string& name) {
    if (name.empty()) return true;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        // Also ends the loop: start becomes size + 1, where npos + 1 would wrap to 0. Only whole
        // segments count, so "a..b/c" passes and "a/../b" does not.
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= size_t(n);
    }
    return true;
}

bool Exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0;
}

}  // namespace

bool UnzipFileToDir(const char* zipPath, const char* targetDir) {
    if (!zipPath || !targetDir) return false;
    std::string dir(targetDir, strnlen(targetDir, 259));
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir.push_back('/');
    if (!Exists(zipPath) || !Exists(dir.c_str())) return false;

    CUnzipFile zip;
    if (!zip.Open(zipPath) || zip.IsClosed()) return false;
    if (!zip.GoToFirstFile()) return zip.GetEntryCount() == 0;
    std::unique_ptr<unsigned char[]> piece(new unsigned char[kWriteBuffer]);
    std::unordered_set<std::string> madeFolders;
    do {
        // Names are cut to 260 bytes.
        char nameBuffer[260];
        if (!zip.GetCurrentFileInfo(nullptr, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0)) return false;
        std::string name(nameBuffer, strnlen(nameBuffer, sizeof nameBuffer));
        if (!IsContainedName(name)) return false;
        for (char& c : name)
            if (c == '\\') c = '/';

        // A folder is made once, however many entries it holds.
        for (size_t sep = name.find('/'); sep != std::string::npos; sep = name.find('/', sep + 1)) {
            std::string folder = dir + name.substr(0, sep);
            // The result is ignored because the folder may exist already; a real failure shows
            // when the file in it cannot be opened.
            if (madeFolders.insert(folder).second) mkdir(folder.c_str(), 0755);
        }
        // In a do-while loop continue still evaluates the condition, so the walk moves on.
        if (name.empty() || name.back() == '/') continue;

        std::string outPath = dir + name;
        int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && Exists(outPath.c_str())) {
            chmod(outPath.c_str(), 0644);
            fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        }
        if (fd < 0) return false;
        bool ok = zip.OpenCurrentFile();
        while (ok) {
            int n = zip.ReadCurrentFile(piece.get(), unsigned(kWriteBuffer));
            if (n < 0 || !WriteAll(fd, piece.get(), size_t(n))) { ok = false; break; }
            // A 600 KiB entry comes as 256, 256 and 88 KiB; one of exactly 512 KiB needs a third
            // read that returns 0.
            if (size_t(n) < kWriteBuffer) break;
        }
        if (ok) ok = zip.CloseCurrentFile();
        else zip.CloseCurrentFile();
        // Closing can report a delayed write error, so it counts as a failure of the entry.
        if (close(fd) != 0) ok = false;
        if (!ok) {
            unlink(outPath.c_str());  // a failed entry leaves nothing behind
            return false;
        }
    } while (zip.GoToNextFile());
    zip.Close();
    return true;
}
