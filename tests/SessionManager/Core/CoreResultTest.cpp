/*
 * Checks the core's result table row by row against a fixture, then the lookup of a text by result
 * code.
 */
#include <gtest/gtest.h>

#include <climits>

#include "SessionManager/Core/CoreResult.h"
#include "TableFixture.h"

using namespace qor::mobile;

TEST(CoreResult, TableMatchesItsSourceLines) {
    const auto rows = core_test::ReadTableFixture("result_codes.md");
    const auto table = CoreResultTable();
    // Stops here on a wrong size, so the loop can't index past either table.
    ASSERT_EQ(rows.size(), 24u);
    ASSERT_EQ(table.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::to_string(table[i].index), rows[i][0]);
        EXPECT_EQ(std::to_string(table[i].code), rows[i][1]);
        EXPECT_EQ(table[i].text, rows[i][2]);
    }
}

TEST(CoreResult, TextByMagnitudeElseNoSuchError) {
    // Covers both signs, the last known code 23, the first unknown 24, and INT_MIN, whose
    // magnitude doesn't fit an int.
    const struct {
        int result;
        const char* text;
    } cases[] = {
        {9, "Client对象创建失败"}, {-9, "Client对象创建失败"}, {0, "成功"},          {23, "保存配置失败"},
        {-23, "保存配置失败"},     {24, "无此错误信息"},       {-24, "无此错误信息"}, {INT_MIN, "无此错误信息"},
        {INT_MAX, "无此错误信息"},
    };
    for (const auto& c : cases) EXPECT_STREQ(CoreResultText(c.result), c.text) << c.result;
}
