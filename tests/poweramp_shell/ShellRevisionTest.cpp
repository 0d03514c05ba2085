// The shell revision driven the way a product and a host use it: a small product whose block
// operation records what it is handed and writes a known function of its input, called directly
// in both precisions, with blocks before the buffers exist, longer than announced, in place, and
// while another thread replaces the buffers.
#include "poweramp/shell/VSTWrapper.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/ConcurrentRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
constexpr int parameterCount = 2;
int parametersDestroyed = 0;

class CountedParameter : public VSTParameter
{
public:
    CountedParameter() : VSTParameter("Gain", "", 0.25) {}
    ~CountedParameter() override { ++parametersDestroyed; }
};

class PlugInProgram : public VSTProgram
{
public:
    PlugInProgram() : VSTProgram(parameterCount) { std::strcpy(name, "Init"); }
};

const PlugInIdentity testIdentity = {parameterCount, fourCharCode('Q', 's', 'T', 's'), "Shell Revision Test",
                                 "Shell Revision Test", "Vorlan", 1010};

// Left out = 2 left in + 1, right out = -right in; records the largest block it was handed and
// checks that it always gets the shell's own buffers.
class TestProduct : public VSTWrapper
{
public:
    TestProduct() : VSTWrapper(nullptr, testIdentity)
    {
        for (int k = 0; k < parameterCount; ++k)
            parameters[k] = new CountedParameter();
        createPrograms<PlugInProgram>();
    }

    void processSound(double** inputs, double** outputs, int n) override
    {
        ++calls;
        largest = n > largest ? n : largest;
        ownBuffers = ownBuffers && inputs == tempInputs && outputs == tempOutputs;
        for (int i = 0; i < n; ++i)
        {
            outputs[0][i] = 2.0 * inputs[0][i] + 1.0;
            outputs[1][i] = -inputs[1][i];
            // The product may work in place on the copies.
            inputs[0][i] = inputs[1][i] = 99.0;
        }
    }

    void setParameter(VstInt32 index, float value) override { parameters[index]->setValue(value); }

    // The product's own buffers; refused for blocks above refuseAbove frames.
    void allocateBlockBuffers(int n) override
    {
        if (n > refuseAbove)
            throw std::bad_alloc();
    }
    int refuseAbove = 1 << 30;

    int calls = 0;
    int largest = 0;
    bool ownBuffers = true;
};

template <typename Sample>
struct Stereo
{
    explicit Stereo(int n) : left(n), right(n), outLeft(n, Sample(7)), outRight(n, Sample(7))
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = static_cast<Sample>(std::sin(0.1 * i) / 3.0);
            right[i] = static_cast<Sample>(std::cos(0.07 * i) / 7.0);
        }
    }
    void process(TestProduct& p)
    {
        Sample* ins[2] = {left.data(), right.data()};
        Sample* outs[2] = {outLeft.data(), outRight.data()};
        if constexpr (sizeof(Sample) == sizeof(float))
            p.processReplacing(ins, outs, static_cast<VstInt32>(left.size()));
        else
            p.processDoubleReplacing(ins, outs, static_cast<VstInt32>(left.size()));
    }
    // Every output is the product's function of its input.
    bool processed() const
    {
        for (std::size_t i = 0; i < left.size(); ++i)
            if (outLeft[i] != static_cast<Sample>(2.0 * static_cast<double>(left[i]) + 1.0) ||
                outRight[i] != static_cast<Sample>(-static_cast<double>(right[i])))
                return false;
        return true;
    }
    bool silent() const
    {
        for (std::size_t i = 0; i < left.size(); ++i)
            if (outLeft[i] != Sample(0) || outRight[i] != Sample(0))
                return false;
        return true;
    }
    std::vector<Sample> left, right, outLeft, outRight;
};
} // namespace

TEST(ShellRevision, BuffersFollowTheBlockSize)
{
    TestProduct p;
    EXPECT_EQ(p.tempInputs[0], nullptr);
    EXPECT_EQ(p.tempInputs[1], nullptr);
    EXPECT_EQ(p.tempOutputs[0], nullptr);
    EXPECT_EQ(p.tempOutputs[1], nullptr);
    p.setBlockSize(512);
    EXPECT_EQ(p.getBlockSize(), 512);
    p.setBlockSize(64);
    EXPECT_EQ(p.getBlockSize(), 64);
    for (double** holder : {p.tempInputs, p.tempOutputs})
        for (int c = 0; c < 2; ++c)
            ASSERT_NE(holder[c], nullptr);
    // Four distinct buffers of 64 doubles (the sanitizer build sees any access past them).
    Stereo<double> block(64);
    block.process(p);
    EXPECT_TRUE(block.processed());
    EXPECT_EQ(p.largest, 64);
    p.setSampleRate(96000.0f);
    EXPECT_EQ(p.getSampleRate(), 96000.0f);
}

TEST(ShellRevision, FloatAndDoubleBlocksAgreeAndTheHostsInputsStay)
{
    TestProduct p;
    p.setBlockSize(256);
    Stereo<float> f(256);
    Stereo<double> d(256);
    const std::vector<float> leftBefore = f.left;
    f.process(p);
    d.process(p);
    EXPECT_TRUE(f.processed());
    EXPECT_TRUE(d.processed());
    EXPECT_EQ(f.left, leftBefore);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(f.outLeft[i], static_cast<float>(2.0 * static_cast<double>(f.left[i]) + 1.0));
    EXPECT_TRUE(p.ownBuffers);
}

TEST(ShellRevision, OneHostBufferAsInputAndOutput)
{
    TestProduct p;
    p.setBlockSize(128);
    std::vector<double> left(128), right(128);
    for (int i = 0; i < 128; ++i)
    {
        left[i] = 0.01 * i;
        right[i] = -0.02 * i;
    }
    double* channels[2] = {left.data(), right.data()};
    p.processDoubleReplacing(channels, channels, 128);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ(left[i], 2.0 * (0.01 * i) + 1.0);
        ASSERT_EQ(right[i], 0.02 * i);
    }
}

TEST(ShellRevision, BlocksBeforeTheBuffersAreSilentAndLongerOnesComeInPieces)
{
    TestProduct p;
    Stereo<float> early(100);
    early.process(p);
    EXPECT_TRUE(early.silent());
    Stereo<float> none(0);
    none.process(p);
    EXPECT_EQ(p.calls, 0);

    // Once there are buffers, a block of 0 frames reaches the product (changes take effect there).
    p.setBlockSize(64);
    for (int precision = 0; precision < 2; ++precision)
    {
        if (precision == 0)
            none.process(p);
        else
            Stereo<double>(0).process(p);
        EXPECT_EQ(p.calls, precision + 1);
        EXPECT_EQ(p.largest, 0);
    }
    for (int n : {1, 63, 64, 65, 1000})
    {
        Stereo<double> block(n);
        p.largest = 0;
        block.process(p);
        EXPECT_TRUE(block.processed()) << n;
        EXPECT_EQ(p.largest, n < 64 ? n : 64) << n;
    }
}

TEST(ShellRevision, BuffersTheProductCannotMakeLeaveSilence)
{
    TestProduct p;
    p.setBlockSize(64);
    p.refuseAbove = 1000;
    EXPECT_THROW(p.setBlockSize(4096), std::bad_alloc);
    Stereo<double> block(100);
    block.process(p);
    EXPECT_TRUE(block.silent());
    p.setBlockSize(128);
    block.process(p);
    EXPECT_TRUE(block.processed());
}

TEST(ShellRevision, ProcessingAllocatesNothing)
{
    TestProduct p;
    p.setBlockSize(512);
    Stereo<float> f(512);
    Stereo<double> d(700);
    testsupport::AllocationScope scope;
    f.process(p);
    d.process(p);
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(ShellRevision, BuffersReplacedWhileBlocksRunNeverMeetABlock)
{
    // The host's user-interface thread changes the block size over and over while its audio
    // thread runs blocks of 256: every block is either processed whole or silent (it came while
    // the buffers were being replaced), and never reaches a freed buffer (the sanitizer build
    // would stop there).
    TestProduct p;
    p.setBlockSize(256);
    bool allWhole = true;
    const int overlapping = testsupport::runAlongside(
        [&](int round) { p.setBlockSize(round % 2 ? 32 : 256); }, 2000,
        [&](int) {
            Stereo<double> block(256);
            block.process(p);
            allWhole = allWhole && (block.silent() || block.processed());
        });
    EXPECT_GE(overlapping, 16);
    EXPECT_TRUE(allWhole);
}

TEST(ShellRevision, DestructionFreesEveryParameterObject)
{
    parametersDestroyed = 0;
    {
        TestProduct p;
        p.setBlockSize(32);
        EXPECT_EQ(p.getParameter(1), 0.25f);
        p.setParameter(1, 0.75f);
        EXPECT_EQ(p.getParameter(1), 0.75f);
    }
    EXPECT_EQ(parametersDestroyed, parameterCount);
}
