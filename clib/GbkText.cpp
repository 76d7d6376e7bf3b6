#include "clib/GbkText.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "clib/CodePage.h"

const char* GbkText(const char* utf8) {
    if (!utf8) return "";
    static std::mutex lock;
    static std::unordered_map<std::string, std::string> texts;  // nodes stay put: pointers hold
    std::lock_guard<std::mutex> guard(lock);
    auto [it, added] = texts.try_emplace(utf8);
    if (added) {
        // GBK never needs more bytes than UTF-8 for the same characters.
        std::vector<char> out(it->first.size() + 1);
        it->second = clibUtf8ToMultiByte(utf8, 936, out.data(), static_cast<int>(out.size())) >= 0 ? out.data()
                                                                                                    : it->first;
    }
    return it->second.c_str();
}
