#pragma once
// NSData / NSMutableData: a shared, growable byte buffer. Ranges that do not lie inside the data
// never raise: reads answer false or nullopt and copy nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Range.h"

namespace ns {

class Data;
using DataRef = std::shared_ptr<Data>;
using Bytes = std::vector<uint8_t>;

class Data {
 public:
  Data() = default;
  explicit Data(Bytes bytes) : bytes_(std::move(bytes)) {}

  static DataRef make() { return std::make_shared<Data>(); }
  static DataRef withLength(size_t n) { return std::make_shared<Data>(Bytes(n, 0)); }
  static DataRef withBytes(const void* p, size_t n);
  static DataRef withString(std::string_view bytes) { return withBytes(bytes.data(), bytes.size()); }
  static std::optional<DataRef> contentsOfFile(const std::string& path);

  const uint8_t* bytes() const { return bytes_.data(); }
  uint8_t* mutableBytes() { return bytes_.data(); }
  size_t length() const { return bytes_.size(); }
  const Bytes& vector() const { return bytes_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  std::string toString() const { return std::string(view()); }

  void append(const void* p, size_t n);
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
  void append(const Data& other) { append(other.bytes(), other.length()); }
  // Growth is zero-filled.
  void setLength(size_t n) { bytes_.resize(n, 0); }
  bool getBytes(void* dst, Range r) const;
  std::optional<DataRef> subdata(Range r) const;
  // Replaces the bytes of `r` (which must lie inside, or start at the end) with `bytes`.
  bool replaceBytes(Range r, const void* p, size_t n);
  bool isEqual(const Data& other) const { return bytes_ == other.bytes_; }

  // writeToFile:atomically: — atomically through a temporary file and rename.
  bool writeToFile(const std::string& path, bool atomically) const;

 private:
  Bytes bytes_;
};

}  // namespace ns
