// The byte layout of two TC answers the job steps read, apart from the job so that its checks can
// run on any bytes: a call's answer record {return code, IX length, IX}, and the pieces in which a
// dictionary is downloaded. Offsets count from the start of the answer packet; little-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "clib/clibTypes.h"

namespace tc_answer {

struct Record {
    int32_t code = 0;
    const BYTE* ix = nullptr;   // inside the answer's bytes
    DWORD ixLength = 0;         // 1 to 65535
};

enum class RecordStatus { kRead, kBadLength, kNegativeCode };

// The record whose return code is at codeAt. A length that leaves the bytes is checked before the
// code, so a cut answer is a length fault whatever its code says.
RecordStatus ReadRecord(const BYTE* answer, int length, int codeAt, Record* out);

// A dictionary download in pieces: which dictionary, what the first piece promised, the bytes
// held so far.
struct DictPieces {
    int index = 0;
    BYTE md5[16] = {};
    DWORD total = 0;
    bool started = false;
    std::vector<BYTE> data;
};

// kEmpty: the piece carries nothing (that dictionary is not sent); kMore: more pieces follow;
// kComplete: pieces.data holds the whole dictionary and matches the promised digest.
enum class PieceStatus { kMismatch, kEmpty, kMore, kComplete };

// Joins one piece answer {digest at 16, total at 32, offset at 36, length at 40, bytes at 44}.
PieceStatus JoinDictPiece(const BYTE* answer, int length, DictPieces* pieces);

}  // namespace tc_answer
