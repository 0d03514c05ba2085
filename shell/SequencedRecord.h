#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

// A record of values that a setter writes as a whole (the derived values it recomputes, on the
// host's user-interface thread) and another thread reads as a whole (the audio thread), with no
// lock and the reader never waiting. A writer makes the sequence number odd while it writes and
// even again after; a reader that finds it odd, or changed by the end of its copy, knows the copy
// may mix two writes and keeps the record it had, taking the new one on a later read. Several
// threads may write at once (a host setting parameters from two threads): a writer claims the
// odd number from an even one, and waits, yielding, while another writer holds it.
// The record is held as 64-bit words with atomic access, so no side races on plain memory.
template <class Record>
class SequencedRecord
{
    static_assert(std::is_trivially_copyable<Record>::value, "a plain record");
    static_assert(sizeof(Record) % sizeof(std::uint64_t) == 0, "a record of 64-bit values");
    static constexpr std::size_t wordCount = sizeof(Record) / sizeof(std::uint64_t);

public:
    explicit SequencedRecord(const Record& initial) { storeWords(initial); }

    SequencedRecord(const SequencedRecord&) = delete;
    SequencedRecord& operator=(const SequencedRecord&) = delete;

    // Publishes a new record (any thread; writers take turns).
    void write(const Record& value)
    {
        std::uint32_t s = sequence.load(std::memory_order_relaxed);
        while ((s & 1u) != 0 || !sequence.compare_exchange_weak(s, s + 1, std::memory_order_relaxed))
        {
            if ((s & 1u) != 0)
            {
                std::this_thread::yield();
                s = sequence.load(std::memory_order_relaxed);
            }
        }
        std::atomic_thread_fence(std::memory_order_release);
        storeWords(value);
        sequence.store(s + 2, std::memory_order_release);
    }

    // Copies the last record published into `copy` and answers true, unless a write overlapped
    // the copy: then `copy` is left as it was and the answer is false.
    bool read(Record& copy) const
    {
        const std::uint32_t before = sequence.load(std::memory_order_acquire);
        if (before & 1u)
            return false;
        std::uint64_t words[wordCount];
        for (std::size_t i = 0; i < wordCount; ++i)
            words[i] = stored[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) != before)
            return false;
        std::memcpy(&copy, words, sizeof copy);
        return true;
    }

private:
    void storeWords(const Record& value)
    {
        std::uint64_t words[wordCount];
        std::memcpy(words, &value, sizeof words);
        for (std::size_t i = 0; i < wordCount; ++i)
            stored[i].store(words[i], std::memory_order_relaxed);
    }

    std::atomic<std::uint32_t> sequence{0};
    std::atomic<std::uint64_t> stored[wordCount];
};
