#include "formats/UnzipFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr size_t kReadBuffer = 16384;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;

uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }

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

struct CUnzipFile::ReadState {
    unsigned char buffer[kReadBuffer];
    z_stream stream{};
    bool streamReady = false;
    uint64_t dataPos = 0;
    uint32_t crc = 0;
    uint32_t expectedCrc = 0;
    uint64_t compressedLeft = 0;
    uint64_t uncompressedLeft = 0;
    uint64_t method = 0;
    uint64_t bytesBefore = 0;
};

bool CUnzipFile::CStdInFile::Open(const char* path) {
    Close();
    std::snprintf(m_szPath, sizeof m_szPath, "%s", path ? path : "");
    m_pFile = std::fopen(m_szPath, "rb");
    return m_pFile != nullptr;
}

void CUnzipFile::CStdInFile::Close() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

bool CUnzipFile::CStdInFile::Seek(uint64_t offset) {
    return m_pFile && offset <= uint64_t(INT64_MAX) && fseeko(m_pFile, off_t(offset), SEEK_SET) == 0;
}

size_t CUnzipFile::CStdInFile::Read(void* buffer, size_t len) {
    return m_pFile ? std::fread(buffer, 1, len, m_pFile) : 0;
}

uint64_t CUnzipFile::CStdInFile::Length() {
    if (!m_pFile || fseeko(m_pFile, 0, SEEK_END) != 0) return 0;
    off_t n = ftello(m_pFile);
    return n < 0 ? 0 : uint64_t(n);
}

CUnzipFile::CUnzipFile() = default;

CUnzipFile::~CUnzipFile() { Close(); }

bool CUnzipFile::SearchCentralDir(uint64_t& position) {
    uint64_t size = m_file.Length();
    uint64_t maxBack = std::min<uint64_t>(size, 65535);
    unsigned char window[1028];
    for (uint64_t back = 4; back < maxBack + 1024;) {
        back = std::min<uint64_t>(back + 1024, maxBack);
        uint64_t start = size - back;
        size_t len = size_t(std::min<uint64_t>(1028, size - start));
        if (!m_file.Seek(start) || m_file.Read(window, len) != len) return false;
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
    if (record >= 20 + 56 && m_file.Seek(record - 20) && m_file.Read(z64, 4) == 4 && Le32(z64) == 0x07064B50 &&
        m_file.Seek(record - 20 - 56) && m_file.Read(z64, 4) == 4 && Le32(z64) == 0x06064B50)
        centralEnd = record - 20 - 56;
    if (centralEnd < m_nCentralOffset + m_nCentralSize) {
        m_nLastError = kBadArchive;
        m_file.Close();
        return false;
    }
    m_nBytesBefore = centralEnd - (m_nCentralOffset + m_nCentralSize);
    GoToFirstFile();
    return true;
}

bool CUnzipFile::ReadCentralEntry() {
    unsigned char h[46];
    if (!m_file.Seek(m_nCurrentPos + m_nBytesBefore) || m_file.Read(h, sizeof h) != sizeof h ||
        Le32(h) != kCentralSignature) {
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
    uint64_t at = m_nCurrentPos + m_nBytesBefore + 46;
    auto part = [&](void* buf, size_t size, uint64_t len, bool text) {
        if (buf && size > 0) {
            size_t take = size_t(std::min<uint64_t>(len, size));
            if (!m_file.Seek(at) || m_file.Read(buf, take) != take) return false;
            if (text && len < size) static_cast<char*>(buf)[len] = 0;
        }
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
    if (m_pRead) CloseCurrentFile();
    unsigned char h[30];
    if (!m_file.Seek(m_nLocalHeaderOffset + m_nBytesBefore) || m_file.Read(h, sizeof h) != sizeof h ||
        Le32(h) != kLocalSignature) {
        m_nLastError = kBadArchive;
        return false;
    }
    uint32_t flag = Le16(h + 6), method = Le16(h + 8);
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
    auto state = std::make_unique<ReadState>();
    state->expectedCrc = uint32_t(m_info.crc);
    state->compressedLeft = m_info.compressedSize;
    state->uncompressedLeft = m_info.uncompressedSize;
    state->dataPos = m_nLocalHeaderOffset + 30 + m_info.nameLength + Le16(h + 28);
    state->method = method;
    state->bytesBefore = m_nBytesBefore;
    if (method == Z_DEFLATED) state->streamReady = inflateInit2(&state->stream, -MAX_WBITS) == Z_OK;
    m_pRead = std::move(state);
    return true;
}

int CUnzipFile::ReadCurrentFile(void* buffer, unsigned len) {
    ReadState* s = m_pRead.get();
    if (!s) {
        m_nLastError = kNoEntry;
        return -1;
    }
    if (!buffer || len == 0) return 0;
    if (s->method == Z_DEFLATED && !s->streamReady) return -1;
    uint64_t want = std::min<uint64_t>(len, s->uncompressedLeft);
    auto* out = static_cast<unsigned char*>(buffer);
    uint64_t delivered = 0;
    while (delivered < want) {
        if (s->stream.avail_in == 0 && s->compressedLeft > 0) {
            size_t chunk = size_t(std::min<uint64_t>(kReadBuffer, s->compressedLeft));
            if (!m_file.Seek(s->dataPos + s->bytesBefore) || m_file.Read(s->buffer, chunk) != chunk) return -1;
            s->dataPos += chunk;
            s->compressedLeft -= chunk;
            s->stream.next_in = s->buffer;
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
            if (produced == 0 && !streamEnd && s->stream.avail_in == 0 && s->compressedLeft == 0) return -1;
        }
        s->crc = uint32_t(crc32(s->crc, out + delivered, unsigned(produced)));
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

bool CUnzipFile::CloseCurrentFile() {
    std::unique_ptr<ReadState> s = std::move(m_pRead);
    if (!s) return true;
    if (s->streamReady) inflateEnd(&s->stream);
    if (s->uncompressedLeft == 0 && s->crc != s->expectedCrc) {
        m_nLastError = kCrcError;
        return false;
    }
    return true;
}

void CUnzipFile::Close() {
    if (IsClosed()) return;
    CloseCurrentFile();
    m_file.Close();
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
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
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
    std::vector<unsigned char> piece(4096);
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
            if (madeFolders.insert(folder).second) mkdir(folder.c_str(), 0755);
        }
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
            int n = zip.ReadCurrentFile(piece.data(), unsigned(piece.size()));
            if (n < 0) { ok = false; break; }
            if (n > 0 && write(fd, piece.data(), size_t(n)) != n) { ok = false; break; }
            if (n < int(piece.size())) break;
        }
        if (ok) ok = zip.CloseCurrentFile();
        else zip.CloseCurrentFile();
        if (close(fd) != 0) ok = false;
        if (!ok) {
            unlink(outPath.c_str());  // a failed entry leaves nothing behind
            return false;
        }
    } while (zip.GoToNextFile());
    zip.Close();
    return true;
}
