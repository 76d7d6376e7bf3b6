// The TC answers' byte layouts on arbitrary bytes. The first byte chooses:
//   0, 1: a call's answer record with its code at 16 (function call) or 20 (simple call); a record
//         read must lie inside the answer, and its IX is read with a one-field dictionary and
//         merged into a result set as the job does;
//   2:    a dictionary downloaded in pieces (each piece a 2-byte length, then the piece answer);
//         the joined bytes never pass what the first piece promised, and a whole dictionary
//         matches its digest.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/MD5.h"
#include "formats/IXStdImplV2.h"
#include "fuzz/FuzzInputs.h"
#include "tcapi/TcAnswerLayout.h"
#include "tcapi/TcDict.h"
#include "tcapi/TcResultSet.h"

namespace {

void Record(const std::vector<BYTE>& answer, int codeAt) {
    tc_answer::Record record;
    const BYTE* bytes = answer.empty() ? nullptr : answer.data();
    const int length = static_cast<int>(answer.size());
    if (tc_answer::ReadRecord(bytes, length, codeAt, &record) != tc_answer::RecordStatus::kRead) return;
    if (record.code < 0 || record.ixLength < 1 || record.ixLength > 65535 || record.ix < bytes ||
        record.ix + record.ixLength > bytes + length)
        __builtin_trap();
    static const std::string image = fuzz_inputs::OneFieldDictionary(17);
    CTcDict* dict = new CTcDict;
    dict->m_dict.ImportFromBuf(image.data(), static_cast<DWORD>(image.size()), 0);
    std::vector<char> data(record.ix, record.ix + record.ixLength);
    data.push_back('\0');
    CIXCommon reader(&dict->m_dict, &dict->m_cache);
    if (reader.CreateStructToNodeRead(17, data.data(), record.ixLength)) {
        CTcResultSet result;
        result.Prepare(18, 0, 16, nullptr);
        result.MergeAnswer(&reader, TRUE, nullptr);
        char text[CTcResultSet::kTextSize];
        result.GetErrmsg(text, sizeof(text));
    }
    dict->Release();
}

void Pieces(const uint8_t* data, size_t size) {
    tc_answer::DictPieces pieces;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        // An exact copy, so a read past the piece shows under the sanitizers.
        const std::vector<BYTE> piece(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        const tc_answer::PieceStatus status =
            tc_answer::JoinDictPiece(piece.empty() ? nullptr : piece.data(), static_cast<int>(piece.size()), &pieces);
        if (pieces.data.size() > pieces.total) __builtin_trap();
        if (status == tc_answer::PieceStatus::kComplete) {
            BYTE md5[16];
            MD5Digest(pieces.data.data(), pieces.data.size(), md5);
            if (pieces.data.size() != pieces.total || std::memcmp(md5, pieces.md5, 16) != 0) __builtin_trap();
        }
        if (status == tc_answer::PieceStatus::kMismatch || status == tc_answer::PieceStatus::kComplete ||
            status == tc_answer::PieceStatus::kEmpty)
            pieces = tc_answer::DictPieces{};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    switch (data[0] % 3) {
        case 0: Record(std::vector<BYTE>(data + 1, data + size), 16); break;
        case 1: Record(std::vector<BYTE>(data + 1, data + size), 20); break;
        default: Pieces(data + 1, size - 1); break;
    }
    return 0;
}
