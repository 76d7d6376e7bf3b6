// The core's zip reader: single-disk PKWARE archives whose entries are stored or deflated, read
// entry by entry, and UnzipFileToDir, which extracts a whole archive into a folder.
//
// Every failure is a false result (or -1 from a read) with the reason in GetLastError():
// -102 no current or open entry, -103 a bad archive or unsupported entry, -105 a CRC mismatch.
// One reader is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <zlib.h>

class CUnzipFile {
public:
    enum : int { kOk = 0, kNoEntry = -102, kBadArchive = -103, kCrcError = -105 };

    // The entry record of the central directory.
    struct FileInfo {
        uint64_t versionMadeBy;
        uint64_t versionNeeded;
        uint64_t flag;
        uint64_t compressionMethod;
        uint64_t dosDate;
        uint64_t crc;
        uint64_t compressedSize;
        uint64_t uncompressedSize;
        uint64_t nameLength;
        uint64_t extraLength;
        uint64_t commentLength;
        uint64_t diskStart;
        uint64_t internalAttributes;
        uint64_t externalAttributes;
        uint64_t modificationTime;  // the DOS date and time read in local time
    };

    // The archive's file holder. Reads go to the file at the position last sought, with no stdio
    // buffer between: the reader asks for whole runs of the archive at once.
    class CStdInFile {
    public:
        CStdInFile() = default;
        virtual ~CStdInFile() { Close(); }
        CStdInFile(const CStdInFile&) = delete;
        CStdInFile& operator=(const CStdInFile&) = delete;
        bool Open(const char* path);
        void Close();
        bool IsOpen() const { return m_fd >= 0; }
        bool Seek(uint64_t offset);
        // Bytes read, fewer than asked only at the end of the file or on an error.
        size_t Read(void* buffer, size_t len);
        uint64_t Length();

    private:
        char m_szPath[260] = {};
        int m_fd = -1;
        uint64_t m_nPos = 0;
    };

    CUnzipFile();
    virtual ~CUnzipFile();
    CUnzipFile(const CUnzipFile&) = delete;
    CUnzipFile& operator=(const CUnzipFile&) = delete;

    bool Open(const char* path);
    bool IsClosed() const { return !m_file.IsOpen(); }
    bool GoToFirstFile();
    bool GoToNextFile();
    // Copies the entry record and the name, extra field and comment into the buffers given (each
    // whole and terminated when shorter than its buffer, else cut to the buffer without a
    // terminator).
    bool GetCurrentFileInfo(FileInfo* info, char* name, size_t nameSize, void* extra, size_t extraSize,
                            char* comment, size_t commentSize);
    bool OpenCurrentFile();
    // Bytes delivered, 0 at the end of the entry, -1 on an error (bad data, data running out).
    int ReadCurrentFile(void* buffer, unsigned len);
    // Closes the open entry; false with -105 when it was read to its end and its CRC differs.
    bool CloseCurrentFile();
    void Close();
    int GetLastError() const { return m_nLastError; }
    uint64_t GetEntryCount() const { return m_nEntries; }

private:
    struct ReadState;

    bool SearchCentralDir(uint64_t& position);
    // len bytes at the archive position pos (before the bytes in front of the archive are added),
    // from the central directory read at Open when they lie in it, else from the file.
    bool ReadAt(uint64_t pos, void* out, size_t len);
    // The fixed record of the entry at m_nCurrentPos into m_info; read once per entry by the walk.
    bool ReadCentralEntry();
    // The name, extra field and comment that follow the current entry's record.
    bool ReadEntryTexts(char* name, size_t nameSize, void* extra, size_t extraSize, char* comment,
                        size_t commentSize);

    CStdInFile m_file;
    uint64_t m_nEntries = 0;
    uint64_t m_nCommentLength = 0;
    uint64_t m_nBytesBefore = 0;
    uint64_t m_nCurrentEntry = 0;
    uint64_t m_nCurrentPos = 0;
    bool m_bCurrentValid = false;
    uint64_t m_nRecordPos = 0;
    uint64_t m_nCentralSize = 0;
    uint64_t m_nCentralOffset = 0;
    FileInfo m_info{};
    uint64_t m_nLocalHeaderOffset = 0;
    std::vector<unsigned char> m_central;  // the central directory as declared, read once
    // The open entry's state; kept after the entry closes so the next one reuses its buffer and
    // inflate stream.
    std::unique_ptr<ReadState> m_pRead;
    bool m_bEntryOpen = false;
    int m_nLastError = kOk;
};

// Extracts every entry of the archive into the folder. Both must exist. Entry names that would
// leave the folder (absolute names, ".." segments) fail the extraction, as does a failed entry,
// which leaves no file behind.
bool UnzipFileToDir(const char* zipPath, const char* targetDir);
