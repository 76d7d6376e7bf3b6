// JSON value nodes, their pool, access with creation on demand, copies, conversions and the
// text writer.
#include "formats/JsonVariant.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "formats/FormatsRuntime.h"

namespace {

constexpr uint8_t kTypeMask = 0x3F;
constexpr uint8_t kPending = 0x40;
constexpr uint8_t kReserved = 0x80;
constexpr uint64_t kPoolMarker = 0x5596F9B2;
constexpr size_t kBlockNodes = 1024;

using Children = std::vector<JsonVariant*>;

}  // namespace

struct JsonVariant {
    std::atomic<int32_t> refs;
    uint8_t type;
    JsonVariant* parent;  // only while pending
    int32_t index;        // only while pending: element to fill, -1 for an object parent
    std::string name;
    std::string text;
    Children* container;  // objects: members in order; arrays: elements
};

namespace {

// A pool of fixed-size slots carved in blocks and reused through a free list. Blocks stay until
// the pool is torn down.
template <typename T>
class SlotPool {
public:
    ~SlotPool() {
        for (void* b : blocks_) ::operator delete(b);
    }
    T* Take() {
        if (!free_) {
            auto* block = static_cast<Slot*>(::operator new(sizeof(Slot) * kBlockNodes, std::nothrow));
            if (!block) return nullptr;
            blocks_.push_back(block);
            for (size_t i = kBlockNodes; i-- > 0;) {
                block[i].next = free_;
                free_ = &block[i];
            }
        }
        Slot* s = free_;
        free_ = s->next;
        ++live_;
        return reinterpret_cast<T*>(s->storage);
    }
    void Give(T* obj) {
        auto* s = reinterpret_cast<Slot*>(obj);
        s->next = free_;
        free_ = s;
        --live_;
    }
    size_t Live() const { return live_; }

private:
    union Slot {
        Slot* next;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    std::vector<void*> blocks_;
    Slot* free_ = nullptr;
    size_t live_ = 0;
};

// Pool operations are a handful of pointer moves, so a spin lock serves them better than a mutex.
class PoolLock {
public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire))
            while (flag_.test(std::memory_order_relaxed)) {}
    }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct JsonVariantPool {
    uint64_t marker = kPoolMarker;
    PoolLock lock;
    SlotPool<JsonVariant> values;
    SlotPool<Children> containers;
    ~JsonVariantPool() { marker = 0; }
};

JsonVariantPool& Pool() {
    static JsonVariantPool pool;
    return pool;
}


JsonVariant* NewValue() {
    JsonVariantPool& pool = Pool();
    if (pool.marker != kPoolMarker) return nullptr;
    std::lock_guard<PoolLock> guard(pool.lock);
    JsonVariant* v = pool.values.Take();
    if (!v) return nullptr;
    new (v) JsonVariant{{1}, JT_NULL, nullptr, -1, {}, {}, nullptr};
    return v;
}

void FreeValue(JsonVariant* v) {
    v->~JsonVariant();
    JsonVariantPool& pool = Pool();
    if (pool.marker != kPoolMarker) return;
    std::lock_guard<PoolLock> guard(pool.lock);
    pool.values.Give(v);
}

Children* NewContainer() {
    JsonVariantPool& pool = Pool();
    if (pool.marker != kPoolMarker) return nullptr;
    std::lock_guard<PoolLock> guard(pool.lock);
    Children* c = pool.containers.Take();
    if (c) new (c) Children();
    return c;
}

void FreeContainer(Children* c) {
    c->~Children();
    JsonVariantPool& pool = Pool();
    if (pool.marker != kPoolMarker) return;
    std::lock_guard<PoolLock> guard(pool.lock);
    pool.containers.Give(c);
}

int TypeOf(const JsonVariant* v) { return v ? (v->type & kTypeMask) : JT_NULL; }
bool IsContainer(int t) { return t == JT_OBJECT || t == JT_ARRAY; }

JsonVariant* Ref(JsonVariant* v) {
    if (v) v->refs.fetch_add(1, std::memory_order_relaxed);
    return v;
}

// Turns a null value into an empty object or array, keeping its name and flag bits.
void BecomeContainer(JsonVariant* v, int type) {
    JsonVariantClear(v);
    v->type = uint8_t((v->type & ~kTypeMask) | type);
    v->container = NewContainer();
}

JsonVariant* NewPending(JsonVariant* parent, const char* name, int32_t index) {
    JsonVariant* v = NewValue();
    if (!v) return nullptr;
    v->type = JT_NULL | kPending;
    if (name) v->name = name;
    v->parent = Ref(parent);
    v->index = index;
    return v;
}

}  // namespace

void JsonVariantInit(JsonVariant* v, const char* name, int type, int flags) {
    if (!v) return;
    v->type = uint8_t((type & kTypeMask) | (flags & ~kTypeMask));
    if (name) v->name = name;
    if (IsContainer(type) && !v->container) v->container = NewContainer();
}

void JsonVariantClear(JsonVariant* v) {
    if (!v) return;
    v->text.clear();
    if (Children* c = v->container) {
        v->container = nullptr;
        for (JsonVariant* child : *c) JsonVariantRelease(child);
        FreeContainer(c);
    }
}

void JsonVariantSetText(JsonVariant* v, const char* text, size_t len) {
    if (v) v->text.assign(text ? text : "", text ? len : 0);
}

void JsonVariantAddRef(JsonVariant* v) { Ref(v); }

void JsonVariantRelease(JsonVariant* v) {
    if (!v) return;
    // The sole holder needs no read-modify-write: nobody else can take a reference to a value
    // whose only reference is ours.
    if (v->refs.load(std::memory_order_acquire) == 1) v->refs.store(0, std::memory_order_relaxed);
    else if (v->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    JsonVariant* parent = v->parent;
    v->parent = nullptr;
    v->index = -1;
    JsonVariantClear(v);
    FreeValue(v);
    JsonVariantRelease(parent);
}

void JsonVariantReleasePtr(JsonVariant** handle) {
    if (!handle) return;
    JsonVariant* v = *handle;
    *handle = nullptr;
    JsonVariantRelease(v);
}

JsonVariant* JsonVariantCreate(JsonVariant* parent, const char* name, int type) {
    JsonVariant* v = NewValue();
    if (!v) return nullptr;
    JsonVariantInit(v, name, type, 0);
    if (parent && !JsonVariantAddChild(parent, v)) {
        JsonVariantRelease(v);
        return nullptr;
    }
    return v;
}

JsonVariant* JsonVariantCreateString(const char* text) {
    JsonVariant* v = JsonVariantCreate(nullptr, nullptr, JT_STRING);
    if (v && text) v->text = text;
    return v;
}

JsonVariant* JsonVariantCreateBool(int flag) {
    JsonVariant* v = JsonVariantCreate(nullptr, nullptr, JT_BOOL);
    if (v) v->text = flag ? "true" : "false";
    return v;
}

JsonVariant* JsonVariantCreateInteger(int32_t value) {
    JsonVariant* v = JsonVariantCreate(nullptr, nullptr, JT_NUMBER);
    if (v) {
        char buf[16];
        v->text.assign(buf, size_t(std::snprintf(buf, sizeof buf, "%d", value)));
    }
    return v;
}

JsonVariant* JsonVariantCreateUInt64(uint64_t value) {
    JsonVariant* v = JsonVariantCreate(nullptr, nullptr, JT_NUMBER);
    if (v) {
        char buf[32];
        v->text.assign(buf, size_t(std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value))));
    }
    return v;
}

JsonVariant* JsonVariantCreateFloat(int decimals, double value) {
    JsonVariant* v = JsonVariantCreate(nullptr, nullptr, JT_NUMBER);
    if (v) {
        char format[32];
        std::snprintf(format, sizeof format, "%%.%df", decimals);
        int n = std::snprintf(nullptr, 0, format, value);
        if (n > 0) {
            v->text.resize(size_t(n));
            std::snprintf(v->text.data(), size_t(n) + 1, format, value);
        }
    }
    return v;
}

JsonVariant* JsonVariantClone(JsonVariant* src) {
    if (!src) return nullptr;
    JsonVariant* v = JsonVariantCreate(nullptr, nullptr, TypeOf(src));
    if (v) JsonVariantCopyFrom(v, src, true);
    return v;
}

void JsonVariantCopyFrom(JsonVariant* t, JsonVariant* s, bool deep) {
    if (!t || !s || t == s || TypeOf(t) != TypeOf(s)) return;
    t->text = s->text;
    if (!t->container || !s->container) return;
    Children old;
    old.swap(*t->container);
    Children source = *s->container;  // the source may share children with the target
    for (JsonVariant* child : source) {
        if (deep) {
            JsonVariant* clone = JsonVariantCreate(nullptr, child->name.c_str(), TypeOf(child));
            FMT_VERIFY(clone != nullptr);
            if (!clone) continue;
            JsonVariantCopyFrom(clone, child, true);
            JsonVariantAddChild(t, clone);
            JsonVariantRelease(clone);
        } else {
            t->container->push_back(Ref(child));
        }
    }
    for (JsonVariant* child : old) JsonVariantRelease(child);
}

JsonVariant* JsonVariantCast(JsonVariant* v, int type) {
    if (!v) return nullptr;
    int own = TypeOf(v);
    if (type == 0 || type == own) return Ref(v);
    if ((own == JT_OBJECT && type == JT_ARRAY) || (own == JT_ARRAY && type == JT_OBJECT)) {
        JsonVariant* out = JsonVariantCreate(nullptr, nullptr, type);
        FMT_VERIFY(out != nullptr);
        if (!out) return nullptr;
        if (v->container)
            for (JsonVariant* child : *v->container) out->container->push_back(Ref(child));
        return out;
    }
    if (own == JT_NULL) return JsonVariantCreate(nullptr, nullptr, JT_NULL);
    return nullptr;
}

int JsonVariantGetType(JsonVariant* v) { return TypeOf(v); }
const char* JsonVariantGetName(JsonVariant* v) { return v ? v->name.c_str() : ""; }
int JsonVariantGetCount(JsonVariant* v) {
    return (v && IsContainer(TypeOf(v)) && v->container) ? int(v->container->size()) : 0;
}

JSONPOS JsonVariantGetFirstPosition(JsonVariant* v) {
    return (JsonVariantGetCount(v) > 0) ? 1 : 0;
}

JsonVariant* JsonVariantGetNext(JsonVariant* v, JSONPOS& pos) {
    int count = JsonVariantGetCount(v);
    if (pos < 1 || pos > count) {
        pos = 0;
        return nullptr;
    }
    JsonVariant* child = (*v->container)[size_t(pos - 1)];
    pos = pos < count ? pos + 1 : 0;
    return Ref(child);
}

JsonVariant* JsonVariantGetMember(JsonVariant* v, const char* name, int create) {
    if (!v) return nullptr;
    if (!name) name = "";
    if (TypeOf(v) == JT_NULL) BecomeContainer(v, JT_OBJECT);
    int type = TypeOf(v);
    if (!IsContainer(type)) return nullptr;
    if (v->container)
        for (JsonVariant* child : *v->container)
            if (child->name == name) return Ref(child);
    if (!create) return nullptr;
    return NewPending(v, name, type == JT_ARRAY ? int32_t(JsonVariantGetCount(v)) : -1);
}

JsonVariant* JsonVariantGetElement(JsonVariant* v, int index, int create) {
    if (!v) return nullptr;
    if (TypeOf(v) == JT_NULL) BecomeContainer(v, JT_ARRAY);
    int type = TypeOf(v);
    int count = JsonVariantGetCount(v);
    if (type == JT_ARRAY) {
        if (index >= 0 && index < count) {
            JsonVariant* child = (*v->container)[size_t(index)];
            FMT_VERIFY(child != nullptr);
            return Ref(child);
        }
        return create ? NewPending(v, nullptr, index) : nullptr;
    }
    if (type == JT_OBJECT) return (index >= 0 && index < count) ? Ref((*v->container)[size_t(index)]) : nullptr;
    return nullptr;
}

bool JsonVariantAddChild(JsonVariant* c, JsonVariant* child) {
    if (!c || !child || !c->container) return false;
    int type = TypeOf(c);
    if (type == JT_ARRAY) {
        c->container->push_back(Ref(child));
        return true;
    }
    if (type != JT_OBJECT) return false;
    for (JsonVariant*& slot : *c->container) {
        if (slot->name == child->name) {
            JsonVariant* old = slot;
            slot = Ref(child);  // the new value takes the old one's position
            JsonVariantRelease(old);
            return true;
        }
    }
    c->container->push_back(Ref(child));
    return true;
}

JsonVariant* JsonVariantAdoptNew(JsonVariant* c, int type, std::string* name, std::string* text) {
    if (!c || !c->container) return nullptr;
    int ct = TypeOf(c);
    if (ct != JT_OBJECT && ct != JT_ARRAY) return nullptr;
    JsonVariant* v = NewValue();
    if (!v) return nullptr;
    v->type = uint8_t(type);
    if (IsContainer(type)) v->container = NewContainer();
    if (name) v->name.swap(*name);
    if (text) v->text.swap(*text);
    if (ct == JT_OBJECT) {
        for (JsonVariant*& slot : *c->container) {
            if (slot->name == v->name) {
                JsonVariant* old = slot;
                slot = v;
                JsonVariantRelease(old);
                return v;
            }
        }
    }
    c->container->push_back(v);
    return v;
}

bool JsonVariantAssign(JsonVariant* a, JsonVariant* b) {
    if (a == b) return true;
    if (!a) return false;
    if (a->type & kPending) {
        if (!a->parent || !IsContainer(TypeOf(a->parent))) return false;
    }
    if (TypeOf(a) != TypeOf(b)) {
        uint8_t flags = a->type & (kPending | kReserved);
        JsonVariantClear(a);
        a->type = uint8_t(TypeOf(b) | flags);
        if (IsContainer(TypeOf(b))) a->container = NewContainer();
    }
    if (b) JsonVariantCopyFrom(a, b, true);
    if (!(a->type & kPending)) return true;

    std::vector<JsonVariant*> setAside;
    bool ok = true;
    JsonVariant* cur = a;
    while (cur && (cur->type & kPending)) {
        JsonVariant* p = cur->parent;
        int32_t n = cur->index;
        cur->type &= uint8_t(~kPending);
        cur->parent = nullptr;
        cur->index = -1;
        setAside.push_back(p);
        int pt = TypeOf(p);
        if (!p || !IsContainer(pt) || !p->container) { ok = false; break; }
        if (pt == JT_OBJECT) {
            if (!JsonVariantAddChild(p, cur)) { ok = false; break; }
        } else {
            if (n < 0) { ok = false; break; }
            while (int32_t(p->container->size()) < n) {
                JsonVariant* filler = JsonVariantCreate(nullptr, nullptr, JT_NULL);
                if (!filler) { ok = false; break; }
                p->container->push_back(filler);
            }
            if (!ok) break;
            if (n < int32_t(p->container->size())) {
                JsonVariant* old = (*p->container)[size_t(n)];
                (*p->container)[size_t(n)] = Ref(cur);
                JsonVariantRelease(old);
            } else {
                p->container->push_back(Ref(cur));
            }
        }
        cur = p;
    }
    for (JsonVariant* p : setAside) JsonVariantRelease(p);
    return ok;
}

bool JsonVariantSetMember(JsonVariant* parent, const char* name, JsonVariant* value) {
    JsonVariant* member = JsonVariantGetMember(parent, name, 1);
    if (!member) return false;
    bool ok = JsonVariantAssign(member, value);
    JsonVariantRelease(member);
    return ok;
}

// ---- writer ---------------------------------------------------------------------------------

namespace {

// How each byte is written inside quotes: 0 as is, a letter for a two-byte escape, 'u' for \u00XX.
struct EscapeTable {
    char code[256];
    constexpr EscapeTable() : code() {
        for (int c = 0; c < 0x20; ++c) code[c] = 'u';
        code[int('\b')] = 'b';
        code[int('\t')] = 't';
        code[int('\n')] = 'n';
        code[int('\f')] = 'f';
        code[int('\r')] = 'r';
        code[int('"')] = '"';
        code[int('/')] = '/';
        code[int('\\')] = '\\';
    }
};
constexpr EscapeTable kEscapes;

size_t EscapedLength(const std::string& s) {
    size_t n = s.size();
    for (unsigned char c : s)
        if (kEscapes.code[c]) n += kEscapes.code[c] == 'u' ? 5 : 1;
    return n;
}

// Writes into a bounded buffer; measuring (null buffer) only counts.
struct BufferSink {
    char* buf;
    size_t end;
    size_t& pos;
    bool Put(char c) {
        if (pos >= end) return false;
        if (buf) buf[pos] = c;
        ++pos;
        return true;
    }
    bool Put(const char* s, size_t n) {
        if (pos + n > end) return false;
        if (buf) std::memcpy(buf + pos, s, n);
        pos += n;
        return true;
    }
    bool Blanks(size_t n) {
        if (pos + n > end) return false;
        if (buf) std::memset(buf + pos, ' ', n);
        pos += n;
        return true;
    }
    bool Escaped(const std::string& s) {
        if (!buf) {
            pos += EscapedLength(s);
            return true;
        }
        return EscapeInto(*this, s);
    }
    template <typename Sink>
    static bool EscapeInto(Sink& sink, std::string_view s) {
        const char* p = s.data();
        const char* e = p + s.size();
        const char* run = p;
        for (; p < e; ++p) {
            char code = kEscapes.code[static_cast<unsigned char>(*p)];
            if (!code) continue;
            if (!sink.Put(run, size_t(p - run))) return false;
            if (code == 'u') {
                char u[7];
                std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned char>(*p));
                if (!sink.Put(u, 6)) return false;
            } else {
                char pair[2] = {'\\', code};
                if (!sink.Put(pair, 2)) return false;
            }
            run = p + 1;
        }
        return sink.Put(run, size_t(e - run));
    }
};

struct StringSink {
    std::string& out;
    bool Put(char c) {
        out.push_back(c);
        return true;
    }
    bool Put(const char* s, size_t n) {
        out.append(s, n);
        return true;
    }
    bool Blanks(size_t n) {
        out.append(n, ' ');
        return true;
    }
    bool Escaped(const std::string& s) { return BufferSink::EscapeInto(*this, s); }
};

template <typename Sink>
bool WriteValue(Sink& sink, JsonVariant* v, int depth, bool compact) {
    int type = TypeOf(v);
    if (!v || type < JT_OBJECT || type > JT_NUMBER) return sink.Put("null", 4);
    switch (type) {
        case JT_STRING:
            return sink.Put('"') && sink.Escaped(v->text) && sink.Put('"');
        case JT_BOOL:
        case JT_NUMBER:
            return sink.Put(v->text.data(), v->text.size());
        default:
            break;
    }
    const bool object = type == JT_OBJECT;
    if (!sink.Put(object ? '{' : '[')) return false;
    if (!compact && !sink.Put("\r\n", 2)) return false;
    const Children* children = v->container;
    size_t count = children ? children->size() : 0;
    for (size_t i = 0; i < count; ++i) {
        JsonVariant* child = (*children)[i];
        if (!compact && !sink.Blanks(size_t(2 * depth + 2))) return false;
        if (object && !(sink.Put('"') && sink.Escaped(child->name) && sink.Put("\": ", 3))) return false;
        if (!WriteValue(sink, child, depth + 1, compact)) return false;
        if (i + 1 < count && !sink.Put(',')) return false;
        if (!compact && !sink.Put("\r\n", 2)) return false;
    }
    if (!compact && !sink.Blanks(size_t(2 * depth))) return false;
    return sink.Put(object ? '}' : ']');
}

}  // namespace

bool JsonVariantWrite(JsonVariant* v, int depth, int compact, char* buffer, size_t end, size_t& pos) {
    BufferSink sink{buffer, buffer ? end : SIZE_MAX, pos};
    return WriteValue(sink, v, depth, compact != 0);
}

void JsonVariantAppendQuoted(std::string& out, const char* text, size_t length) {
    StringSink sink{out};
    out.push_back('"');
    BufferSink::EscapeInto(sink, std::string_view(text ? text : "", text ? length : 0));
    out.push_back('"');
}

bool JsonVariantToString(JsonVariant* v, int compact, std::string& out) {
    out.clear();
    StringSink sink{out};
    return WriteValue(sink, v, 0, compact != 0);
}

// ---- conversions ------------------------------------------------------------------------------

const char* JsonVariantAsStr(JsonVariant* v, int nullAsEmpty) {
    if (!v) return "";
    int type = TypeOf(v);
    if (type == JT_NULL) return nullAsEmpty ? "" : "<null>";
    if (IsContainer(type)) {
        std::string text;
        JsonVariantToString(v, 1, text);
        v->text.swap(text);
    }
    return v->text.c_str();
}

int JsonVariantAsInteger(JsonVariant* v) { return std::atoi(JsonVariantAsStr(v, 0)); }
double JsonVariantAsFloat(JsonVariant* v) { return std::atof(JsonVariantAsStr(v, 0)); }

bool JsonVariantAsBool(JsonVariant* v) {
    if (!v) return false;
    const char* text = JsonVariantAsStr(v, 0);
    if (std::isdigit(static_cast<unsigned char>(text[0]))) return std::atol(text) != 0;
    return strcasecmp(text, "true") == 0;
}

std::string JsonVariantToText(JsonVariant* v) {
    if (!v) return {};
    std::string out;
    switch (TypeOf(v)) {
        case JT_NULL: return "null";
        case JT_STRING:
            out.push_back('"');
            {
                StringSink sink{out};
                sink.Escaped(v->text);
            }
            out.push_back('"');
            return out;
        case JT_BOOL: return JsonVariantAsBool(v) ? "true" : "false";
        case JT_NUMBER: {
            char buf[16];
            return std::string(buf, size_t(std::snprintf(buf, sizeof buf, "%d", std::atoi(v->text.c_str()))));
        }
        default:
            JsonVariantToString(v, 1, out);
            return out;
    }
}

size_t JsonVariantPoolLiveCount() {
    JsonVariantPool& pool = Pool();
    std::lock_guard<PoolLock> guard(pool.lock);
    return pool.values.Live();
}
