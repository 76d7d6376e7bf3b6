// Runs one fuzz target, named first, over every file of the folders (or files) given after it, so
// the seed corpora double as regression tests in builds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzTargets.h"

// The target's result is not looked at: a failing input shows itself by ending the process, as the
// targets abort or trap. An empty file runs as size 0, where the data pointer may be null.
static void replay(const FuzzTarget& target, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses round the first iterator keep this line from being parsed as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target.run(bytes.data(), bytes.size());
}

// Matches the whole name, case included; the pointer returned is into the static table, so nobody
// frees it.
static const FuzzTarget* find(const char* name) {
    for (size_t i = 0; i < kFuzzTargetCount; ++i) {
        if (std::strcmp(kFuzzTargets[i].name, name) == 0) return &kFuzzTargets[i];
    }
    return nullptr;
}

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET [FOLDER|FILE]...\n");
        return 2;
    }
    const FuzzTarget* target = find(argv[1]);
    if (!target) {
        std::fprintf(stderr, "replay: no fuzz target named %s\n", argv[1]);
        return 2;
    }
    size_t count = 0;
    // With no paths given the loop is skipped, and the run reports 0 inputs and succeeds.
    for (int i = 2; i < argc; ++i) {
        fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    replay(*target, entry.path());
                    ++count;
                }
            }
        } else if (fs::is_regular_file(arg)) {
            replay(*target, arg);
            ++count;
        } else {
            // A bad path ends the run at once: earlier arguments have already been replayed, later
            // ones are not, and no count is printed.
            std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("%s: replayed %zu inputs\n", target->name, count);
    return 0;
}
