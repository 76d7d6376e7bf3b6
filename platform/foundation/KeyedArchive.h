#pragma once
// NSKeyedArchiver / NSKeyedUnarchiver over binary property lists:
//   {"$archiver": "qor.keyed", "$version": 1, "$top": {"root": ref}, "$objects": [...]}
// Every Coding object, array and dictionary is one entry of "$objects" ({"$class": name, key:
// value, ...}) reached by reference, so an object held by a list and by a dictionary decodes as
// one shared object. Strings, numbers, dates and data are written inline.
//
// Reading never fails loudly: a missing, damaged or truncated file, or one naming a class that is
// not registered, decodes as nil, which callers treat as a missing file. Writes are atomic.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Coder.h"
#include "platform/foundation/Value.h"

namespace ns {

void registerCodableFactory(std::string_view className, std::function<std::shared_ptr<Coding>()> make);

template <class T>
void registerCodable(std::string_view className) {
  registerCodableFactory(className, [] { return std::make_shared<T>(); });
}

std::optional<std::string> archivedData(const Value& root);
Value unarchiveObjectWithData(std::string_view bytes);
bool archiveRootObject(const Value& root, const std::string& path);
Value unarchiveObjectWithFile(const std::string& path);

}  // namespace ns
