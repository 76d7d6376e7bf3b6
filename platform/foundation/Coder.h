#pragma once
// NSCoder for keyed archives: the encode side and the decode side of one archive.
//
// Decoding starts from a default-constructed (all-zero) object and reads every key it wants: a
// missing key, or a value of another kind, decodes as 0, NO or nil. encodeInt is 32-bit; floats
// stay floats.
#include <cstdint>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

namespace archive {
struct State;
}

class Coder {
 public:
  bool isDecoding() const { return decoding_; }

  void encodeObject(const Value& v, std::string_view key);
  void encodeInt(int32_t v, std::string_view key);
  void encodeInt64(int64_t v, std::string_view key);
  void encodeFloat(float v, std::string_view key);
  void encodeDouble(double v, std::string_view key);
  void encodeBool(bool v, std::string_view key);

  Value decodeObject(std::string_view key);
  int32_t decodeInt(std::string_view key);
  int64_t decodeInt64(std::string_view key);
  float decodeFloat(std::string_view key);
  double decodeDouble(std::string_view key);
  bool decodeBool(std::string_view key);
  bool containsValue(std::string_view key);

 private:
  friend struct archive::State;
  Coder(archive::State* s, void* node, bool decoding) : state_(s), node_(node), decoding_(decoding) {}
  archive::State* state_;
  void* node_;  // the object's plist dictionary
  bool decoding_;
};

// A class that can be archived. className() is the name written into the archive; register the
// class with registerCodable<T>(name) before reading archives that hold it.
class Coding : public Object {
 public:
  virtual void encodeWithCoder(Coder& coder) const = 0;
  virtual void initWithCoder(Coder& coder) = 0;
};

}  // namespace ns
