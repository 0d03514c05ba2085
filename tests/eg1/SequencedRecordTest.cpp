#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "shell/SequencedRecord.h"

namespace
{
// Four values a writer keeps equal: a read that mixed two writes would show unequal ones.
struct Quad
{
    double a, b, c, d;
};

Quad quad(double v)
{
    return Quad{v, v, v, v};
}
} // namespace

TEST(SequencedRecord, ReadsWhatWasWritten)
{
    SequencedRecord<Quad> record(quad(1.0));
    Quad copy = quad(0.0);
    ASSERT_TRUE(record.read(copy));
    EXPECT_EQ(copy.d, 1.0);
    record.write(Quad{2.0, 3.0, 4.0, 5.0});
    ASSERT_TRUE(record.read(copy));
    EXPECT_EQ(copy.a, 2.0);
    EXPECT_EQ(copy.d, 5.0);
}

// A writer on another thread publishes ever larger records as fast as it can while this thread
// reads: every copy taken is one whole record, never older than the one before, and once the
// writer has finished the last record is read.
TEST(SequencedRecord, ReadsNeverMixTwoWrites)
{
    const int writes = 200000;
    SequencedRecord<Quad> record(quad(0.0));
    std::atomic<bool> done{false};
    std::atomic<bool> reading{false};
    std::thread writer([&] {
        // Start writing only once the reader is in its loop, so the two overlap even when this
        // thread would otherwise finish all its writes before the reader is scheduled.
        while (!reading.load())
            std::this_thread::yield();
        for (int i = 1; i <= writes; ++i)
            record.write(quad(i));
        done.store(true);
    });
    // A failed assertion returns early: the writer is still joined, so the failure is reported
    // instead of ending the process.
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{writer};
    Quad copy = quad(0.0);
    double last = 0.0;
    long reads = 0;
    long refused = 0;
    do
    {
        reading.store(true);
        const Quad before = copy;
        if (record.read(copy))
            ++reads;
        else
        {
            ++refused;
            ASSERT_EQ(copy.a, before.a);
        }
        ASSERT_TRUE(copy.a == copy.b && copy.b == copy.c && copy.c == copy.d) << copy.a << " " << copy.d;
        ASSERT_GE(copy.a, last);
        last = copy.a;
    } while (!done.load());
    writer.join();
    ASSERT_TRUE(record.read(copy));
    EXPECT_EQ(copy.a, writes);
    EXPECT_GT(reads + refused, 0);
}

// Two threads write at once (a host setting parameters from its user-interface thread and from
// its audio thread) while a third reads. With one writer in mind, two writers could both take
// the same sequence number and leave it odd for good: from then on no read succeeded and the
// reader kept an old record forever. Now every copy is whole, and afterwards a write is read.
TEST(SequencedRecord, WritersOnTwoThreadsLeaveItReadable)
{
    SequencedRecord<Quad> record(quad(0.0));
    std::atomic<int> running{2};
    auto writer = [&record, &running](double base) {
        for (int i = 0; i < 100000; ++i)
            record.write(quad(base + i));
        running.fetch_sub(1);
    };
    std::thread first(writer, 1e6), second(writer, 2e6);
    Quad copy = quad(0.0);
    bool whole = true;
    while (running.load() > 0)
    {
        record.read(copy);
        whole = whole && copy.a == copy.b && copy.b == copy.c && copy.c == copy.d;
    }
    first.join();
    second.join();
    EXPECT_TRUE(whole) << "a copy mixed two writes";
    record.write(quad(42.0));
    ASSERT_TRUE(record.read(copy));
    EXPECT_EQ(copy.d, 42.0);
}
