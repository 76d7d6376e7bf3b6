// The core's JSON values: reference-counted nodes from one process-wide pool, handled through a
// flat set of functions.
//
// Reference rules: every function that creates a value, or returns an existing one, hands the
// caller one reference to release with JsonVariantRelease (or a JsonVariantPtr holder). A
// container holds one reference on each child. A member or element asked for with the create flag
// and not present yet is "pending": it holds a reference on its parent and joins it only when
// JsonVariantAssign gives it a value; released unassigned it leaves the tree as it was.
//
// Texts are held in the document code page (GBK inside the core); numbers are kept as the text
// they were created or parsed with and are never converted unless asked for. Handles may be taken
// and released on any thread; a tree itself must be used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum : int {
    JT_NULL = 1,
    JT_OBJECT = 2,
    JT_ARRAY = 3,
    JT_STRING = 4,
    JT_BOOL = 5,
    JT_NUMBER = 6,
};

struct JsonVariant;
// An iteration position: 0 means none (see JsonVariantGetFirstPosition).
using JSONPOS = intptr_t;

JsonVariant* JsonVariantCreate(JsonVariant* parent, const char* name, int type);
JsonVariant* JsonVariantCreateString(const char* text);
JsonVariant* JsonVariantCreateBool(int flag);
JsonVariant* JsonVariantCreateInteger(int32_t value);
JsonVariant* JsonVariantCreateUInt64(uint64_t value);
JsonVariant* JsonVariantCreateFloat(int decimals, double value);
JsonVariant* JsonVariantClone(JsonVariant* value);
JsonVariant* JsonVariantCast(JsonVariant* value, int type);
void JsonVariantRelease(JsonVariant* value);
void JsonVariantReleasePtr(JsonVariant** handle);
void JsonVariantAddRef(JsonVariant* value);

int JsonVariantGetType(JsonVariant* value);
const char* JsonVariantGetName(JsonVariant* value);
int JsonVariantGetCount(JsonVariant* value);
JSONPOS JsonVariantGetFirstPosition(JsonVariant* value);
JsonVariant* JsonVariantGetNext(JsonVariant* value, JSONPOS& pos);

JsonVariant* JsonVariantGetMember(JsonVariant* value, const char* name, int create);
JsonVariant* JsonVariantGetElement(JsonVariant* value, int index, int create);
bool JsonVariantAddChild(JsonVariant* container, JsonVariant* child);
bool JsonVariantAssign(JsonVariant* target, JsonVariant* source);
bool JsonVariantSetMember(JsonVariant* parent, const char* name, JsonVariant* value);

// Object and array values give their compact text, kept in the value until the next call.
const char* JsonVariantAsStr(JsonVariant* value, int nullAsEmpty);
int JsonVariantAsInteger(JsonVariant* value);
double JsonVariantAsFloat(JsonVariant* value);
bool JsonVariantAsBool(JsonVariant* value);
// The value as JSON text; a number gives its integer part.
std::string JsonVariantToText(JsonVariant* value);
bool JsonVariantToString(JsonVariant* value, int compact, std::string& out);
// Writes the value at pos within buffer[0, end). A null buffer only advances pos by an upper
// bound of the length. false when a piece does not fit.
bool JsonVariantWrite(JsonVariant* value, int depth, int compact, char* buffer, size_t end, size_t& pos);
// Appends the bytes as a JSON string, quotes included, escaped as the writer escapes strings; for
// writers that produce JSON text directly from records.
void JsonVariantAppendQuoted(std::string& out, const char* text, size_t length);

// Steps the parser shares with the node code.
void JsonVariantInit(JsonVariant* value, const char* name, int type, int flags);
void JsonVariantClear(JsonVariant* value);
void JsonVariantCopyFrom(JsonVariant* target, JsonVariant* source, bool deep);
// Sets the stored text of a string, boolean or number value.
void JsonVariantSetText(JsonVariant* value, const char* text, size_t len);

class JsonArena;

// The parser's steps. A container's values are built one after another in the parser's own
// storage and moved to their place when the container closes: in a larger document (one with an
// arena) they then lie next to each other in the arena and need no list of their own.
constexpr size_t kJsonVariantBytes = 24;
struct alignas(8) JsonVariantStorage {
    unsigned char bytes[kJsonVariantBytes];
};
// A value of the type with the name and text, held by nobody yet (one reference, for the container
// that adopts it): the document's root, carved from its arena while it is open, or from the pool
// without one. Null when no memory is left. A root of an arena takes its reference as an outside
// one: the caller holds the arena for it (JsonArena::Hold).
JsonVariant* JsonVariantNewLoose(JsonArena* arena, int type, std::string_view name, std::string_view text);
// A value built in the caller's storage, its texts carved from the arena (or from the pool
// without one), to be handed to a container by JsonVariantAdoptBuilt.
JsonVariant* JsonVariantBuild(JsonVariantStorage* at, JsonArena* arena, int type, std::string_view name,
                              std::string_view text);
// Moves the n values built one after another in `built` into the container, which has no entries
// yet and belongs to the same arena (or to the pool, arena null); the container then holds their
// references and the storage is free. In an object a later member replaces an earlier one of the
// same name at the earlier one's position.
void JsonVariantAdoptBuilt(JsonArena* arena, JsonVariant* container, JsonVariantStorage* built, size_t n);
// Ends n built values that no container took.
void JsonVariantDropBuilt(JsonArena* arena, JsonVariantStorage* built, size_t n);

// Values of the pool and of documents' arenas that are alive right now (leak checks in tests).
size_t JsonVariantPoolLiveCount();
