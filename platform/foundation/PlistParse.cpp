#include "platform/foundation/PlistParse.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ns::plist {

std::optional<std::string> stringOf(Node n) {
  if (!n || plist_get_node_type(n) != PLIST_STRING) return std::nullopt;
  uint64_t len = 0;
  const char* p = plist_get_string_ptr(n, &len);
  return p ? std::string(p, static_cast<size_t>(len)) : std::string();
}

std::optional<std::string> stringForKey(Node dict, const char* key) {
  if (!dict || !key || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
  return stringOf(plist_dict_get_item(dict, key));
}

namespace {

uint64_t readBigEndian(std::string_view b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// libplist aborts (an assertion in its getters) on a string or key holding a NUL character,
// which only a damaged file contains. Binary property lists are checked for that before
// libplist sees them: every string object of the offset table is read, with every length and
// offset checked against the bytes present. Anything this check cannot follow is refused.
bool binaryStringsAreClean(std::string_view b) {
  constexpr size_t kTrailer = 32;
  if (b.size() < 8 + kTrailer) return false;
  const size_t t = b.size() - kTrailer;
  const size_t offsetSize = static_cast<uint8_t>(b[t + 6]);
  const uint64_t objects = readBigEndian(b, t + 8, 8);
  const uint64_t tableAt = readBigEndian(b, t + 24, 8);
  if (offsetSize < 1 || offsetSize > 8 || tableAt < 8 || tableAt > t) return false;
  if (objects > (t - tableAt) / offsetSize) return false;
  for (uint64_t i = 0; i < objects; ++i) {
    uint64_t at = readBigEndian(b, static_cast<size_t>(tableAt + i * offsetSize), offsetSize);
    if (at < 8 || at >= tableAt) return false;
    const uint8_t marker = static_cast<uint8_t>(b[at]);
    const uint8_t type = marker >> 4;
    if (type != 0x5 && type != 0x6 && type != 0x7) continue;
    uint64_t count = marker & 0x0F;
    size_t body = static_cast<size_t>(at) + 1;
    if (count == 0x0F) {  // the length follows as an integer object
      if (body >= tableAt || (static_cast<uint8_t>(b[body]) >> 4) != 0x1) return false;
      size_t width = size_t{1} << (static_cast<uint8_t>(b[body]) & 0x0F);
      if (width > 8 || body + 1 + width > tableAt) return false;
      count = readBigEndian(b, body + 1, width);
      body += 1 + width;
    }
    const uint64_t unit = type == 0x6 ? 2 : 1;
    if (count > (tableAt - body) / unit) return false;
    for (uint64_t k = 0; k < count; ++k) {
      size_t p = body + static_cast<size_t>(k * unit);
      if (b[p] == '\0' && (unit == 1 || b[p + 1] == '\0')) return false;
    }
  }
  return true;
}

// libplist reads nested containers by recursion, so a deep enough document exhausts the stack
// before any of its own checks run. The depth is measured here first, without recursion, and
// deeper input is refused as damage.

// Elements of an XML property list: containers plus the "plist" element and a leaf.
bool xmlNestingWithin(std::string_view b, int limit) {
  int depth = 0;
  size_t at = 0;
  auto skipPast = [&](std::string_view end) {
    const size_t found = b.find(end, at);
    at = found == std::string_view::npos ? b.size() : found + end.size();
  };
  while ((at = b.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = b.substr(at);
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      skipPast("?>");
    } else if (rest.starts_with("<!")) {
      skipPast(">");
    } else if (rest.starts_with("</")) {
      --depth;
      skipPast(">");
    } else {
      const size_t close = b.find('>', at);
      if (close == std::string_view::npos) break;
      if (b[close - 1] != '/' && ++depth > limit) return false;
      at = close + 1;
    }
  }
  return true;
}

// Containers of a binary property list along the deepest chain of references from the top
// object, and the nodes libplist would make of it: it makes a node for every reference, so an
// object shared by many containers counts once per reference (a small file of shared arrays
// could otherwise expand to billions of nodes). Each object is measured once, and a reference
// back into the chain being walked (a cycle) is refused. The offset table has been checked by
// binaryStringsAreClean.
bool binaryNestingWithin(std::string_view b, int limit, uint64_t maxNodes) {
  constexpr size_t kTrailer = 32;
  const size_t t = b.size() - kTrailer;
  const size_t offsetSize = static_cast<uint8_t>(b[t + 6]);
  const size_t refSize = static_cast<uint8_t>(b[t + 7]);
  const uint64_t objects = readBigEndian(b, t + 8, 8);
  const uint64_t top = readBigEndian(b, t + 16, 8);
  const uint64_t tableAt = readBigEndian(b, t + 24, 8);
  if (refSize < 1 || refSize > 8 || top >= objects) return false;
  struct Step {
    uint64_t object = 0;
    size_t first = 0;              // the object's references: [first, first + count * refSize)
    uint64_t count = 0, next = 0;
    bool container = false;
    int deepest = 0;               // the tallest child so far
    uint64_t nodes = 1;            // this node and its children's nodes so far
  };
  auto stepFor = [&](uint64_t i, Step& s) {
    s.object = i;
    const size_t at = static_cast<size_t>(readBigEndian(b, static_cast<size_t>(tableAt + i * offsetSize), offsetSize));
    const uint8_t type = static_cast<uint8_t>(b[at]) >> 4;
    s.container = type == 0xA || type == 0xC || type == 0xD;
    if (!s.container) return true;
    s.count = static_cast<uint8_t>(b[at]) & 0x0F;
    s.first = at + 1;
    if (s.count == 0x0F) {
      if (s.first >= tableAt || (static_cast<uint8_t>(b[s.first]) >> 4) != 0x1) return false;
      const size_t width = size_t{1} << (static_cast<uint8_t>(b[s.first]) & 0x0F);
      if (width > 8 || s.first + 1 + width > tableAt) return false;
      s.count = readBigEndian(b, s.first + 1, width);
      s.first += 1 + width;
    }
    if (type == 0xD) {  // keys, then values
      if (s.count > UINT64_MAX / 2) return false;
      s.count *= 2;
    }
    return s.count <= (tableAt - s.first) / refSize;
  };
  struct Measure {
    int height = -1;  // -1: not yet, -2: on the chain being walked
    uint64_t nodes = 0;
  };
  std::vector<Measure> measured(static_cast<size_t>(objects));
  std::vector<Step> chain;
  auto enter = [&](uint64_t i) {
    Step s;
    if (!stepFor(i, s) || static_cast<int>(chain.size()) > limit) return false;
    measured[static_cast<size_t>(i)].height = -2;
    chain.push_back(s);
    return true;
  };
  if (!enter(top)) return false;
  while (!chain.empty()) {
    Step& s = chain.back();
    if (s.next == s.count) {
      Measure m{s.container ? s.deepest + 1 : 0, s.nodes};
      measured[static_cast<size_t>(s.object)] = m;
      chain.pop_back();
      if (m.height > limit || m.nodes > maxNodes) return false;
      if (!chain.empty()) {
        chain.back().deepest = std::max(chain.back().deepest, m.height);
        chain.back().nodes += m.nodes;
      }
      continue;
    }
    const uint64_t child = readBigEndian(b, s.first + static_cast<size_t>(s.next++) * refSize, refSize);
    if (child >= objects) return false;
    const Measure known = measured[static_cast<size_t>(child)];
    if (known.height == -2) return false;
    if (known.height >= 0) {
      s.deepest = std::max(s.deepest, known.height);
      s.nodes += known.nodes;
      if (s.nodes > maxNodes) return false;
    } else if (!enter(child)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Node parse(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.size() > UINT32_MAX) return nullptr;
  plist_t root = nullptr;
  if (bytes.substr(0, 8) == "bplist00") {
    if (!binaryStringsAreClean(bytes) || !binaryNestingWithin(bytes, kMaxDepth, kMaxNodes)) return nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  } else {
    // A text property list never holds a NUL byte; one in a key would trip the same assertion.
    if (bytes.find('\0') != std::string_view::npos || !xmlNestingWithin(bytes, kMaxDepth + 2)) return nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  }
  return root;
}

void release(Node n) {
  if (n) plist_free(n);
}

}  // namespace ns::plist
