#pragma once
// The pictures of resources/images/manifest.tsv: one line per picture (name, size, shape, colours,
// label), drawn with cg. qor-resgen packs them into the image bundle; screen tests draw the same
// pictures so that their sheets look like the program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace pictures {

struct Picture {
    std::string name, shape, label;
    int width = 0, height = 0;
    uint32_t fill = 0, border = 0, textColour = 0;
    bool hasBorder = false;
    double fontSize = 12, textTop = -1;
};

// Reads the manifest; false (with a message on stderr) for a file that cannot be read or a bad line.
bool readManifest(const std::string& path, std::vector<Picture>& out);
cg::Image draw(const Picture& p);

}  // namespace pictures
