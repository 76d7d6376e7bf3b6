#pragma once
// Points the process-wide core logger (XLOG) at a fresh file for the life of the object, so a test
// can read what was logged; closes it again at the end.
//
//   screentest::LogCapture log;
//   ... run the road ...
//   EXPECT_TRUE(log.lines("WARN", "default key").empty());

#include <unistd.h>

#include <cstdint>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clib/XLog.h"

namespace screentest {

class LogCapture {
public:
    explicit LogCapture(int level = XLOG_WARN)
        : folder_(std::filesystem::temp_directory_path() /
                  ("qor-log-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)))) {
        std::filesystem::create_directories(folder_);
        InitGlobalXLog(level, (folder_.string() + "/").c_str(), "DataModule.log", FALSE, 0);
    }
    ~LogCapture() {
        clibGetGlobalXLog().Close();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines whose header names `level` ("WARN", "ERR ") and that hold `text`.
    std::vector<std::string> lines(const std::string& level, const std::string& text = "") const {
        std::vector<std::string> out;
        std::ifstream in(clibGetGlobalXLog().Path());
        for (std::string line; std::getline(in, line);)
            if (line.find("[" + level + "]") != std::string::npos && line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }

private:
    std::filesystem::path folder_;
};

}  // namespace screentest
