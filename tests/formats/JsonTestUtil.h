// Shared fixture of the JSON tests: every test must give back every pool node it took.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "formats/Json.h"
#include "formats/JsonArena.h"

class JsonTest : public ::testing::Test {
public:
    // The text followed by enough blanks for its parse to carve the values from an arena of the
    // document's own, as a large answer's parse does.
    static std::string Large(std::string text) {
        text.append(JsonArena::kChunkBytes, ' ');
        return text;
    }
    static JsonVariant* ParseLarge(const std::string& text) {
        const std::string large = Large(text);
        return JsonVariantParseBuffer(large.data(), int(large.size()), 936, 936);
    }

protected:
    void SetUp() override { baseline_ = JsonVariantPoolLiveCount(); }
    void TearDown() override { EXPECT_EQ(JsonVariantPoolLiveCount(), baseline_) << "values leaked"; }

    static std::string Compact(JsonVariant* v) {
        std::string out;
        EXPECT_TRUE(JsonVariantToString(v, 1, out));
        return out;
    }

private:
    size_t baseline_ = 0;
};
