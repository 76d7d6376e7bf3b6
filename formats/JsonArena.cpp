// Chunks of parsed documents and the cache that keeps freed ones for the next document.
#include "formats/JsonArena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#include "platform/sys/Sanitizers.h"
#if defined(QOR_ADDRESS_SANITIZER) && defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define QOR_LSAN_ROOTS 1
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Room at a chunk's start for its arena's address (see JsonArena::Of), kept at the carving grain.
constexpr size_t kHeader = 32;
// Room at a chunk's end that is never handed out, so the 16 bytes past any piece can be read.
constexpr size_t kTail = 16;
// Above this a piece gets a block of its own, so one long text does not waste most of a chunk.
constexpr size_t kLargePiece = JsonArena::kMaxPiece;

std::atomic<size_t> g_liveValues{0};

// Chunks are mapped from the system rather than taken from the heap: the chunks a cache keeps
// would otherwise pin the heap's top, and every other large allocation of the process would fault
// its pages in again after each trim of the heap.
void* MapChunk() {
    const size_t span = 2 * JsonArena::kChunkBytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + JsonArena::kChunkBytes - 1) & ~uintptr_t(JsonArena::kChunkBytes - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t tail = aligned + JsonArena::kChunkBytes;
    if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
    return reinterpret_cast<void*>(aligned);
}
void UnmapChunk(void* chunk) { munmap(chunk, JsonArena::kChunkBytes); }

// The leak checker scans the heap, stacks and globals, not anonymous mappings: a heap block that
// only a document's values point to (the arena's own lists, a long text, a value from the shared
// pool put into the document) would be reported leaked while the document is alive. A chunk in
// use is therefore one of its roots; a chunk back in the cache is not, so stale pointers there
// hide no real leak.
// `scanned` true when the chunk is handed out, false when it goes back to the cache.
void MarkRoot(void* chunk, bool scanned) {
#ifdef QOR_LSAN_ROOTS
    if (scanned) {
        __lsan_register_root_region(chunk, JsonArena::kChunkBytes);
    } else {
        __lsan_unregister_root_region(chunk, JsonArena::kChunkBytes);
    }
#else
    (void)chunk;
    (void)scanned;
#endif
}

// Chunks of released documents. A freed chunk is poisoned for the address sanitizer until it is
// handed out again, so a value used after its document went is caught in the tests.
class ChunkCache {
public:
    void* Take() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!free_.empty()) {
                void* chunk = free_.back();
                free_.pop_back();
                ASAN_UNPOISON_MEMORY_REGION(chunk, JsonArena::kChunkBytes);
                MarkRoot(chunk, true);
                return chunk;
            }
        }
        void* chunk = MapChunk();
        if (chunk) MarkRoot(chunk, true);
        return chunk;
    }
    void Give(void* chunk) {
        MarkRoot(chunk, false);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (free_.size() < JsonArena::kCacheBytes / JsonArena::kChunkBytes) {
                // Reserved once for the whole cache, so giving a chunk back never allocates.
                if (free_.capacity() == 0) free_.reserve(JsonArena::kCacheBytes / JsonArena::kChunkBytes);
                free_.push_back(chunk);
                ASAN_POISON_MEMORY_REGION(chunk, JsonArena::kChunkBytes);
                return;
            }
        }
        UnmapChunk(chunk);
    }

private:
    std::mutex lock_;
    std::vector<void*> free_;
};

// Never destroyed: a document held by an object that outlives the other statics, released while
// the process ends, still gives its chunks back. The system takes the mappings with the process.
ChunkCache& Cache() {
    static ChunkCache* const cache = new ChunkCache;
    return *cache;
}

}  // namespace

JsonArena* JsonArena::Open() {
    void* chunk = Cache().Take();
    if (!chunk) return nullptr;
    static_assert(kHeader >= sizeof(JsonArena*));
    char* base = static_cast<char*>(chunk);
    const size_t self = (sizeof(JsonArena) + 31) & ~size_t(31);
    JsonArena* arena;
    try {
        arena = new (base + kHeader) JsonArena();
        arena->chunks_.reserve(8);
    } catch (const std::bad_alloc&) {
        Cache().Give(chunk);
        return nullptr;
    }
    *reinterpret_cast<JsonArena**>(base) = arena;
    arena->chunks_.push_back(chunk);
    arena->next_ = base + kHeader + self;
    arena->limit_ = base + kChunkBytes - kTail;
    return arena;
}

void* JsonArena::TakeSlow(char*& next, char*& limit, size_t bytes) {
    if (!open_) return nullptr;
    try {
        if (bytes > kLargePiece) {
            large_.reserve(large_.size() + 1);
            if (bytes > SIZE_MAX - 64) return nullptr;
            void* block = std::aligned_alloc(32, (bytes + kTail + 31) & ~size_t(31));
            if (block) large_.push_back(block);
            return block;
        }
        chunks_.reserve(chunks_.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    void* chunk = Cache().Take();
    if (!chunk) return nullptr;
    chunks_.push_back(chunk);
    char* base = static_cast<char*>(chunk);
    *reinterpret_cast<JsonArena**>(base) = this;
    next = base + kHeader + bytes;
    limit = base + kChunkBytes - kTail;
    return base + kHeader;
}

void JsonArena::Close() {
    if (!open_) return;
    open_ = false;
    limit_ = next_;  // every later Take goes the slow way and is refused
    asideLimit_ = asideNext_;
    g_liveValues.fetch_add(values_, std::memory_order_relaxed);
}

void JsonArena::Unhold() {
    if (outside_.fetch_sub(1, std::memory_order_acq_rel) == 1) Free();
}

void JsonArena::Free() {
    if (!open_) g_liveValues.fetch_sub(values_, std::memory_order_relaxed);
    for (void* block : large_) std::free(block);
    // The arena lives in its first chunk: its lists are moved out before that chunk goes.
    std::vector<void*> chunks = std::move(chunks_);
    this->~JsonArena();
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) Cache().Give(*it);
}

size_t JsonArena::LiveValues() { return g_liveValues.load(std::memory_order_relaxed); }
