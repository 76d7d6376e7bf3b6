/*
 * Writes graphs of Values as property lists and rebuilds them, storing a shared container or
 * object once and referring to it by number. Encoding goes from archivedData through encodeValue
 * and reference, which gives each object a Coder over its own dictionary; decoding mirrors this
 * through decodeNode, decodeObject and initWithCoder. One State serves one archive and holds the
 * id tables and a failed flag that, once set, voids the whole result. A class's factory must be
 * registered before an archive naming it is read.
 */
#include "platform/foundation/KeyedArchive.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Array.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlistBridge.h"

namespace ns {

namespace {

constexpr const char* kArchiver = "qor.keyed";
constexpr uint64_t kVersion = 1;
// More objects than this in one archive is treated as damage.
constexpr uint32_t kMaxObjects = 1u << 22;

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::function<std::shared_ptr<Coding>()>, std::less<>> factories;
};

// Created on first use and never destroyed, so registering from static initialisers works in any
// order and lookups during exit still find it.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// The plist calls take null-terminated strings, which a string_view does not promise.
std::string keyText(std::string_view key) { return std::string(key); }

}  // namespace

// A second registration under the same name replaces the first.
void registerCodableFactory(std::string_view className, std::function<std::shared_ptr<Coding>()> make) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories[std::string(className)] = std::move(make);
}

namespace archive {

// The working state of one encode or one decode. An id is a position in "$objects", and id 0
// stands for nil in both directions.
struct State {
  // Encoding.
  plist_t objects = nullptr;
  // Address of a container or object to its id, so a second meeting yields the same reference.
  std::unordered_map<const void*, uint64_t> ids;
  std::vector<std::shared_ptr<void>> keepAlive;  // so addresses stay unique while encoding
  // True while the entry for that address is still being filled; this tells a cycle from plain
  // sharing.
  std::unordered_map<const void*, bool> encoding;
  // Decoding.
  plist_t root = nullptr;
  std::vector<plist_t> table;  // the "$objects" entries, indexed by object id
  // Results by id, so that later references to an id share the first result.
  std::unordered_map<uint64_t, Value> decoded;
  std::unordered_map<uint64_t, bool> inProgress;
  bool failed = false;
  int depth = 0;

  // ---- encoding ----
  plist_t encodeValue(const Value& v) {
    // Nil is reference 0, but Null gets an entry of its own, so the two stay distinct after a
    // round trip.
    switch (v.type()) {
      case Value::Type::Nil: return plist_new_uid(0);
      case Value::Type::String:
      case Value::Type::Number:
      case Value::Type::Date:
      case Value::Type::Data: return plist::fromValue(v);
      default: return plist_new_uid(reference(v));
    }
  }

  // Returns the id of the entry for `v`, adding the entry on the first visit. Identity goes by
  // address: one array held twice gets one entry, two equal but separate arrays get two. Null has
  // no address here and gets a fresh entry each time.
  uint64_t reference(const Value& v) {
    const void* key = nullptr;
    std::shared_ptr<void> hold;
    if (auto a = v.array()) key = a.get(), hold = a;
    else if (auto d = v.dictionary()) key = d.get(), hold = d;
    else if (auto o = v.object()) key = o.get(), hold = o;
    if (key) {
      auto it = ids.find(key);
      if (it != ids.end()) {
        // A cycle of owners cannot be decoded (see decodeObject); refuse it here, where the
        // caller still has the data.
        if (encoding[key]) failed = true;
        return it->second;
      }
    }
    // The size before appending is the new entry's index. With "$null" at 0, a root array gets 1
    // and the first array inside it 2. The id must be recorded before the children are encoded,
    // since they append entries too and may refer back to this one.
    uint64_t id = plist_array_get_size(objects);
    plist_t entry = plist_new_dict();
    plist_array_append_item(objects, entry);
    if (key) {
      ids[key] = id;
      keepAlive.push_back(hold);
      encoding[key] = true;
    }
    if (v.isNull()) {
      plist_dict_set_item(entry, "$class", plist_new_string("NSNull"));
    } else if (auto a = v.array()) {
      plist_dict_set_item(entry, "$class", plist_new_string("NSArray"));
      plist_t items = plist_new_array();
      for (const auto& item : *a) plist_array_append_item(items, encodeValue(item));
      plist_dict_set_item(entry, "NS.objects", items);
    } else if (auto d = v.dictionary()) {
      plist_dict_set_item(entry, "$class", plist_new_string("NSDictionary"));
      plist_t keys = plist_new_array(), values = plist_new_array();
      for (const auto& [k, item] : *d) {
        plist_array_append_item(keys, encodeValue(k));
        plist_array_append_item(values, encodeValue(item));
      }
      plist_dict_set_item(entry, "NS.keys", keys);
      plist_dict_set_item(entry, "NS.objects", values);
    } else if (auto o = v.object()) {
      // decodeEntry looks up a factory by this very string, so className() must equal the name the
      // class was registered under.
      plist_dict_set_item(entry, "$class", plist_new_string(o->className().c_str()));
      if (auto c = std::dynamic_pointer_cast<Coding>(o)) {
        Coder coder(this, entry, false);
        c->encodeWithCoder(coder);
      } else {
        failed = true;  // an object that cannot be archived
      }
    }
    // From here on, meeting this address again is sharing and no longer a cycle.
    if (key) encoding[key] = false;
    return id;
  }

  // ---- decoding ----
  Value decodeNode(plist_t n) {
    // After a failure the remaining nodes decode to nil at once, since the result will be
    // discarded anyway.
    if (!n || failed) return {};
    if (plist_get_node_type(n) == PLIST_UID) {
      uint64_t id = 0;
      plist_get_uid_val(n, &id);
      return decodeObject(id);
    }
    // Anything that is not a reference was written inline. A node that cannot be converted gives
    // nil without failing the archive.
    auto v = plist::toValue(n);
    if (!v) return {};
    return *v;
  }

  Value decodeObject(uint64_t id) {
    if (id == 0) return {};
    // A reference back to an object still being decoded would make an ownership cycle that is
    // never freed; our writer cannot produce one, so it is damage.
    if (inProgress[id]) return fail();
    // This must follow the in-progress test: decodeEntry stores a container before filling it, so
    // the other order would hand out a half-filled one for a cycle.
    if (auto it = decoded.find(id); it != decoded.end()) return it->second;
    // Ids come from the file and may point past the table. The depth test keeps a long chain of
    // references from exhausting the stack.
    if (id >= table.size() || depth > plist::kMaxDepth) {
      failed = true;
      return {};
    }
    plist_t entry = table[id];
    plist_t cls = entry && plist_get_node_type(entry) == PLIST_DICT ? plist_dict_get_item(entry, "$class") : nullptr;
    auto className = plist::stringOf(cls);
    if (!className) return fail();
    const std::string& name = *className;
    ++depth;
    inProgress[id] = true;
    Value out = decodeEntry(id, name, entry);
    inProgress[id] = false;
    --depth;
    return out;
  }

  // Builds the value for one entry by its class name. Each branch records its result in `decoded`
  // itself; the names handled first are built in and never reach the registry.
  Value decodeEntry(uint64_t id, const std::string& name, plist_t entry) {
    if (name == "NSNull") return decoded[id] = Value(null);
    if (name == "NSArray") {
      auto a = Array::make();
      decoded[id] = Value(a);
      plist_t items = plist_dict_get_item(entry, "NS.objects");
      if (!items || plist_get_node_type(items) != PLIST_ARRAY) return fail();
      for (plist_t item : plist::items(items)) a->add(decodeNode(item));
      return Value(a);
    }
    if (name == "NSDictionary") {
      auto d = Dictionary::make();
      decoded[id] = Value(d);
      plist_t keys = plist_dict_get_item(entry, "NS.keys"), values = plist_dict_get_item(entry, "NS.objects");
      // Keys and values are paired by index, so lists of different lengths cannot be matched up.
      if (!keys || !values || plist_get_node_type(keys) != PLIST_ARRAY || plist_get_node_type(values) != PLIST_ARRAY ||
          plist_array_get_size(keys) != plist_array_get_size(values))
        return fail();
      auto keyNodes = plist::items(keys), valueNodes = plist::items(values);
      for (size_t i = 0; i < keyNodes.size(); ++i) d->setObject(decodeNode(valueNodes[i]), decodeNode(keyNodes[i]));
      return Value(d);
    }
    // The factory is copied out under the lock and run after its release. initWithCoder may decode
    // nested objects, which come back here and take the same non-recursive mutex.
    std::function<std::shared_ptr<Coding>()> make;
    {
      auto& r = registry();
      std::lock_guard lock(r.mutex);
      auto it = r.factories.find(name);
      if (it != r.factories.end()) make = it->second;
    }
    if (!make) return fail();
    auto obj = make();
    decoded[id] = Value(obj);
    Coder coder(this, entry, true);
    obj->initWithCoder(coder);
    return Value(obj);
  }

  // Marks the whole archive as damaged, not just this node.
  Value fail() {
    failed = true;
    return {};
  }
};

}  // namespace archive

// ---- Coder ---------------------------------------------------------------------------------

namespace {

// The node returned still belongs to the dictionary and must not be freed; null means the key is
// absent.
plist_t member(void* node, std::string_view key) {
  return plist_dict_get_item(static_cast<plist_t>(node), keyText(key).c_str());
}

// Takes ownership of `item` either way: it is freed or handed to the dictionary, so callers must
// not use it afterwards.
void setMember(void* node, std::string_view key, plist_t item) {
  if (key.substr(0, 1) == "$") {  // reserved for the archive's own keys
    plist_free(item);
    return;
  }
  plist_dict_set_item(static_cast<plist_t>(node), keyText(key).c_str(), item);
}

// Accepts boolean, integer and real nodes; a missing key or another node type gives nullopt, which
// the decode methods turn into 0 or false.
std::optional<Number> numberMember(void* node, std::string_view key) {
  plist_t n = member(node, key);
  if (!n) return std::nullopt;
  switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL: {
      auto v = plist::toValue(n);
      if (v && v->number()) return *v->number();
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

}  // namespace

void Coder::encodeObject(const Value& v, std::string_view key) {
  if (!decoding_) setMember(node_, key, state_->encodeValue(v));
}
void Coder::encodeInt(int32_t v, std::string_view key) {
  // Widened with its sign first, so -1 is stored as 18446744073709551615, the same bits
  // encodeInt64 writes for -1.
  if (!decoding_) setMember(node_, key, plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(v))));
}
void Coder::encodeInt64(int64_t v, std::string_view key) {
  if (!decoding_) setMember(node_, key, plist_new_uint(static_cast<uint64_t>(v)));
}
void Coder::encodeFloat(float v, std::string_view key) {
  if (!decoding_) setMember(node_, key, plist_new_real(static_cast<double>(v)));
}
void Coder::encodeDouble(double v, std::string_view key) {
  if (!decoding_) setMember(node_, key, plist_new_real(v));
}
void Coder::encodeBool(bool v, std::string_view key) {
  if (!decoding_) setMember(node_, key, plist_new_bool(v));
}

Value Coder::decodeObject(std::string_view key) {
  // Keeps a class from reading the archive's own entries, such as "$class", as its data.
  if (!decoding_ || key.substr(0, 1) == "$") return {};
  return state_->decodeNode(member(node_, key));
}

int32_t Coder::decodeInt(std::string_view key) {
  auto n = decoding_ ? numberMember(node_, key) : std::nullopt;
  // Types must match: a bool or real under this key reads as 0. A wider integer keeps its low 32
  // bits, so 4294967297 reads as 1.
  return n && !n->isFloating() && !n->isBool() ? static_cast<int32_t>(n->int64()) : 0;
}
int64_t Coder::decodeInt64(std::string_view key) {
  auto n = decoding_ ? numberMember(node_, key) : std::nullopt;
  return n && !n->isFloating() && !n->isBool() ? n->int64() : 0;
}
float Coder::decodeFloat(std::string_view key) { return static_cast<float>(decodeDouble(key)); }
double Coder::decodeDouble(std::string_view key) {
  auto n = decoding_ ? numberMember(node_, key) : std::nullopt;
  // Only reals count, so a number written by encodeInt reads as 0 here.
  return n && n->isFloating() ? n->doubleValue() : 0;
}
bool Coder::decodeBool(std::string_view key) {
  auto n = decoding_ ? numberMember(node_, key) : std::nullopt;
  return n && n->isBool() && n->int64() != 0;
}
// Lets a class tell a stored 0, false or nil from a key that was never written.
bool Coder::containsValue(std::string_view key) { return member(node_, key) != nullptr; }

// ---- archive entry points --------------------------------------------------------------------

std::optional<std::string> archivedData(const Value& root) {
  archive::State s;
  s.objects = plist_new_array();
  // Takes up index 0, so real entries start at 1 and reference 0 stays free for nil.
  plist_array_append_item(s.objects, plist_new_string("$null"));
  plist_t top = plist_new_dict();
  plist_dict_set_item(top, "root", s.encodeValue(root));
  plist_t doc = plist_new_dict();
  plist_dict_set_item(doc, "$archiver", plist_new_string(kArchiver));
  plist_dict_set_item(doc, "$version", plist_new_uint(kVersion));
  plist_dict_set_item(doc, "$top", top);
  // `doc` now owns the object list and `top`, so the one plist_free below releases everything,
  // also after a failure.
  plist_dict_set_item(doc, "$objects", s.objects);
  std::optional<std::string> out;
  if (!s.failed) out = plist::serialize(doc, true);
  plist_free(doc);
  return out;
}

Value unarchiveObjectWithData(std::string_view bytes) {
  archive::State s;
  s.root = plist::parse(bytes);
  if (!s.root) return {};
  Value out;
  plist_t archiver = plist_get_node_type(s.root) == PLIST_DICT ? plist_dict_get_item(s.root, "$archiver") : nullptr;
  plist_t objects = archiver ? plist_dict_get_item(s.root, "$objects") : nullptr;
  plist_t top = archiver ? plist_dict_get_item(s.root, "$top") : nullptr;
  bool ours = plist::stringOf(archiver) == kArchiver;
  // Shapes and the object count are checked before the table is built, because every part of the
  // file may be damaged.
  if (ours && objects && plist_get_node_type(objects) == PLIST_ARRAY && plist_array_get_size(objects) <= kMaxObjects &&
      top && plist_get_node_type(top) == PLIST_DICT) {
    // The table borrows nodes from `root`, which therefore must stay alive until decoding ends.
    s.table = plist::items(objects);
    out = s.decodeNode(plist_dict_get_item(top, "root"));
    // One damaged node drops the whole graph, so callers do not receive a partial one.
    if (s.failed) out = Value();
  }
  plist_free(s.root);
  return out;
}

bool archiveRootObject(const Value& root, const std::string& path) {
  auto bytes = archivedData(root);
  // The file is written only if encoding succeeded; otherwise whatever was at `path` stays.
  return bytes && atomicWrite(path, *bytes);
}

Value unarchiveObjectWithFile(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return {};
  return unarchiveObjectWithData(*bytes);
}

}  // namespace ns
