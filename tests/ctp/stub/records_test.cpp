/*
 * Compares the record descriptions compiled into the program with the tab-separated tables they
 * come from, and pins layout facts the tables alone don't show. The first test reads the table
 * file into rows grouped by record, then walks kAllRecords in the same order and compares name,
 * kind, offset, width and default mark. The second checks how two order records relate and fixes
 * some field widths. Changing a record means changing header and table together.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "ctp/stub/TraderRecords.h"

namespace {

struct Row {
    std::string field, kind;
    int offset = 0, width = 0;
    bool hasDefault = false;
};

// Gives the word the table uses for a kind. "?" covers a value outside the enum and so fails the
// comparison.
const char* kindText(ctp::FieldKind k) {
    switch (k) {
        case ctp::FieldKind::Text: return "text";
        case ctp::FieldKind::Char: return "char";
        case ctp::FieldKind::Int16: return "int16";
        case ctp::FieldKind::Int32: return "int32";
        case ctp::FieldKind::Double: return "double";
    }
    return "?";
}

// The header is generated from the transcribed field tables; this keeps the two from drifting
// apart (a hand edit of either shows here).
TEST(TraderRecords, HeaderMatchesTheFieldTables) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/ctp/stub/records.tsv");
    ASSERT_TRUE(in);
    // Keeps records in the order they first appear, which the map loses by sorting on names.
    std::vector<std::string> order;
    std::map<std::string, std::vector<Row>> tables;
    std::map<std::string, size_t> sizes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        // A last column that is empty isn't produced, so a row without a default mark may have
        // just five columns.
        for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
        // A size line holds the record's name and its size in bytes, and must not be counted as a
        // field.
        if (cols[0] == "@size") {
            sizes[cols[1]] = std::stoul(cols[2]);
            continue;
        }
        ASSERT_GE(cols.size(), 5u) << line;
        // Has to come before the next statement, whose lookup creates the entry.
        if (!tables.count(cols[0])) order.push_back(cols[0]);
        tables[cols[0]].push_back({cols[1], cols[2], std::stoi(cols[3]), std::stoi(cols[4]),
                                   cols.size() > 5 && cols[5] == "default"});
    }

    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(std::size(ctp::kAllRecords), order.size());
    for (size_t r = 0; r < order.size(); ++r) {
        const ctp::RecordInfo& info = ctp::kAllRecords[r];
        ASSERT_EQ(info.name, order[r]);
        const auto& rows = tables[order[r]];
        ASSERT_EQ(info.fields.size(), rows.size()) << info.name;
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& f = info.fields[i];
            EXPECT_EQ(f.name, rows[i].field) << info.name;
            EXPECT_STREQ(kindText(f.kind), rows[i].kind.c_str()) << info.name << "." << f.name;
            EXPECT_EQ(f.offset, rows[i].offset) << info.name << "." << f.name;
            EXPECT_EQ(f.width, rows[i].width) << info.name << "." << f.name;
            EXPECT_EQ(f.hasDefault, rows[i].hasDefault) << info.name << "." << f.name;
            // Fields lie in order without overlapping, inside the record.
            if (i > 0) {
                // Gaps are allowed for alignment: after a text of width 9 at offset 0, an int32
                // may start at 12 but nothing may start before 9.
                EXPECT_GE(f.offset, info.fields[i - 1].offset + info.fields[i - 1].width);
            }
            EXPECT_LE(f.offset + f.width, info.size) << info.name << "." << f.name;
        }
        // A record without a size line is still held to its fields, just not to a total size.
        if (sizes.count(order[r])) {
            EXPECT_EQ(info.size, sizes[order[r]]) << info.name;
        }
    }
    EXPECT_EQ(sizes.size(), 33u);  // every request record's size is fixed by the peer
}

TEST(TraderRecords, SharedLayoutsAndOpenWidths) {
    // The error conditional order record is the order record with two fields inserted.
    const auto order = ctp::RecordTraits<ctp::OrderRecord>::info.fields;
    const auto errorOrder = ctp::RecordTraits<ctp::ErrorConditionalOrderRecord>::info.fields;
    ASSERT_EQ(order.size() + 2, errorOrder.size());
    // Fields 0 to 55 are shared at equal offsets.
    for (size_t i = 0; i < 56; ++i) {
        EXPECT_EQ(order[i].name, errorOrder[i].name);
        EXPECT_EQ(order[i].offset, errorOrder[i].offset);
    }
    // The two inserted fields sit at indexes 56 and 57 and push the rest back by 88 bytes, padding
    // included. Field 56 of the order record is thus compared with field 58 of the other.
    for (size_t i = 56; i < order.size(); ++i) {
        EXPECT_EQ(order[i].name, errorOrder[i + 2].name);
        EXPECT_EQ(order[i].offset + 88, errorOrder[i + 2].offset);
    }
    // Widths the peer leaves open are frozen here.
    EXPECT_EQ(sizeof(ctp::LoginAnswerRecord::INETime), 9u);
    // sizeof takes the member's declared type, so no record object is needed; the sizes include
    // room for a terminator.
    EXPECT_EQ(sizeof(ctp::ErrorRecord::ErrorMsg), 81u);
    EXPECT_EQ(sizeof(ctp::TradingAccountTokenRecord::Token), 256u);
    EXPECT_EQ(sizeof(ctp::TransferRecord::LongCustomerName), 256u);
    // Compared with each other instead of a number, so the two may change only together.
    EXPECT_EQ(sizeof(ctp::TransferRecord::OperNo), sizeof(ctp::AccountRecord::OperNo));
}

}  // namespace
