// A fresh folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "clib-XXXXXX";
        // mkdtemp creates the folder and writes its name over the X characters, so it needs a
        // writable buffer.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        // The trailing slash lets path() simply append a name.
        dir_ = pattern + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + name; }

    std::string dir_;
};
