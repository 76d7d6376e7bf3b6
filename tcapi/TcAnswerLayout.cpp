/*
 * Reads untrusted-length answers without copying past their end: each length is compared in 64
 * bits before the bytes behind it are touched. ReadRecord leaves its result pointing into the
 * caller's answer, which must outlive the record. JoinDictPiece carries a download's state from
 * call to call in DictPieces.
 */
#include "tcapi/TcAnswerLayout.h"

#include <cstring>

#include "crypto/MD5.h"
#include "taapi/TAWire.h"

namespace tc_answer {

using ta_wire::Get32;

RecordStatus ReadRecord(const BYTE* answer, int length, int codeAt, Record* out) {
    const int ixAt = codeAt + 8;
    if (!answer || length < ixAt) return RecordStatus::kBadLength;
    const DWORD ixLength = Get32(answer + codeAt + 4);
    // With codeAt 16 the IX starts at 24, so a 30-byte answer can hold an ixLength of 6, while 7
    // is kBadLength.
    if (ixLength < 1 || ixLength > 65535 || uint64_t{ixLength} + static_cast<uint64_t>(ixAt) > static_cast<uint64_t>(length))
        return RecordStatus::kBadLength;
    out->code = static_cast<int32_t>(Get32(answer + codeAt));
    if (out->code < 0) return RecordStatus::kNegativeCode;
    out->ix = answer + ixAt;
    out->ixLength = ixLength;
    return RecordStatus::kRead;
}

PieceStatus JoinDictPiece(const BYTE* answer, int length, DictPieces* pieces) {
    if (!answer || length < 44 || uint64_t{Get32(answer + 40)} + 44 > static_cast<uint64_t>(length))
        return PieceStatus::kMismatch;
    const DWORD total = Get32(answer + 32), offset = Get32(answer + 36), pieceLength = Get32(answer + 40);
    if (pieceLength == 0) return PieceStatus::kEmpty;
    if (offset == 0 && !pieces->started) {
        // Dictionaries are IX field tables of at most a few hundred kilobytes; a promise beyond
        // 16 MiB is no dictionary.
        if (total == 0 || total > (16u << 20)) return PieceStatus::kMismatch;
        std::memcpy(pieces->md5, answer + 16, 16);
        pieces->total = total;
        pieces->started = true;
        pieces->data.clear();
    } else if (!pieces->started || std::memcmp(pieces->md5, answer + 16, 16) != 0 || total != pieces->total ||
               offset != pieces->data.size()) {
        return PieceStatus::kMismatch;
    }
    // With a total of 100 and 60 bytes held, a piece of 40 fits and 41 is refused.
    if (uint64_t{offset} + pieceLength > pieces->total) return PieceStatus::kMismatch;
    pieces->data.insert(pieces->data.end(), answer + 44, answer + 44 + pieceLength);
    if (pieces->data.size() < pieces->total) return PieceStatus::kMore;
    BYTE md5[16];
    MD5Digest(pieces->data.data(), pieces->data.size(), md5);
    return std::memcmp(md5, pieces->md5, 16) == 0 ? PieceStatus::kComplete : PieceStatus::kMismatch;
}

}  // namespace tc_answer
