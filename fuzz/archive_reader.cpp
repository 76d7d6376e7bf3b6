// Keyed archives come from the cache folder, where a crash, a full disk or another program can
// leave anything. Reading must answer nil for damage, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Coder.h"
#include "platform/foundation/KeyedArchive.h"

namespace {

struct Record : ns::Coding {
  ns::Value a, b;
  int32_t n = 0;
  std::string className() const override { return "Record"; }
  void encodeWithCoder(ns::Coder& c) const override {
    c.encodeObject(a, "a");
    c.encodeObject(b, "b");
    c.encodeInt(n, "n");
  }
  void initWithCoder(ns::Coder& c) override {
    a = c.decodeObject("a");
    b = c.decodeObject("b");
    n = c.decodeInt("n");
    c.decodeDouble("d");
    c.decodeBool("f");
  }
};

const bool registered = [] {
  ns::registerCodable<Record>("Record");
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ns::Value v = ns::unarchiveObjectWithData(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)v.description();
  return 0;
}
