// The change combiner under three threads that request changes at once: the applying code never
// runs twice at once, no requester waits for it, and what is applied last is what was stored
// last.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "shell/ChangeCombiner.h"

TEST(ChangeCombiner, OneApplierAtATimeAndNoChangeLost)
{
    ChangeCombiner combiner;
    std::atomic<int> values[3] = {{0}, {0}, {0}};
    int applied[3] = {0, 0, 0}; // written by the applier only: a second applier would race here
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> applications{0};
    auto apply = [&](std::uint32_t bits) {
        if (inside.fetch_add(1) != 0)
            overlaps.fetch_add(1);
        for (int k = 0; k < 3; ++k)
            if (bits & (1u << k))
                applied[k] = values[k].load();
        applications.fetch_add(1);
        inside.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 3; ++k)
        threads.emplace_back([&, k] {
            for (int round = 1; round <= 20000; ++round)
            {
                values[k].store(round);
                combiner.request(1u << k, apply);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(applied[k], 20000) << k;
    EXPECT_GT(applications.load(), 0);

    // A request that must be done on return is done on return.
    values[1].store(7);
    combiner.requestAndWait(2u, apply);
    EXPECT_EQ(applied[1], 7);
}

// A change requested while another thread applies returns at once, and the applier applies it
// before it returns itself.
TEST(ChangeCombiner, ARequestDuringAnApplicationIsAppliedByTheApplier)
{
    ChangeCombiner combiner;
    std::atomic<int> value{0};
    int applied = 0;
    bool requestedInside = false;
    std::function<void(std::uint32_t)> apply = [&](std::uint32_t bits) {
        if ((bits & 1u) && !requestedInside)
        {
            requestedInside = true;
            // Another thread asks for change 2 now: it must not wait, and must not apply.
            std::thread other([&] {
                value.store(42);
                combiner.request(2u, [&](std::uint32_t) { ADD_FAILURE() << "a second applier"; });
            });
            other.join();
        }
        if (bits & 2u)
            applied = value.load();
    };
    combiner.request(1u, apply);
    EXPECT_EQ(applied, 42);
}
