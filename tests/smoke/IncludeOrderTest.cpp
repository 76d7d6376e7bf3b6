// The folders include one way only: a file includes from its own folder and from the folders listed
// before it in docs/architecture.md's include order (lowest first), never from one listed after it.
// The order is read from that page, so the page and the tree cannot drift apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The folders of the fenced block under "## Include order", lowest first.
std::vector<std::string> includeOrder(const fs::path& page) {
    std::vector<std::string> order;
    bool inSection = false;
    bool inBlock = false;
    for (const std::string& line : readLines(page)) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = line == "## Include order";
            continue;
        }
        if (!inSection) continue;
        if (line.rfind("```", 0) == 0) {
            if (inBlock) break;
            inBlock = true;
            continue;
        }
        if (inBlock && !line.empty()) order.push_back(line);
    }
    return order;
}

class Layers {
public:
    explicit Layers(std::vector<std::string> order) : m_order(std::move(order)) {}

    // The position of the folder holding `path` (a project-relative file path): the longest folder
    // of the order that contains it.
    std::optional<size_t> of(std::string_view path) const {
        std::optional<size_t> best;
        for (size_t i = 0; i < m_order.size(); ++i) {
            const std::string& folder = m_order[i];
            const bool inside = path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                                path[folder.size()] == '/';
            if (inside && (!best || folder.size() > m_order[*best].size())) best = i;
        }
        return best;
    }
    const std::string& name(size_t i) const { return m_order[i]; }
    // The top folders the order names ("Classes", "clib", ...): the parts of the tree it rules.
    std::set<std::string> roots() const {
        std::set<std::string> roots;
        for (const std::string& folder : m_order) roots.insert(folder.substr(0, folder.find('/')));
        return roots;
    }

private:
    std::vector<std::string> m_order;
};

// The project-relative target of a line `#include "a/b.h"`, if it is one.
std::optional<std::string> includedPath(std::string_view line) {
    const size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string_view::npos || line[hash] != '#') return std::nullopt;
    line.remove_prefix(hash + 1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.rfind("include", 0) != 0) return std::nullopt;
    const size_t open = line.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string target(line.substr(open + 1, close - open - 1));
    if (target.find('/') == std::string::npos) return std::nullopt;  // beside the file itself
    return target;
}

bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".c";
}

}  // namespace

TEST(IncludeOrder, AFolderBelongsToItsNearestNamedParent) {
    const Layers layers(includeOrder(fs::path(QOR_SOURCE_DIR) / "docs/architecture.md"));
    ASSERT_TRUE(layers.of("clib/clib.h") && layers.of("Classes/Model/ClientInfo.h"));
    EXPECT_LT(*layers.of("clib/clib.h"), *layers.of("Classes/Model/ClientInfo.h"));
    EXPECT_EQ(layers.of("Classes/Net/Hub/EGetData.h"), layers.of("Classes/Net/QuoteLink/EComm.h"));
    EXPECT_NE(layers.of("Classes/Shell/MainScreen/MainViewController.h"), layers.of("Classes/Shell/UIMyApplication.h"));
    EXPECT_FALSE(layers.of("Classesx/a.h"));
}

TEST(IncludeOrder, NoFolderIncludesFromAFolderAboveIt) {
    const fs::path root(QOR_SOURCE_DIR);
    const Layers layers(includeOrder(root / "docs/architecture.md"));
    std::ostringstream faults;
    size_t files = 0;
    for (const std::string& top : layers.roots()) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file() || !isSource(entry.path())) continue;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            ++files;
            const std::optional<size_t> own = layers.of(file);
            if (!own) {
                faults << file << ": its folder is not in the include order\n";
                continue;
            }
            const std::vector<std::string> lines = readLines(entry.path());
            for (size_t n = 0; n < lines.size(); ++n) {
                const std::optional<std::string> target = includedPath(lines[n]);
                if (!target) continue;
                const std::optional<size_t> theirs = layers.of(*target);
                if (!theirs || *theirs <= *own) continue;
                faults << file << ":" << n + 1 << " (" << layers.name(*own) << ") includes " << *target << " ("
                       << layers.name(*theirs) << "), a folder later in the include order\n";
            }
        }
    }
    EXPECT_GT(files, 500u);
    EXPECT_EQ(faults.str(), "");
}
