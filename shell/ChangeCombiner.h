#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// Applies changes that any thread may request (a host sets parameters from its user-interface
// thread, from its audio thread between blocks, and sometimes from two threads at once) one
// application at a time, without a requesting thread ever waiting for another. A change is a
// bit of a 32-bit word: the requester marks it pending; whichever thread finds no application
// under way becomes the applier and applies every pending bit until none is left, reading the
// latest stored values each time. A requester that finds an application under way returns at
// once: the applier sees its bit before it stops. So the state that results is always the one
// the latest stored values give, and the code that applies changes never runs twice at once.
class ChangeCombiner
{
public:
    // Marks `bits` pending and, unless another thread is applying, applies (apply(word) with
    // the bits taken) until nothing is pending. Never waits.
    template <class Apply>
    void request(std::uint32_t bits, Apply&& apply)
    {
        pending.fetch_or(bits, std::memory_order_seq_cst);
        drain(apply);
    }

    // The same, but returns only once the bits have been applied, by this thread or by the
    // applier that held them (waits, yielding, for an application under way). For changes a
    // caller must see done on return; never for the audio thread.
    template <class Apply>
    void requestAndWait(std::uint32_t bits, Apply&& apply)
    {
        pending.fetch_or(bits, std::memory_order_seq_cst);
        while (applying.exchange(true, std::memory_order_seq_cst))
            std::this_thread::yield();
        applyPending(apply);
        drain(apply);
    }

private:
    // Becomes the applier unless one is under way, and applies until nothing is pending.
    template <class Apply>
    void drain(Apply& apply)
    {
        while (pending.load(std::memory_order_seq_cst) != 0)
        {
            if (applying.exchange(true, std::memory_order_seq_cst))
                return; // the applier under way sees the bits before it stops
            applyPending(apply);
        }
    }

    // Applies what is pending (the caller is the applier) and stops being the applier.
    template <class Apply>
    void applyPending(Apply& apply)
    {
        const std::uint32_t bits = pending.exchange(0, std::memory_order_seq_cst);
        if (bits != 0)
            apply(bits);
        applying.store(false, std::memory_order_seq_cst);
    }

    std::atomic<std::uint32_t> pending{0};
    std::atomic<bool> applying{false};
};
