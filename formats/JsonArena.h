// The memory of one parsed JSON document: its values, their texts and their child lists, carved
// from large chunks and given back whole when nothing outside the document refers to any of it.
//
// Ownership: the arena counts the references to its values that come from outside its own
// containers (the document's root, a value a caller took with JsonVariantGetMember and still
// holds, a value put into another document, a pending value's link to its parent). While that
// count is above zero the arena lives; when it falls to zero no caller can reach any of its
// values, and the arena goes at once: no value is visited unless one was changed after the parse
// (see MarkWalk). Values themselves still keep their reference counts, so a value taken out of the
// document and kept after the document is released stays valid (it keeps the arena, not a copy).
//
// Carving is for the parsing thread only, between Open and Close; the counts may move on any
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class JsonArena {
public:
    // Chunks are aligned to their size, so a value's arena is found from its address.
    static constexpr size_t kChunkBytes = size_t(64) << 10;
    // Freed chunks kept for the next document, so a parse does not fault its pages in again: about
    // what the values of a 15 MB answer take. The values' pool before the arenas kept every node it
    // ever made; this keeps no more than that and gives back what is above it.
    static constexpr size_t kCacheBytes = size_t(64) << 20;
    // The most that Take and TakeAside hand out from a chunk; a larger piece is a block of its own
    // from the heap, where a value could not find its arena from its address.
    static constexpr size_t kMaxPiece = kChunkBytes / 8;

    // A new arena holding one outside reference, the opener's; null when memory runs out.
    static JsonArena* Open();
    // The arena of memory handed out by Take in one of its chunks (not for a large block).
    static JsonArena* Of(const void* p) {
        return *reinterpret_cast<JsonArena* const*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunkBytes - 1));
    }

    // 8-byte aligned memory, while open; null when memory runs out or the arena is closed. The 16
    // bytes past every piece may be read (never written): a text is then read in whole 16-byte
    // moves up to its end.
    void* Take(size_t bytes) { return Carve(next_, limit_, bytes); }
    // The same from a run of chunks of its own, for what the values point to (their longer texts,
    // their child lists): a walk over the document then reads the values in one run and what they
    // point to in another, both in the order they were made, and each run is fetched ahead.
    void* TakeAside(size_t bytes) { return Carve(asideNext_, asideLimit_, bytes); }
    // Ends carving: later growth of the document's values goes to the shared pool.
    void Close();
    // Whether a parse of this many bytes is worth an arena: a small document would hold a whole
    // chunk for a few values, so it takes its values from the shared pool instead.
    static bool WorthFor(size_t inputBytes) { return inputBytes >= kChunkBytes / 4; }
    bool IsOpen() const { return open_; }

    void Hold() { outside_.fetch_add(1, std::memory_order_relaxed); }
    // Drops an outside reference; the last one frees the arena and everything in it.
    void Unhold();
    int64_t Outside() const { return outside_.load(std::memory_order_acquire); }

    // Set once a value of the arena holds something the arena does not own (a text or list from
    // the pool, a value of another document, a kept compact text): from then on a released value
    // is cleared one by one, as values outside any arena are.
    void MarkWalk() { walk_.store(true, std::memory_order_relaxed); }
    bool NeedsWalk() const { return walk_.load(std::memory_order_relaxed); }

    // Counts the values made in the arena, for the live-value count of leak checks (published
    // when the arena closes).
    void CountValue() { ++values_; }
    // Values in closed arenas that are alive now.
    static size_t LiveValues();

private:
    JsonArena() = default;
    ~JsonArena() = default;
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;
    static constexpr size_t kWriteAhead = 1024;
    void* Carve(char*& next, char*& limit, size_t bytes) {
        bytes = (bytes + 7) & ~size_t(7);
        if (size_t(limit - next) >= bytes) [[likely]] {
            void* p = next;
            next += bytes;
            __builtin_prefetch(next + kWriteAhead, 1);
            return p;
        }
        return TakeSlow(next, limit, bytes);
    }
    // A new chunk for the run whose carving position and end are `next` and `limit`.
    void* TakeSlow(char*& next, char*& limit, size_t bytes);
    void Free();

    char* next_ = nullptr;  // carving position in the current chunk
    char* limit_ = nullptr;
    char* asideNext_ = nullptr;  // carving position in the current chunk for texts and lists
    char* asideLimit_ = nullptr;
    bool open_ = true;
    std::atomic<bool> walk_{false};
    std::atomic<int64_t> outside_{1};
    size_t values_ = 0;
    std::vector<void*> chunks_;  // the first holds this object
    std::vector<void*> large_;   // blocks too large for a chunk, from the heap
};
