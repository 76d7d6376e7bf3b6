// JSON value nodes, their pool, access with creation on demand, copies, conversions and the
// text writer.
#include "formats/JsonVariant.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/FormatsRuntime.h"
#include "formats/JsonArena.h"
#include "platform/sys/Sanitizers.h"
#if defined(QOR_ADDRESS_SANITIZER) && defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define QOR_LSAN_IGNORE 1
#endif
#endif

namespace {

constexpr uint8_t kTypeMask = 0x07;
constexpr uint8_t kRun = 0x08;          // a container whose entries are its arena's nodes one after another
constexpr uint8_t kHasExtra = 0x10;     // the value has a record in the extras table (see NodeExtra)
constexpr uint8_t kListInArena = 0x20;  // a container whose list of entries was carved from its arena
constexpr uint8_t kCarved = kRun | kListInArena;  // entries that go with the arena, never given back
constexpr uint8_t kPending = 0x40;
constexpr uint8_t kArena = 0x80;  // a value of a parsed document's arena (JsonArena)
constexpr uint64_t kPoolMarker = 0x5596F9B2;
constexpr size_t kBlockNodes = 1024;

// Child lists of up to 16 entries, nearly every list made outside a parse, come from the node
// pool in three sizes (4, 8 and 16 entries) rather than from the heap: the heap's bookkeeping for
// a list made and freed per container cost more than the list itself. A pooled list starts with
// its capacity; the value keeps only the entries' address and their count. A list of a parsed
// document's container is carved from the document's arena at its exact size, with no header:
// it never grows there, a list that grows later moves to the pool.
template <size_t N>
struct ChildList {
    uint64_t cap;
    JsonVariant* items[N];
};
using TinyList = ChildList<4>;
using ShortList = ChildList<8>;
using LongList = ChildList<16>;

struct SmallBlock {
    char bytes[32];
};
struct TextBlock {
    char bytes[64];
};

// Blocks from the node pool for texts: 32 bytes for up to 16, 64 for up to 48 (see JsonText).
char* TakeTextBlock(size_t bytes);
void GiveTextBlock(char* block, size_t bytes);

// Where a text of this length lives outside a node: a pooled block of 32 or 64 bytes, or the heap.
// Every block keeps 16 bytes past its text's terminating zero to read whole (see Readable16).
enum class BlockKind { kSmall, kLarge, kHeap };
inline BlockKind KindFor(size_t blockBytes) {
    return blockBytes <= 32 ? BlockKind::kSmall : blockBytes <= 64 ? BlockKind::kLarge : BlockKind::kHeap;
}
char* TakeBlock(size_t bytes) {
    switch (KindFor(bytes)) {
        case BlockKind::kSmall: return TakeTextBlock(32);
        case BlockKind::kLarge: return TakeTextBlock(64);
        case BlockKind::kHeap: break;
    }
    return static_cast<char*>(std::malloc(bytes));
}
// A name keeps its block's address packed beside a tag (see JsonName), where the leak checker does
// not recognise it: a long name's block from the heap is then no more checked than the pooled ones
// are (a value that leaks is still caught by the count of live values). Called once the block is
// written.
void UncheckedForLeaks(const char* block, size_t bytes) {
#ifdef QOR_LSAN_IGNORE
    if (KindFor(bytes) == BlockKind::kHeap) __lsan_ignore_object(block);
#else
    (void)block;
    (void)bytes;
#endif
}
void GiveBlock(char* block, size_t bytes) {
    if (KindFor(bytes) == BlockKind::kHeap) std::free(block);
    else GiveTextBlock(block, bytes);
}

// Up to 15 bytes in fixed-size moves rather than a library call per text. Every byte is loaded
// before any is stored, so the source may overlap the destination.
inline void CopyShort(char* dst, const char* src, size_t n) {
    if (n >= 8) {
        uint64_t front, back;
        std::memcpy(&front, src, 8);
        std::memcpy(&back, src + n - 8, 8);
        std::memcpy(dst, &front, 8);
        std::memcpy(dst + n - 8, &back, 8);
    } else if (n >= 4) {
        uint32_t front, back;
        std::memcpy(&front, src, 4);
        std::memcpy(&back, src + n - 4, 4);
        std::memcpy(dst, &front, 4);
        std::memcpy(dst + n - 4, &back, 4);
    } else if (n > 0) {
        const char a = src[0], b = src[n / 2], c = src[n - 1];
        dst[0] = a;
        dst[n / 2] = b;
        dst[n - 1] = c;
    }
}

// Memory for a longer text of a parsed document, carved from its arena: the text borrows it and
// never gives it back (the arena goes whole). The arena keeps 16 readable bytes past every piece.
inline char* TakeBorrowed(JsonArena* arena, size_t bytes) {
    char* block = static_cast<char*>(arena->TakeAside(bytes));
    if (!block) throw std::bad_alloc();
    return block;
}

// An address kept in fewer than 64 bits, beside a tag byte. User-space addresses fit 56 bits on
// every Linux target and 48 bits unless a program maps above that on purpose; an address that
// does not fit is refused like memory that ran out, never stored cut.
inline uint64_t PackAddress(const void* p, unsigned bits) {
    const auto a = uint64_t(reinterpret_cast<uintptr_t>(p));
    if (a >> bits) throw std::bad_alloc();
    return a;
}

// A node's text in 12 bytes: up to 10 bytes inline with their terminating zero, longer texts in
// a block of their own, pooled up to 47 bytes and from the heap above, or borrowed from the
// document's arena. Out of line, the length (its top bit set for a borrowed block) comes first
// and the block's address follows as a plain word, which the leak checker follows; the address's
// top byte, always zero, tells it from an inline text, whose last byte has its top bit set. Nearly
// every number, flag, code and short word of an answer fits inline, so most values need no second
// piece of memory.
class JsonText {
public:
    JsonText() { Empty(); }
    explicit JsonText(std::string_view s) {
        if (s.size() <= kInline) PutInline(s);
        else PutHeap(s);
    }
    JsonText(std::string_view s, JsonArena* arena) {
        if (s.size() <= kInline) {
            PutInline(s);
            return;
        }
        if (s.size() > kMaxLen) throw std::bad_alloc();
        char* block = TakeBorrowed(arena, s.size() + 1);
        std::memcpy(block, s.data(), s.size());
        block[s.size()] = 0;
        PutOut(block, s.size(), kBorrowed);
    }
    ~JsonText() {
        if (OnHeap()) GiveBlock(Block(), Len() + 16);
    }
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;

    void assign(std::string_view s) {
        if (OnHeap()) {
            const size_t oldLen = Len();
            char* old = Block();
            if (s.size() <= oldLen && s.size() > kInline && KindFor(s.size() + 16) == KindFor(oldLen + 16)) {
                // The block holds the longer old text, so the new one fits it.
                std::memmove(old, s.data(), s.size());
                old[s.size()] = 0;
                len_ = uint32_t(s.size());  // still a block of its own
                return;
            }
            if (s.size() <= kInline) PutInline(s);
            else PutHeap(s);
            GiveBlock(old, oldLen + 16);  // after the copy: s may view the old text
            return;
        }
        if (s.size() <= kInline) PutInline(s);
        else PutHeap(s);
    }
    void assign(const char* s, size_t n) { assign(std::string_view(s, n)); }
    JsonText& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    void clear() {
        if (OnHeap()) GiveBlock(Block(), Len() + 16);
        Empty();
    }
    const char* data() const { return OutOfLine() ? Block() : cell_; }
    const char* c_str() const { return data(); }
    size_t size() const { return OutOfLine() ? Len() : size_t(kInline - (Tag() & ~kInlineTag)); }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    // The text where 16 bytes from any offset below its size may be read: a block has 16 spare
    // bytes past its text; an inline text is copied to `room` first, as its cell is 12 bytes.
    const char* Readable16(char (&room)[16]) const {
        if (OutOfLine()) return Block();
        std::memcpy(room, cell_, sizeof cell_);
        std::memset(room + sizeof cell_, 0, sizeof room - sizeof cell_);
        return room;
    }
    // Held in the cell itself: nothing to give back when the text goes.
    bool Inline() const { return !OutOfLine(); }
    // Whether the text has a block of its own to give back when it goes.
    bool OwnsBlock() const { return OnHeap(); }
    // The cell's whole bytes, for a writer that moves an inline text in one fixed step.
    static constexpr size_t kCellBytes = 12;

private:
    static constexpr size_t kInline = 10;
    static constexpr size_t kTagAt = 11;
    static constexpr uint8_t kInlineTag = 0x80;
    static constexpr uint32_t kBorrowed = 0x80000000u;
    static constexpr size_t kMaxLen = kBorrowed - 64;

    uint8_t Tag() const { return uint8_t(cell_[kTagAt]); }
    bool OutOfLine() const { return !(Tag() & kInlineTag); }
    // A block of its own, given back when the text goes (a borrowed block is not).
    bool OnHeap() const { return OutOfLine() && !(len_ & kBorrowed); }
    size_t Len() const { return len_ & ~kBorrowed; }
    char* Block() const {
        char* block;
        std::memcpy(&block, cell_ + 4, sizeof block);
        return block;
    }
    void PutOut(char* block, size_t len, uint32_t borrowed) {
        PackAddress(block, 56);  // the top byte must stay clear: it is the tag's
        len_ = uint32_t(len) | borrowed;
        std::memcpy(cell_ + 4, &block, sizeof block);
    }
    void Empty() {
        cell_[0] = 0;
        cell_[kTagAt] = char(kInlineTag | kInline);
    }
    void PutInline(std::string_view s) {
        CopyShort(cell_, s.data(), s.size());
        cell_[s.size()] = 0;
        cell_[kTagAt] = char(kInlineTag | (kInline - s.size()));
    }
    void PutHeap(std::string_view s) {
        if (s.size() > kMaxLen) throw std::bad_alloc();
        char* block = TakeBlock(s.size() + 16);
        if (!block) throw std::bad_alloc();
        std::memcpy(block, s.data(), s.size());
        block[s.size()] = 0;
        try {
            PutOut(block, s.size(), 0);
        } catch (const std::bad_alloc&) {
            GiveBlock(block, s.size() + 16);
            throw;
        }
    }

    union {
        char cell_[12];
        uint32_t len_;  // out of line: the text's length, before the block's address
    };
};
static_assert(sizeof(JsonText) == 12 && alignof(JsonText) == 4);

// A node's name in 7 bytes: up to 6 bytes inline with their terminating zero (the keys of most
// answers), longer names in a block that starts with the name's length, its 48-bit address in
// the cell beside the tag.
class JsonName {
public:
    JsonName() { Empty(); }
    explicit JsonName(std::string_view s) { Put(s); }
    JsonName(std::string_view s, JsonArena* arena) {
        if (s.size() <= kInline) [[likely]] {
            Put(s);
            return;
        }
        if (s.size() > UINT32_MAX - 32) throw std::bad_alloc();
        Fill(TakeBorrowed(arena, kHeader + s.size() + 1), s, kBorrowedTag);
    }
    ~JsonName() { Drop(); }
    JsonName(const JsonName&) = delete;
    JsonName& operator=(const JsonName&) = delete;

    JsonName& operator=(std::string_view s) {
        if (!OnHeap()) {  // inline or borrowed: nothing to give back
            Put(s);
            return *this;
        }
        char* old = HeapBlock();
        const size_t oldLen = HeapLen(old);
        Put(s);
        GiveBlock(old, kHeader + oldLen + 16);  // after the copy: s may view the old name
        return *this;
    }
    const char* data() const { return OutOfLine() ? HeapBlock() + kHeader : cell_; }
    const char* c_str() const { return data(); }
    size_t size() const { return OutOfLine() ? HeapLen(HeapBlock()) : size_t(kInline - uint8_t(cell_[kInline])); }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    // An inline name's 16 bytes stay inside its node; a block has 16 spare bytes past the name.
    const char* Readable16(char (&)[16]) const { return data(); }
    bool Inline() const { return !OutOfLine(); }
    bool OwnsBlock() const { return OnHeap(); }
    // Whether the names are the same bytes. Inline names are compared as whole cells: the bytes
    // past an inline name are always zero, and a name of either form is never of the other.
    bool SameAs(const JsonName& other) const {
        uint32_t a, b, c, d;
        std::memcpy(&a, cell_, 4);
        std::memcpy(&b, other.cell_, 4);
        std::memcpy(&c, cell_ + 3, 4);
        std::memcpy(&d, other.cell_ + 3, 4);
        if (a == b && c == d) return true;
        if (!OutOfLine() || !other.OutOfLine()) return false;
        return view() == other.view();
    }

private:
    static constexpr size_t kInline = 6;
    static constexpr size_t kHeader = sizeof(uint32_t);
    static constexpr uint8_t kBorrowedTag = 0xFE;
    static constexpr uint8_t kHeapTag = 0xFF;

    // A block of its own, given back when the name goes (a borrowed block is not).
    bool OnHeap() const { return uint8_t(cell_[kInline]) == kHeapTag; }
    bool OutOfLine() const { return uint8_t(cell_[kInline]) >= kBorrowedTag; }
    char* HeapBlock() const {
        uint64_t word = 0;
        std::memcpy(&word, cell_, 6);
        return reinterpret_cast<char*>(uintptr_t(word));
    }
    static size_t HeapLen(const char* block) {
        uint32_t len;
        std::memcpy(&len, block, sizeof len);
        return len;
    }
    void Empty() {
        std::memset(cell_, 0, kInline);
        cell_[kInline] = char(kInline);
    }
    void Drop() {
        if (OnHeap()) {
            char* block = HeapBlock();
            GiveBlock(block, kHeader + HeapLen(block) + 16);
        }
    }
    // Inline in the parse's node construction; a name in a block is the rare case.
    [[gnu::always_inline]] void Put(std::string_view s) {
        if (s.size() <= kInline) {
            std::memset(cell_, 0, kInline);  // see SameAs
            CopyShort(cell_, s.data(), s.size());
            cell_[kInline] = char(kInline - s.size());  // also the terminating zero of a full name
            return;
        }
        PutBlock(s);
    }
    [[gnu::noinline]] void PutBlock(std::string_view s) {
        if (s.size() > UINT32_MAX - 32) throw std::bad_alloc();
        char* block = TakeBlock(kHeader + s.size() + 16);
        if (!block) throw std::bad_alloc();
        try {
            Fill(block, s, kHeapTag);
        } catch (const std::bad_alloc&) {
            GiveBlock(block, kHeader + s.size() + 16);
            throw;
        }
        UncheckedForLeaks(block, kHeader + s.size() + 16);
    }
    void Fill(char* block, std::string_view s, uint8_t tag) {
        const uint64_t address = PackAddress(block, 48);
        const uint32_t len = uint32_t(s.size());
        std::memcpy(block, &len, sizeof len);
        std::memcpy(block + kHeader, s.data(), s.size());
        block[kHeader + s.size()] = 0;
        std::memcpy(cell_, &address, 6);
        cell_[kInline] = char(tag);
    }

    char cell_[7];
};
static_assert(sizeof(JsonName) == 7);

// A container's entries: their count and address. Pooled entries have their capacity in front of
// them (ChildList); a list carved from an arena (kListInArena) is exactly `count` long. A parsed
// document's container keeps no list at all when its entries lie one after another in its arena
// (kRun): the address is then that of the first entry's node.
struct KidList {
    uint32_t count;
    unsigned char at[8];
    JsonVariant** items() const {
        JsonVariant** p;
        std::memcpy(&p, at, sizeof p);
        return p;
    }
    void* raw() const {
        void* p;
        std::memcpy(&p, at, sizeof p);
        return p;
    }
    void Set(void* p, size_t n) {
        std::memcpy(at, &p, sizeof p);
        count = uint32_t(n);
    }
};
static_assert(sizeof(KidList) == 12);

// What only a few values carry, kept apart so every node stays small: the link of a pending value
// to its parent, and the compact text a container last gave (JsonVariantAsStr). Records live in
// one table keyed by the value, flagged in the value by kHasExtra.
struct NodeExtra {
    JsonVariant* parent = nullptr;  // only while pending
    int32_t index = -1;             // only while pending: element to fill, -1 for an object parent
    JsonText compact;
};

bool HoldsText(int type) { return type == JT_STRING || type == JT_BOOL || type == JT_NUMBER; }

}  // namespace

// The node is defined in this file alone (the header only names it), so its parts staying
// file-local is what is meant: GCC's warning about a type with linkage holding file-local parts
// assumes the type is defined in several files.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
// 24 bytes per node: the parse writes every node once, so the node's size is most of the parse's
// memory traffic, and on a machine whose memory other programs keep busy that traffic is what
// the parse waits for. Strings, booleans and numbers hold their text; objects and arrays their
// entries.
struct alignas(8) JsonVariant {
    // Each member is written by itself: a node is written for the first time here, and a
    // brace-initialised whole would first clear the whole node in one block store.
    JsonVariant(int kind, std::string_view nameText, std::string_view valueText)
        : refs(1), type(uint8_t(kind)), name(nameText) {
        if (HoldsText(kind)) new (&text) JsonText(valueText);
        else list.Set(nullptr, 0);
    }
    // A value of a parsed document, its texts carved from the document's arena.
    JsonVariant(JsonArena* arena, int kind, std::string_view nameText, std::string_view valueText)
        : refs(1), type(uint8_t(kind | kArena)), name(nameText, arena) {
        if (HoldsText(kind)) new (&text) JsonText(valueText, arena);
        else list.Set(nullptr, 0);
    }
    ~JsonVariant() {
        if (HoldsText(type & kTypeMask)) text.~JsonText();
    }

    std::atomic<int32_t> refs;
    uint8_t type;
    JsonName name;
    union {
        JsonText text;
        KidList list;  // objects: members in order; arrays: elements; nothing for other values
    };
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
static_assert(sizeof(JsonVariant) == 24);

namespace {

// A pool of fixed-size slots carved in blocks and reused. Blocks stay until the pool is torn
// down. Free slots are kept as a stack of addresses rather than a list threaded through the
// slots: taking a batch then reads one run of memory instead of chasing a pointer into a cold
// slot per node. Slots leave and return in batches (see LocalSlots).
template <typename T>
class SlotPool {
public:
    ~SlotPool() {
        for (void* b : blocks_) ::operator delete(b, std::align_val_t(alignof(Slot)));
    }
    // Up to n slots into out; fewer only when memory runs out.
    size_t TakeMany(void** out, size_t n) {
        if (free_.size() < n) Carve();
        const size_t got = std::min(n, free_.size());
        const size_t from = free_.size() - got;
        // The caller takes from the end of out, as from this stack's top.
        std::copy(free_.begin() + std::ptrdiff_t(from), free_.end(), out);
        free_.resize(from);
        out_ += got;
        return got;
    }
    void GiveMany(void* const* in, size_t n) {
        // Never grows: the stack was sized for every slot when the slots were carved.
        free_.insert(free_.end(), in, in + n);
        out_ -= n;
    }
    // Slots out of the pool, in threads' hands or in their caches.
    size_t Out() const { return out_; }

private:
    union Slot {
        Slot* next;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    void Carve() {
        auto* block = static_cast<Slot*>(
            ::operator new(sizeof(Slot) * kBlockNodes, std::align_val_t(alignof(Slot)), std::nothrow));
        if (!block) return;
        try {
            blocks_.reserve(blocks_.size() + 1);
            free_.reserve(blocks_.size() * kBlockNodes + kBlockNodes);
        } catch (const std::bad_alloc&) {
            ::operator delete(block, std::align_val_t(alignof(Slot)));
            return;
        }
        blocks_.push_back(block);
        // Stacked so that the block's first slot is taken first.
        for (size_t i = kBlockNodes; i-- > 0;) free_.push_back(&block[i]);
    }
    std::vector<void*> blocks_;
    std::vector<void*> free_;
    size_t out_ = 0;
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

struct LocalSlots;

struct JsonVariantPool {
    uint64_t marker = kPoolMarker;
    PoolLock lock;  // guards the slot pools and the list of thread caches
    SlotPool<JsonVariant> values;
    SlotPool<TinyList> tinyLists;
    SlotPool<ShortList> shortLists;
    SlotPool<LongList> longLists;
    SlotPool<SmallBlock> smallTexts;
    SlotPool<TextBlock> texts;
    LocalSlots* caches = nullptr;
    ~JsonVariantPool() { marker = 0; }
};

JsonVariantPool& Pool() {
    static JsonVariantPool pool;
    return pool;
}

// A thread's own stock of free slots. A parse takes and a release gives back one node at a time;
// doing that under the pool's lock made the lock the parse's largest cost, so each thread trades
// slots with the pool kBatch at a time and takes single slots from its stock without a lock.
// A stock never holds more than 2 * kBatch slots, and goes back to the pool when its thread ends.
constexpr size_t kBatch = 64;

template <typename T>
struct Stock {
    void* slots[2 * kBatch];
    std::atomic<size_t> count{0};  // written by the owning thread only; read for the live count

    T* Take(SlotPool<T>& pool, JsonVariantPool& shared) {
        size_t n = count.load(std::memory_order_relaxed);
        if (n == 0) {
            std::lock_guard<PoolLock> guard(shared.lock);
            n = pool.TakeMany(slots, kBatch);
            count.store(n, std::memory_order_relaxed);
            if (n == 0) return nullptr;
        }
        count.store(n - 1, std::memory_order_relaxed);
        // The slot handed out after the next one is fetched for writing now, so its cache line
        // is on its way before the caller writes it.
        if (n > 2) __builtin_prefetch(slots[n - 3], 1);
        return static_cast<T*>(slots[n - 1]);
    }
    void Give(T* slot, SlotPool<T>& pool, JsonVariantPool& shared) {
        size_t n = count.load(std::memory_order_relaxed);
        if (n == 2 * kBatch) {
            std::lock_guard<PoolLock> guard(shared.lock);
            pool.GiveMany(slots + kBatch, kBatch);
            n = kBatch;
        }
        slots[n] = slot;
        count.store(n + 1, std::memory_order_relaxed);
    }
    void GiveAll(SlotPool<T>& pool) {
        pool.GiveMany(slots, count.load(std::memory_order_relaxed));
        count.store(0, std::memory_order_relaxed);
    }
};

// Set when the thread's cache is gone (thread exit); later takes and gives go to the pool itself.
thread_local bool t_cacheGone = false;

struct LocalSlots {
    Stock<JsonVariant> values;
    Stock<TinyList> tinyLists;
    Stock<ShortList> shortLists;
    Stock<LongList> longLists;
    Stock<SmallBlock> smallTexts;
    Stock<TextBlock> texts;
    LocalSlots* next = nullptr;

    LocalSlots() {
        JsonVariantPool& pool = Pool();
        std::lock_guard<PoolLock> guard(pool.lock);
        next = pool.caches;
        pool.caches = this;
    }
    ~LocalSlots() {
        t_cacheGone = true;
        JsonVariantPool& pool = Pool();
        if (pool.marker != kPoolMarker) return;
        std::lock_guard<PoolLock> guard(pool.lock);
        values.GiveAll(pool.values);
        tinyLists.GiveAll(pool.tinyLists);
        shortLists.GiveAll(pool.shortLists);
        longLists.GiveAll(pool.longLists);
        smallTexts.GiveAll(pool.smallTexts);
        texts.GiveAll(pool.texts);
        for (LocalSlots** p = &pool.caches; *p; p = &(*p)->next)
            if (*p == this) {
                *p = next;
                break;
            }
    }
};

// The helpers below run once or twice per node of a parse and a release; kept inline, the
// common path (a slot from the thread's stock) stays a few loads and stores in its caller.
[[gnu::always_inline]] inline LocalSlots* Local() {
    if (t_cacheGone) return nullptr;
    thread_local LocalSlots local;
    return &local;
}

template <typename T>
[[gnu::always_inline]] inline T* TakeSlot(SlotPool<T> JsonVariantPool::*which, Stock<T> LocalSlots::*stock) {
    JsonVariantPool& pool = Pool();
    if (pool.marker != kPoolMarker) return nullptr;
    if (LocalSlots* local = Local()) return (local->*stock).Take(pool.*which, pool);
    void* slot = nullptr;
    std::lock_guard<PoolLock> guard(pool.lock);
    return (pool.*which).TakeMany(&slot, 1) ? static_cast<T*>(slot) : nullptr;
}

template <typename T>
[[gnu::always_inline]] inline void GiveSlot(T* slot, SlotPool<T> JsonVariantPool::*which, Stock<T> LocalSlots::*stock) {
    JsonVariantPool& pool = Pool();
    if (pool.marker != kPoolMarker) return;
    if (LocalSlots* local = Local()) return (local->*stock).Give(slot, pool.*which, pool);
    void* one = slot;
    std::lock_guard<PoolLock> guard(pool.lock);
    (pool.*which).GiveMany(&one, 1);
}

JsonVariant* NewValue() {
    JsonVariant* v = TakeSlot(&JsonVariantPool::values, &LocalSlots::values);
    if (v) new (v) JsonVariant(JT_NULL, {}, {});
    return v;
}

void FreeValue(JsonVariant* v) {
    v->~JsonVariant();
    GiveSlot(v, &JsonVariantPool::values, &LocalSlots::values);
}

char* TakeTextBlock(size_t bytes) {
    if (bytes <= sizeof(SmallBlock)) {
        SmallBlock* block = TakeSlot(&JsonVariantPool::smallTexts, &LocalSlots::smallTexts);
        return block ? block->bytes : nullptr;
    }
    TextBlock* block = TakeSlot(&JsonVariantPool::texts, &LocalSlots::texts);
    return block ? block->bytes : nullptr;
}

void GiveTextBlock(char* block, size_t bytes) {
    if (bytes <= sizeof(SmallBlock))
        GiveSlot(reinterpret_cast<SmallBlock*>(block), &JsonVariantPool::smallTexts, &LocalSlots::smallTexts);
    else GiveSlot(reinterpret_cast<TextBlock*>(block), &JsonVariantPool::texts, &LocalSlots::texts);
}

// Pooled entries with room for `cap` (4, 8, 16 or more): the address of the first entry, its
// capacity in the word before it.
JsonVariant** TakeList(size_t cap) {
    void* block;
    switch (cap) {
        case 4: block = TakeSlot(&JsonVariantPool::tinyLists, &LocalSlots::tinyLists); break;
        case 8: block = TakeSlot(&JsonVariantPool::shortLists, &LocalSlots::shortLists); break;
        case 16: block = TakeSlot(&JsonVariantPool::longLists, &LocalSlots::longLists); break;
        default:
            if (cap > (SIZE_MAX - sizeof(uint64_t)) / sizeof(JsonVariant*)) throw std::bad_alloc();
            block = ::operator new(sizeof(uint64_t) + cap * sizeof(JsonVariant*));
            break;
    }
    if (!block) throw std::bad_alloc();
    auto* header = static_cast<uint64_t*>(block);
    *header = cap;
    return reinterpret_cast<JsonVariant**>(header + 1);
}

uint64_t* HeaderOf(JsonVariant** items) { return reinterpret_cast<uint64_t*>(items) - 1; }

void GiveList(JsonVariant** items) {
    uint64_t* header = HeaderOf(items);
    switch (*header) {
        case 4: GiveSlot(reinterpret_cast<TinyList*>(header), &JsonVariantPool::tinyLists, &LocalSlots::tinyLists); break;
        case 8: GiveSlot(reinterpret_cast<ShortList*>(header), &JsonVariantPool::shortLists, &LocalSlots::shortLists); break;
        case 16: GiveSlot(reinterpret_cast<LongList*>(header), &JsonVariantPool::longLists, &LocalSlots::longLists); break;
        default: ::operator delete(header); break;
    }
}

}  // namespace

namespace {

int TypeOf(const JsonVariant* v) { return v ? (v->type & kTypeMask) : JT_NULL; }
bool IsContainer(int t) { return t == JT_OBJECT || t == JT_ARRAY; }
bool HoldsText(const JsonVariant* v) { return HoldsText(v->type & kTypeMask); }

bool InArena(const JsonVariant* v) { return v->type & kArena; }
JsonArena* ArenaOf(const JsonVariant* v) { return JsonArena::Of(v); }
bool SameArena(const JsonVariant* a, const JsonVariant* b) {
    return InArena(a) && InArena(b) && ArenaOf(a) == ArenaOf(b);
}
// A value of a parsed document changed after its parse may hold what its arena does not own: its
// document is then cleared value by value when released.
void Touch(JsonVariant* v) {
    if (v && InArena(v)) ArenaOf(v)->MarkWalk();
}

// A reference from outside the value's own document (see JsonArena).
JsonVariant* Ref(JsonVariant* v) {
    if (!v) return v;
    v->refs.fetch_add(1, std::memory_order_relaxed);
    if (InArena(v)) ArenaOf(v)->Hold();
    return v;
}

// The reference container c takes on the child it lists. Within one document it is no outside
// reference: the document's arena does not count it.
JsonVariant* HoldIn(JsonVariant* c, JsonVariant* child) {
    if (!SameArena(c, child)) return Ref(child);
    child->refs.fetch_add(1, std::memory_order_relaxed);
    return child;
}

// The entries of an object or array (none for any other value).
const KidList* ListOf(const JsonVariant* v) { return v && IsContainer(TypeOf(v)) ? &v->list : nullptr; }
size_t CountOf(const JsonVariant* v) {
    const KidList* list = ListOf(v);
    return list ? list->count : 0;
}

// The entry at i of a container.
JsonVariant* KidAt(const JsonVariant* v, size_t i) {
    if (v->type & kRun) return static_cast<JsonVariant*>(v->list.raw()) + i;
    return v->list.items()[i];
}

size_t Capacity(const JsonVariant* v) {
    JsonVariant** items = v->list.items();
    if (!items) return 0;
    return (v->type & kCarved) ? v->list.count : size_t(*HeaderOf(items));
}

// Room for `need` entries in a container's own list, in the pool: a list carved from an arena
// never grows in place, and a run of nodes is no list.
void Reserve(JsonVariant* v, size_t need) {
    if (need <= Capacity(v) && !(v->type & kRun)) return;
    if (need > size_t(INT32_MAX)) throw std::bad_alloc();  // counts are handed out as int
    const size_t n = v->list.count;
    const size_t want = std::max(need, 2 * n);
    JsonVariant** fresh = TakeList(want <= 4 ? 4 : want <= 8 ? 8 : want <= 16 ? 16 : want);
    for (size_t i = 0; i < n; ++i) fresh[i] = KidAt(v, i);
    if (!(v->type & kCarved) && v->list.items()) GiveList(v->list.items());
    v->type &= uint8_t(~kCarved);
    Touch(v);  // a document's value now holds a list from the pool
    v->list.Set(fresh, n);
}

// A list of the container's own whose entries may be replaced in place.
void OwnList(JsonVariant* v) {
    if (v->type & kRun) Reserve(v, v->list.count);
}

void Push(JsonVariant* v, JsonVariant* child) {
    Reserve(v, size_t(v->list.count) + 1);
    v->list.items()[v->list.count++] = child;
}

// The table of what few values carry (see NodeExtra). Never destroyed: values released while
// the process ends may still look into it.
struct ExtrasTable {
    std::mutex lock;
    std::unordered_map<const JsonVariant*, std::unique_ptr<NodeExtra>> records;
};
ExtrasTable& Extras() {
    static ExtrasTable* const table = new ExtrasTable;
    return *table;
}

NodeExtra& ExtraOf(JsonVariant* v) {
    Touch(v);
    ExtrasTable& table = Extras();
    std::lock_guard<std::mutex> guard(table.lock);
    std::unique_ptr<NodeExtra>& record = table.records[v];
    if (!record) record = std::make_unique<NodeExtra>();
    v->type |= kHasExtra;
    return *record;
}

NodeExtra* FindExtra(const JsonVariant* v) {
    if (!(v->type & kHasExtra)) return nullptr;
    ExtrasTable& table = Extras();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.records.find(v);
    return it == table.records.end() ? nullptr : it->second.get();
}

// Takes the value's record out of the table, for the caller to end.
std::unique_ptr<NodeExtra> TakeExtra(JsonVariant* v) {
    if (!(v->type & kHasExtra)) return nullptr;
    v->type &= uint8_t(~kHasExtra);
    ExtrasTable& table = Extras();
    std::lock_guard<std::mutex> guard(table.lock);
    auto node = table.records.extract(v);
    return node ? std::move(node.mapped()) : nullptr;
}

// Gives the value the type, keeping its name and flag bits; what it held must be cleared first
// (JsonVariantClear). A value that holds a text cannot keep what only nulls and containers carry,
// so such a value is never pending: see JsonVariantAssign.
void SetType(JsonVariant* v, int type, uint8_t flags) {
    const bool hadText = HoldsText(v);
    v->type = uint8_t((type & kTypeMask) | flags);
    const bool holdsText = HoldsText(v);
    if (hadText == holdsText) return;
    v->type &= uint8_t(~kCarved);
    if (holdsText) {
        TakeExtra(v);
        new (&v->text) JsonText();
    } else {
        v->text.~JsonText();
        v->list.Set(nullptr, 0);
    }
}

// Turns a null value into an empty object or array, keeping its name and flag bits.
void BecomeContainer(JsonVariant* v, int type) {
    Touch(v);
    JsonVariantClear(v);
    v->type = uint8_t((v->type & ~kTypeMask) | type);
}

JsonVariant* NewPending(JsonVariant* parent, const char* name, int32_t index) {
    JsonVariant* v = NewValue();
    if (!v) return nullptr;
    v->type = JT_NULL | kPending;
    if (name) v->name = name;
    NodeExtra& link = ExtraOf(v);
    link.parent = Ref(parent);
    link.index = index;
    return v;
}

}  // namespace

void JsonVariantInit(JsonVariant* v, const char* name, int type, int flags) {
    if (!v) return;
    Touch(v);
    // Where the value lives and what it has on record are the value's own, not the caller's to set.
    constexpr uint8_t kPlace = kArena | kCarved | kHasExtra;
    SetType(v, type, uint8_t((flags & ~kTypeMask & ~kPlace) | (v->type & kPlace)));
    if (name) v->name = name;
}

namespace {

// Whether the value holds nothing outside its node and no parent, so that freeing it is only
// giving its slot back.
bool Plain(const JsonVariant* v) {
    if (!v->name.Inline() || (v->type & (kPending | kArena | kHasExtra))) return false;
    return HoldsText(v) ? v->text.Inline() : !v->list.items();
}

void DestroyInArena(JsonVariant* v);

// Gives up the reference container c holds on its child (see HoldIn). A value of c's own document
// that nothing else holds is cleared in place; its memory goes with its arena.
void DropHeld(JsonVariant* c, JsonVariant* child) {
    if (!SameArena(c, child)) {
        JsonVariantRelease(child);
        return;
    }
    if (child->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) DestroyInArena(child);
}

// Releases a container's children. Most are leaves held by this container alone; their slots go
// straight to the thread's stock, without the whole release step for each.
void ReleaseChildren(JsonVariant* owner, const KidList& children, bool run) {
    const size_t n = children.count;
    auto at = [&](size_t i) {
        return run ? static_cast<JsonVariant*>(children.raw()) + i : children.items()[i];
    };
    if (InArena(owner)) {
        for (size_t i = 0; i < n; ++i) {
            JsonVariant* child = at(i);
            // Most are leaves of the document held by this list alone, with their texts in the node
            // or the arena: ending them gives nothing back, so they are not even written.
            if (HoldsText(child) && SameArena(owner, child) && child->refs.load(std::memory_order_acquire) == 1 &&
                !child->text.OwnsBlock() && !child->name.OwnsBlock() && !(child->type & kHasExtra))
                continue;
            DropHeld(owner, child);
        }
        return;
    }
    JsonVariantPool& pool = Pool();
    LocalSlots* local = pool.marker == kPoolMarker ? Local() : nullptr;
    for (size_t i = 0; i < n; ++i) {
        JsonVariant* child = at(i);
        if (local && child->refs.load(std::memory_order_acquire) == 1 && Plain(child)) {
            child->~JsonVariant();
            local->values.Give(child, pool.values, pool);
        } else {
            JsonVariantRelease(child);
        }
    }
}

// Empties a container's list and gives the list back where it came from.
void ClearList(JsonVariant* v) {
    if (HoldsText(v)) return;
    const KidList list = v->list;
    if (!list.raw()) return;
    const uint8_t place = v->type & kCarved;
    v->type &= uint8_t(~kCarved);
    v->list.Set(nullptr, 0);
    ReleaseChildren(v, list, place & kRun);
    if (!place) GiveList(list.items());
}

// Ends a value of a document whose last reference went: what it holds is released, its memory
// stays in the arena.
void DestroyInArena(JsonVariant* v) {
    TakeExtra(v);  // a document's values are never pending: only a kept compact text
    ClearList(v);
    v->~JsonVariant();
}

}  // namespace

void JsonVariantClear(JsonVariant* v) {
    if (!v) return;
    Touch(v);
    if (HoldsText(v)) {
        v->text.clear();
        return;
    }
    ClearList(v);
}

void JsonVariantSetText(JsonVariant* v, const char* text, size_t len) {
    if (!v || !HoldsText(v)) return;
    Touch(v);
    v->text.assign(text ? text : "", text ? len : 0);
}

void JsonVariantAddRef(JsonVariant* v) { Ref(v); }

void JsonVariantRelease(JsonVariant* v) {
    if (!v) return;
    if (InArena(v)) {
        // An outside reference to a document's value. When it was the last outside reference to
        // anything in the document and nothing was changed since the parse, nobody can reach the
        // document any more and it goes whole, without visiting a value.
        JsonArena* arena = ArenaOf(v);
        if (v->refs.fetch_sub(1, std::memory_order_acq_rel) == 1 && (arena->NeedsWalk() || arena->Outside() > 1))
            DestroyInArena(v);
        arena->Unhold();
        return;
    }
    // The sole holder needs no read-modify-write: nobody else can take a reference to a value
    // whose only reference is ours.
    if (v->refs.load(std::memory_order_acquire) == 1) v->refs.store(0, std::memory_order_relaxed);
    else if (v->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    JsonVariant* parent = nullptr;
    if (std::unique_ptr<NodeExtra> extra = TakeExtra(v)) parent = extra->parent;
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
            std::string digits(size_t(n), '\0');
            std::snprintf(digits.data(), size_t(n) + 1, format, value);
            v->text = digits;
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
    Touch(t);
    if (HoldsText(t)) {
        t->text = s->text.view();
        return;
    }
    if (!IsContainer(TypeOf(t))) return;
    // The old entries are let go only after the new ones are in: the source may share children
    // with the target, or be one of them.
    const KidList old = t->list;
    const uint8_t oldPlace = t->type & kCarved;
    t->type &= uint8_t(~kCarved);
    t->list.Set(nullptr, 0);
    std::vector<JsonVariant*> source(s->list.count);
    for (size_t i = 0; i < source.size(); ++i) source[i] = KidAt(s, i);
    for (JsonVariant* child : source) {
        if (deep) {
            JsonVariant* clone = JsonVariantCreate(nullptr, child->name.c_str(), TypeOf(child));
            FMT_VERIFY(clone != nullptr);
            if (!clone) continue;
            JsonVariantCopyFrom(clone, child, true);
            JsonVariantAddChild(t, clone);
            JsonVariantRelease(clone);
        } else {
            Push(t, HoldIn(t, child));
        }
    }
    for (size_t i = 0; i < old.count; ++i)
        DropHeld(t, (oldPlace & kRun) ? static_cast<JsonVariant*>(old.raw()) + i : old.items()[i]);
    if (old.raw() && !oldPlace) GiveList(old.items());
}

JsonVariant* JsonVariantCast(JsonVariant* v, int type) {
    if (!v) return nullptr;
    int own = TypeOf(v);
    if (type == 0 || type == own) return Ref(v);
    if ((own == JT_OBJECT && type == JT_ARRAY) || (own == JT_ARRAY && type == JT_OBJECT)) {
        JsonVariant* out = JsonVariantCreate(nullptr, nullptr, type);
        FMT_VERIFY(out != nullptr);
        if (!out) return nullptr;
        for (size_t i = 0; i < v->list.count; ++i) Push(out, Ref(KidAt(v, i)));
        return out;
    }
    if (own == JT_NULL) return JsonVariantCreate(nullptr, nullptr, JT_NULL);
    return nullptr;
}

int JsonVariantGetType(JsonVariant* v) { return TypeOf(v); }
const char* JsonVariantGetName(JsonVariant* v) { return v ? v->name.c_str() : ""; }
int JsonVariantGetCount(JsonVariant* v) { return int(CountOf(v)); }

JSONPOS JsonVariantGetFirstPosition(JsonVariant* v) {
    return (JsonVariantGetCount(v) > 0) ? 1 : 0;
}

JsonVariant* JsonVariantGetNext(JsonVariant* v, JSONPOS& pos) {
    int count = JsonVariantGetCount(v);
    if (pos < 1 || pos > count) {
        pos = 0;
        return nullptr;
    }
    JsonVariant* child = KidAt(v, size_t(pos - 1));
    pos = pos < count ? pos + 1 : 0;
    return Ref(child);
}

JsonVariant* JsonVariantGetMember(JsonVariant* v, const char* name, int create) {
    if (!v) return nullptr;
    if (!name) name = "";
    if (TypeOf(v) == JT_NULL) BecomeContainer(v, JT_OBJECT);
    int type = TypeOf(v);
    if (!IsContainer(type)) return nullptr;
    for (size_t i = 0; i < v->list.count; ++i)
        if (JsonVariant* child = KidAt(v, i); child->name.view() == name) return Ref(child);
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
            JsonVariant* child = KidAt(v, size_t(index));
            FMT_VERIFY(child != nullptr);
            return Ref(child);
        }
        return create ? NewPending(v, nullptr, index) : nullptr;
    }
    if (type == JT_OBJECT) return (index >= 0 && index < count) ? Ref(KidAt(v, size_t(index))) : nullptr;
    return nullptr;
}

bool JsonVariantAddChild(JsonVariant* c, JsonVariant* child) {
    int type = TypeOf(c);
    if (!c || !child || !IsContainer(type)) return false;
    Touch(c);
    OwnList(c);
    if (type == JT_OBJECT) {
        for (JsonVariant*& slot : std::span(c->list.items(), c->list.count)) {
            if (slot->name.view() == child->name.view()) {
                JsonVariant* old = slot;
                slot = HoldIn(c, child);  // the new value takes the old one's position
                DropHeld(c, old);
                return true;
            }
        }
    }
    Push(c, HoldIn(c, child));
    return true;
}

JsonVariant* JsonVariantNewLoose(JsonArena* arena, int type, std::string_view name, std::string_view text) {
    if (arena) {
        void* slot = arena->Take(sizeof(JsonVariant));
        if (!slot) return nullptr;
        JsonVariant* v = new (slot) JsonVariant(arena, type, name, text);
        arena->CountValue();
        return v;
    }
    JsonVariant* v = TakeSlot(&JsonVariantPool::values, &LocalSlots::values);
    if (!v) return nullptr;
    // Built whole in place: the texts are made from the views directly, not empty first.
    new (v) JsonVariant(type, name, text);
    return v;
}

static_assert(sizeof(JsonVariant) == kJsonVariantBytes && alignof(JsonVariant) <= alignof(JsonVariantStorage));

JsonVariant* JsonVariantBuild(JsonVariantStorage* at, JsonArena* arena, int type, std::string_view name,
                              std::string_view text) {
    if (!arena) return new (at) JsonVariant(type, name, text);
    JsonVariant* v = new (at) JsonVariant(arena, type, name, text);
    arena->CountValue();
    return v;
}

namespace {

// Above this many members an object finds names through an index rather than by scanning.
constexpr size_t kScanLimit = 16;

// Moves a built value to other memory. A node refers to nothing that refers back to it, so its
// bytes are all it is.
void Relocate(void* to, const JsonVariant* from) { std::memcpy(to, static_cast<const void*>(from), sizeof(JsonVariant)); }

// Ends a built value that no container took. A value of a document being parsed holds nothing
// outside its arena (its texts are borrowed, its entries carved), so only a value of the pool has
// anything to give back.
void DropBuilt(JsonArena* arena, JsonVariant* v) {
    if (!arena) ClearList(v);
    v->~JsonVariant();
}

// Settles an object's built members among themselves: a later member of a name takes the earlier
// one's position and the earlier one goes. The members left are moved to the front; their count.
size_t SettleMembers(JsonArena* arena, JsonVariant* members, size_t n) {
    size_t kept = 0;
    auto take = [&](size_t i, size_t same) {
        if (same == SIZE_MAX) {
            if (kept != i) Relocate(&members[kept], &members[i]);
            return kept++;
        }
        DropBuilt(arena, &members[same]);
        Relocate(&members[same], &members[i]);
        return same;
    };
    if (n <= kScanLimit) {
        for (size_t i = 0; i < n; ++i) {
            size_t same = SIZE_MAX;
            for (size_t j = 0; j < kept && same == SIZE_MAX; ++j)
                if (members[j].name.SameAs(members[i].name)) same = j;
            take(i, same);
        }
        return kept;
    }
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto found = index.find(members[i].name);
        if (found == index.end()) {
            const size_t at = take(i, SIZE_MAX);
            index.emplace(members[at].name, at);  // viewing the member where it now lies
            continue;
        }
        // The key viewed the replaced member's name; view the new one's (the same text).
        auto node = index.extract(found);
        const size_t at = take(i, node.mapped());
        node.key() = members[at].name;
        index.insert(std::move(node));
    }
    return kept;
}

}  // namespace

void JsonVariantAdoptBuilt(JsonArena* arena, JsonVariant* c, JsonVariantStorage* storage, size_t n) {
    auto* built = reinterpret_cast<JsonVariant*>(storage);
    const int ct = TypeOf(c);
    if (!IsContainer(ct) || c->list.raw()) {
        FMT_VERIFY(!"built values go to a fresh container");
        for (size_t i = 0; i < n; ++i) DropBuilt(arena, &built[i]);
        return;
    }
    if (ct == JT_OBJECT) n = SettleMembers(arena, built, n);
    if (n == 0) return;
    if (n > size_t(INT32_MAX)) throw std::bad_alloc();  // counts are handed out as int
    if (!arena) {
        JsonVariant** list = TakeList(n <= 4 ? 4 : n <= 8 ? 8 : n <= 16 ? 16 : n);
        for (size_t i = 0; i < n; ++i) {
            JsonVariant* slot = TakeSlot(&JsonVariantPool::values, &LocalSlots::values);
            if (!slot) {
                for (size_t j = i; j < n; ++j) DropBuilt(arena, &built[j]);
                c->list.Set(list, i);
                throw std::bad_alloc();
            }
            Relocate(slot, &built[i]);
            list[i] = slot;
        }
        c->list.Set(list, n);
        return;
    }
    // The entries one after another in the value run, no list beside them; a container too large
    // for one piece of a chunk keeps a list of its entries, which lie in runs of pieces.
    const size_t bytes = n * sizeof(JsonVariant);
    if (bytes <= JsonArena::kMaxPiece) {
        void* run = arena->Take(bytes);
        if (!run) throw std::bad_alloc();
        std::memcpy(run, static_cast<const void*>(built), bytes);
        c->type |= kRun;
        c->list.Set(run, n);
        return;
    }
    auto* list = static_cast<JsonVariant**>(arena->TakeAside(n * sizeof(JsonVariant*)));
    if (!list) throw std::bad_alloc();
    constexpr size_t kPerPiece = JsonArena::kMaxPiece / sizeof(JsonVariant);
    for (size_t from = 0; from < n; from += kPerPiece) {
        const size_t m = std::min(kPerPiece, n - from);
        auto* piece = static_cast<JsonVariant*>(arena->Take(m * sizeof(JsonVariant)));
        if (!piece) throw std::bad_alloc();
        std::memcpy(static_cast<void*>(piece), static_cast<const void*>(&built[from]), m * sizeof(JsonVariant));
        for (size_t i = 0; i < m; ++i) list[from + i] = &piece[i];
    }
    c->type |= kListInArena;
    c->list.Set(list, n);
}

void JsonVariantDropBuilt(JsonArena* arena, JsonVariantStorage* storage, size_t n) {
    auto* built = reinterpret_cast<JsonVariant*>(storage);
    for (size_t i = 0; i < n; ++i) DropBuilt(arena, &built[i]);
}

namespace {

// Takes a pending value's link to its parent (one reference on the parent goes to the caller)
// and ends its pending state. Null when the value is not pending.
JsonVariant* TakeLink(JsonVariant* v, int32_t& index) {
    index = -1;
    if (!(v->type & kPending)) return nullptr;
    v->type &= uint8_t(~kPending);
    NodeExtra* extra = FindExtra(v);
    if (!extra) return nullptr;
    JsonVariant* parent = extra->parent;
    index = extra->index;
    extra->parent = nullptr;
    extra->index = -1;
    return parent;
}

// Puts a value that was pending into its parent: a member by its name, an element at its index
// (nulls fill the gap before it).
bool JoinParent(JsonVariant* p, JsonVariant* cur, int32_t n) {
    const int pt = TypeOf(p);
    if (!IsContainer(pt)) return false;
    Touch(p);
    if (pt == JT_OBJECT) return JsonVariantAddChild(p, cur);
    if (n < 0) return false;
    OwnList(p);
    while (int32_t(p->list.count) < n) {
        JsonVariant* filler = JsonVariantCreate(nullptr, nullptr, JT_NULL);
        if (!filler) return false;
        Push(p, filler);
    }
    if (n < int32_t(p->list.count)) {
        JsonVariant*& slot = p->list.items()[size_t(n)];
        JsonVariant* old = slot;
        slot = HoldIn(p, cur);
        DropHeld(p, old);
    } else {
        Push(p, HoldIn(p, cur));
    }
    return true;
}

}  // namespace

bool JsonVariantAssign(JsonVariant* a, JsonVariant* b) {
    if (a == b) return true;
    if (!a) return false;
    Touch(a);
    if (a->type & kPending) {
        NodeExtra* link = FindExtra(a);
        JsonVariant* p = link ? link->parent : nullptr;
        if (!p || !IsContainer(TypeOf(p))) return false;
    }
    // The link goes first: a value that takes a text has no room left for it.
    int32_t index;
    JsonVariant* parent = TakeLink(a, index);
    if (TypeOf(a) != TypeOf(b)) {
        JsonVariantClear(a);
        SetType(a, TypeOf(b), uint8_t(a->type & ~kTypeMask));
    }
    if (b) JsonVariantCopyFrom(a, b, true);
    if (!parent) return true;

    std::vector<JsonVariant*> setAside;
    bool ok = true;
    JsonVariant* cur = a;
    while (parent) {
        setAside.push_back(parent);
        if (!JoinParent(parent, cur, index)) {
            ok = false;
            break;
        }
        cur = parent;
        parent = TakeLink(cur, index);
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

size_t EscapedLength(std::string_view s) {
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
    template <typename Text>  // JsonText or JsonName
    bool Escaped(const Text& s) {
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

#if defined(__SSE2__)
// Bits of the first n bytes (n <= 16) at p that need an escape: controls, '"', '/' and '\\'.
inline unsigned EscapeBits(const char* p, size_t n) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    const __m128i quote = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
    const __m128i slash = _mm_cmpeq_epi8(x, _mm_set1_epi8('/'));
    const __m128i backslash = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
    const __m128i any = _mm_or_si128(_mm_or_si128(control, quote), _mm_or_si128(slash, backslash));
    const unsigned bits = unsigned(_mm_movemask_epi8(any));
    return n >= 16 ? bits : bits & ((1u << n) - 1);
}
#endif

// Appends to a string. The string is grown ahead in large steps and written through a cursor,
// so a piece costs a bound check and a copy rather than a checked append; the string is cut to
// what was written when the sink goes away.
class StringSink {
public:
    explicit StringSink(std::string& out) : out_(out), len_(out.size()) {}
    ~StringSink() { out_.resize(len_); }
    StringSink(const StringSink&) = delete;
    StringSink& operator=(const StringSink&) = delete;

    bool Put(char c) {
        Room(1)[0] = c;
        ++len_;
        return true;
    }
    bool Put(const char* s, size_t n) {
        std::memcpy(Room(n), s, n);
        len_ += n;
        return true;
    }
    // A stored text as it is.
    bool PutText(const JsonText& s) {
        const size_t n = s.size();
        char* at = Room(n + 16);
        // Fixed moves, no call: an inline text's whole cell, or 16 bytes of a block's.
        if (s.Inline()) std::memcpy(at, s.data(), JsonText::kCellBytes);
        else if (n <= 16) std::memcpy(at, s.data(), 16);
        else std::memcpy(at, s.data(), n);
        len_ += n;
        return true;
    }
    bool Blanks(size_t n) {
        std::memset(Room(n), ' ', n);
        len_ += n;
        return true;
    }
    template <typename Text>  // JsonText or JsonName
    bool Escaped(const Text& s) {
#if defined(__SSE2__)
        // Pieces of 16 bytes are moved whole and checked at once; the first piece that needs an
        // escape, and a tail that cannot be read whole, go the byte-wise way.
        const size_t n = s.size();
        char* at = Room(n + 16);
        char room[16];
        const char* src = s.Readable16(room);
        size_t done = 0;
        while (done < n) {
            std::memcpy(at + done, src + done, 16);
            const size_t piece = std::min<size_t>(16, n - done);
            if (EscapeBits(src + done, piece)) break;
            done += piece;
        }
        len_ += done;
        if (done == n) return true;
        return BufferSink::EscapeInto(*this, s.view().substr(done));
#else
        return BufferSink::EscapeInto(*this, s);
#endif
    }

private:
    char* Room(size_t n) {
        if (out_.size() - len_ < n) [[unlikely]] Grow(n);
        return out_.data() + len_;
    }
    [[gnu::noinline]] void Grow(size_t n) {
        // The whole capacity at once: the string is often reused, and each step of growth fills
        // the new part with zeros before it is written.
        out_.resize(std::max({out_.size() * 2, len_ + n + 4096, out_.capacity()}));
    }
    std::string& out_;
    size_t len_;
};

// The writer's sinks take stored texts through PutText; the bounded buffer copies them plainly.
inline bool PutStored(BufferSink& sink, const JsonText& s) { return sink.Put(s.data(), s.size()); }
inline bool PutStored(StringSink& sink, const JsonText& s) { return sink.PutText(s); }

template <typename Sink>
bool WriteValue(Sink& sink, JsonVariant* v, int depth, bool compact) {
    int type = TypeOf(v);
    if (!v || type < JT_OBJECT || type > JT_NUMBER) return sink.Put("null", 4);
    switch (type) {
        case JT_STRING:
            return sink.Put('"') && sink.Escaped(v->text) && sink.Put('"');
        case JT_BOOL:
        case JT_NUMBER:
            return PutStored(sink, v->text);
        default:
            break;
    }
    const bool object = type == JT_OBJECT;
    if (!sink.Put(object ? '{' : '[')) return false;
    if (!compact && !sink.Put("\r\n", 2)) return false;
    const size_t count = v->list.count;
    for (size_t i = 0; i < count; ++i) {
        JsonVariant* child = KidAt(v, i);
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
    const std::string_view view(text ? text : "", text ? length : 0);
    // A short text (a record's field, a notice's code) is escaped on the stack and appended once:
    // a sink on the string would zero-fill its 4 KB growth step on every call, as the string is
    // cut back to its text when the sink ends.
    constexpr size_t kShort = 128;
    if (view.size() <= kShort) {
        char quoted[kShort * 6 + 2];  // at most six bytes (\u00XX) for each byte, and the quotes
        size_t pos = 0;
        BufferSink sink{quoted, sizeof quoted, pos};
        sink.Put('"');
        BufferSink::EscapeInto(sink, view);
        sink.Put('"');
        out.append(quoted, pos);
        return;
    }
    StringSink sink(out);
    sink.Put('"');
    BufferSink::EscapeInto(sink, view);
    sink.Put('"');
}

bool JsonVariantToString(JsonVariant* v, int compact, std::string& out) {
    out.clear();
    StringSink sink(out);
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
        JsonText& kept = ExtraOf(v).compact;
        kept = text;
        return kept.c_str();
    }
    if (!HoldsText(v)) return "";  // a value of no known type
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
            {
                StringSink sink(out);
                sink.Put('"');
                sink.Escaped(v->text);
                sink.Put('"');
            }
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
    size_t stocked = 0;
    for (LocalSlots* c = pool.caches; c; c = c->next) stocked += c->values.count.load(std::memory_order_relaxed);
    return pool.values.Out() - stocked + JsonArena::LiveValues();
}
