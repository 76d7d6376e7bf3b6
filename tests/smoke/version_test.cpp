#include <gtest/gtest.h>

#include <cstring>

#include "app/version.h"

TEST(Version, RecognisesVersionWordsOnly) {
    struct Case { const char* arg; bool isVersion; };
    const Case cases[] = {{"--version", true}, {"-v", true}, {"--help", false}, {"", false},
                          {"--versions", false}, {"-V", false}};
    for (const auto& c : cases)
        EXPECT_EQ(qor::parseVersionArg(c.arg, std::strlen(c.arg)), c.isVersion) << c.arg;
}

TEST(Version, UsageNamesTheProgram) {
    EXPECT_NE(qor::usage().find("qor-client"), std::string_view::npos);
    EXPECT_FALSE(qor::version().empty());
}
