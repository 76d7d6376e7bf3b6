// Shared fixture of the JSON tests: every test must give back every pool node it took.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "formats/Json.h"

class JsonTest : public ::testing::Test {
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
