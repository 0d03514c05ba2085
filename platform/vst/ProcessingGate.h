#pragma once

#include <atomic>
#include <thread>

// Keeps the audio thread's blocks apart from a change of what they run on (buffers resized, an
// engine retuned) made on another thread, without the audio thread ever waiting. The audio thread
// enters the gate for each block and leaves it at the block's end; a change holds the gate for
// its duration: the hold waits (yielding) until the running block has left, and a block that comes
// while the gate is held is refused (the caller answers it with silence). One change holds the
// gate at a time; a second waits for the first.
class ProcessingGate
{
public:
    // Audio thread: true when the block may run (until leave()), false while a change holds the
    // gate. Never waits.
    bool enter()
    {
        if ((bits.fetch_or(audioInside, std::memory_order_acquire) & changeInside) == 0)
            return true;
        bits.fetch_and(~audioInside, std::memory_order_release);
        return false;
    }

    // Audio thread: the block that enter() let in has ended.
    void leave() { bits.fetch_and(~audioInside, std::memory_order_release); }

    // Any thread but the audio thread, for the life of a change (when `held`): holds the gate and
    // waits until no block runs.
    class Hold
    {
    public:
        explicit Hold(ProcessingGate& gate_, bool held_ = true) : gate(gate_), held(held_)
        {
            if (!held)
                return;
            while (gate.bits.fetch_or(changeInside, std::memory_order_acquire) & changeInside)
                std::this_thread::yield();
            while (gate.bits.load(std::memory_order_acquire) & audioInside)
                std::this_thread::yield();
        }
        ~Hold()
        {
            if (held)
                gate.bits.fetch_and(~changeInside, std::memory_order_release);
        }

        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ProcessingGate& gate;
        const bool held;
    };

private:
    static constexpr unsigned audioInside = 1u;
    static constexpr unsigned changeInside = 2u;
    std::atomic<unsigned> bits{0};
};
