// The equaliser's application with its own sections: the whole chain against the same parts run one
// after another by hand, float against double, block lengths, recovery from a NaN in the host's audio,
// and what the audio thread allocates.
#include <gtest/gtest.h>


#include "ApplicationTesting.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ConcurrentRun.h"

namespace {

// The default program's values.
const float defaultProgramValues[25] = {0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f};

// Settings that every section hears: (host index, normalised value).
const std::pair<int, float> audibleSettings[] = {
    {0, 0.7f},   // input +7.2 dB
    {2, 0.6f},   // VOR Hi Boost
    {5, 0.4f},   // VOR Hi Cut Freq.
    {7, 0.5f},   // VOR Lo Boost
    {12, 0.45f}, // RAD Mid Cut
    {13, 0.3f},  // RAD Hi Boost
    {18, 0.25f}, // DIV HP Freq. 150 Hz
    {19, 0.75f}, // DIV LP Freq. 10 kHz
    {21, 0.6f},  // ECC83
    {22, 0.4f},  // output -3.6 dB
};

void set(SolvaneApplication& app, int index, float value)
{
    app.parameters[index]->setNormalizedValue(value);
    app.setParameter(index, value);
}

// 10^(dB/20) of a level's plain value: -18 .. +18 dB over 0..1 in single precision, the exponent dB * 0.05
// formed in single precision and the gain rounded to it.
double levelGain(float normalised)
{
    const float decibels = -18.0f + 36.0f * normalised;
    return static_cast<float>(std::pow(10.0, static_cast<double>(decibels * 0.05f)));
}

// One channel of the chain put together by hand from its own sections, tube stage and oversampler,
// set as the application sets its own: the default program, then the audible settings.
struct HandChain
{
    explicit HandChain(int factor, int block)
        : rad5(44100.0f), vor1e(44100.0f), div3u(44100.0f), tube(44100.0f),
          oversampler(2, oversamplingFilterSpec, 44100.0f)
    {
        float values[25];
        std::copy(defaultProgramValues, defaultProgramValues + 25, values);
        for (const auto& setting : audibleSettings)
            values[setting.first] = setting.second;
        for (int i = 1; i <= 9; ++i)
            vor1e.applyParameter(i - 1, values[i]);
        for (int i = 10; i <= 16; ++i)
            rad5.applyParameter(i - 10, values[i]);
        for (int i = 17; i <= 19; ++i)
            div3u.applyParameter(i - 17, values[i]);
        tube.applyParameter(0, values[20]);
        tube.applyParameter(1, values[21]);
        oversampler.factor = factor;
        tube.setSampleRate(44100.0f * static_cast<float>(factor));
        tube.reset();
        oversampler.setBlockSize(block);
        inputGain = levelGain(values[0]);
        outputGain = levelGain(values[22]);
    }

    std::vector<double> run(std::vector<double> x)
    {
        const int n = static_cast<int>(x.size());
        for (double& v : x)
            v *= inputGain;
        rad5.process(x.data(), x.data(), n);
        vor1e.process(x.data(), x.data(), n);
        void (SRPPStage::*block)(const double*, double*, int) = &SRPPStage::process;
        oversampler.processOversampled(&tube, block, x.data(), x.data(), n);
        std::vector<double> y(n);
        div3u.process(x.data(), y.data(), n);
        for (double& v : y)
            v *= outputGain;
        return y;
    }

    RAD5 rad5;
    VOR1E vor1e;
    DIV3U div3u;
    SRPPStage tube;
    FFTConvolutionFIROversampler<double> oversampler;
    double inputGain, outputGain;
};

// A signal that drives the tube stage into its curve: notes of several partials, peaking near 0.9.
std::vector<double> hotSignal(int n, double phase)
{
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = 0.5 * std::sin(2.0 * M_PI * 220.0 * i / 44100.0 + phase) +
                 0.3 * std::sin(2.0 * M_PI * 1870.0 * i / 44100.0) + 0.1 * std::sin(2.0 * M_PI * 7300.0 * i / 44100.0);
    return out;
}

} // namespace

// Right after construction every section holds the default program's values, at its local index.
TEST(SolvaneChain, SectionsHoldTheDefaultProgram)
{
    SolvaneApplication app;
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(app.vor1eRight.parameters.items[i - 1].value, defaultProgramValues[i]) << i;
    for (int i = 10; i <= 16; ++i)
        EXPECT_EQ(app.rad5Left.parameters.items[i - 10].value, defaultProgramValues[i]) << i;
    for (int i = 17; i <= 19; ++i)
        EXPECT_EQ(app.div3uLeft.parameters.items[i - 17].value, defaultProgramValues[i]) << i;
    // Both of DIV-3U's selectors stand at "Off": it passes its input on.
    EXPECT_EQ(app.div3uLeft.status.load(), 0);
    EXPECT_EQ(app.vor1eLeft.status.load(), 1);
    EXPECT_EQ(app.rad5Right.status.load(), 1);
    EXPECT_EQ(app.oversamplingFactor(), 1);
}

// The application's output is, sample for sample, input level, RAD-5, VOR-1E, the tube stage (inside
// the oversampler at 2x), DIV-3U and output level, each part run by hand: in stereo each channel through
// its own parts, in mono the left channel on both outputs; float blocks give the same narrowed to float.
TEST(SolvaneChain, TheWholeChainIsItsPartsInOrder)
{
    for (int factor : {1, 2})
        for (bool mono : {false, true})
        {
            SCOPED_TRACE(std::to_string(factor) + (mono ? " mono" : " stereo"));
            SolvaneApplication app;
            for (const auto& setting : audibleSettings)
                set(app, setting.first, setting.second);
            set(app, 23, factor == 2 ? 1.0f : 0.0f);
            set(app, 24, mono ? 0.0f : 1.0f);
            app.setBlockSize(128);
            SolvaneApplication floats;
            for (const auto& setting : audibleSettings)
                set(floats, setting.first, setting.second);
            set(floats, 23, factor == 2 ? 1.0f : 0.0f);
            set(floats, 24, mono ? 0.0f : 1.0f);
            floats.setBlockSize(128);
            HandChain left(factor, 128), right(factor, 128);
            for (int b = 0; b < 6; ++b)
            {
                const std::vector<double> l = hotSignal(128, 0.1 * b), r = hotSignal(128, 1.0 + 0.1 * b);
                const std::vector<float> lf(l.begin(), l.end()), rf(r.begin(), r.end());
                auto out = runDoubleBlock(app, l, r);
                auto outFloat = runFloatBlock(floats, lf, rf);
                const std::vector<double> expectedLeft = left.run(l);
                const std::vector<double> expectedRight = mono ? expectedLeft : right.run(r);
                EXPECT_EQ(out.first, expectedLeft) << b;
                EXPECT_EQ(out.second, expectedRight) << b;
                // The float application read the inputs rounded to float: the same chain on those.
                for (int i = 0; i < 128; ++i)
                    EXPECT_NEAR(outFloat.first[i], out.first[i], 1e-5) << b << " " << i;
            }
        }
}

// Blocks of any length give the same output: at the host rate exactly, at 2x within the rounding of
// the oversampler's transforms, whose length follows the block size.
TEST(SolvaneChain, BlockLengthsDoNotChangeTheOutput)
{
    const std::vector<double> signal = hotSignal(2048, 0.3);
    for (int factor : {1, 2})
    {
        SCOPED_TRACE(factor);
        std::vector<std::vector<double>> outputs;
        for (const std::vector<int>& lengths :
             {std::vector<int>{512}, std::vector<int>{64}, std::vector<int>{1, 7, 100, 33, 64, 300, 17}})
        {
            SolvaneApplication app;
            for (const auto& setting : audibleSettings)
                set(app, setting.first, setting.second);
            set(app, 23, factor == 2 ? 1.0f : 0.0f);
            app.setBlockSize(*std::max_element(lengths.begin(), lengths.end()));
            std::vector<double> out;
            for (size_t done = 0, k = 0; done < signal.size(); ++k)
            {
                const size_t n = std::min(static_cast<size_t>(lengths[k % lengths.size()]), signal.size() - done);
                std::vector<double> part(signal.begin() + long(done), signal.begin() + long(done + n));
                auto y = runDoubleBlock(app, part, part);
                out.insert(out.end(), y.first.begin(), y.first.end());
                done += n;
            }
            outputs.push_back(out);
        }
        for (size_t v = 1; v < outputs.size(); ++v)
            for (size_t i = 0; i < signal.size(); ++i)
            {
                if (factor == 1)
                    ASSERT_EQ(outputs[v][i], outputs[0][i]) << v << " " << i;
                else
                    ASSERT_NEAR(outputs[v][i], outputs[0][i], 1e-9) << v << " " << i;
            }
    }
}

// A NaN in the host's audio is answered with one repaired block on its channel, after which the channel
// comes back: the same input on both channels, the NaN only in the left, and a little later the left
// output is the right one again, within what the tube stage's Newton tolerance leaves between two
// solutions started apart (the output peaks near 1.5). (The tube stage holds its last output for a sample it cannot solve, so
// without the look at what it is fed the left channel would stay on one value.)
TEST(SolvaneChain, ANaNFromTheHostIsRecovered)
{
    for (int factor : {1, 2})
    {
        SCOPED_TRACE(factor);
        SolvaneApplication app;
        for (const auto& setting : audibleSettings)
            set(app, setting.first, setting.second);
        set(app, 23, factor == 2 ? 1.0f : 0.0f);
        app.setBlockSize(256);
        const std::vector<double> signal = hotSignal(44100, 0.0);
        double largestGap = 0.0;
        for (int b = 0; b + 256 <= 44100; b += 256)
        {
            std::vector<double> part(signal.begin() + b, signal.begin() + b + 256), left = part;
            if (b == 2560)
                left[10] = std::numeric_limits<double>::quiet_NaN();
            auto out = runDoubleBlock(app, left, part);
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_TRUE(std::isfinite(out.first[i]));
                if (b >= 22050)
                    largestGap = std::max(largestGap, std::fabs(out.first[i] - out.second[i]));
            }
        }
        EXPECT_LT(largestGap, 1e-4);
    }
}

// The audio thread allocates nothing: not in steady processing, not in the blocks after changes of the
// levels, routing, tube stage and oversampling, and not in the block that takes up a change of an
// equaliser setting with a refactorisation of the section's network, nor in the cross-fade after it.
TEST(SolvaneChain, TheAudioThreadNeverAllocates)
{
    SolvaneApplication app;
    app.setBlockSize(256);
    std::vector<float> left(256), right(256), outLeft(256), outRight(256);
    for (int i = 0; i < 256; ++i)
    {
        left[i] = static_cast<float>(0.5 * std::sin(0.07 * i));
        right[i] = static_cast<float>(0.5 * std::cos(0.05 * i));
    }
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outLeft.data(), outRight.data()};
    MultichannelAudioBuffer<float> block(2, 2, 256, ins, outs);
    auto blocks = [&](int count) {
        testsupport::AllocationScope scope;
        for (int b = 0; b < count; ++b)
            app.processReplacing(block);
        return scope.allocations();
    };
    blocks(4); // the first block takes up the settings of construction
    EXPECT_EQ(blocks(8), 0u);
    for (const std::pair<int, float>& change : {std::make_pair(0, 0.8f), {22, 0.3f}, {24, 0.0f}, {23, 1.0f},
                                               {21, 0.2f}, {20, 0.0f}, {20, 1.0f}, {24, 1.0f}, {23, 0.0f}})
    {
        set(app, change.first, change.second);
        EXPECT_EQ(blocks(2), 0u) << change.first;
    }
    for (const std::pair<int, float>& change : {std::make_pair(2, 0.9f), {12, 0.7f}, {18, 0.5f}})
    {
        set(app, change.first, change.second);
        EXPECT_EQ(blocks(1), 0u) << change.first << ": the refactorisation";
        EXPECT_EQ(blocks(24), 0u) << change.first << ": the cross-fade, if the change started one";
    }
}

// The host's user-interface thread switches the tube stage, its type and the oversampling, moves the
// equaliser settings, and changes rate and block size, while the audio thread runs blocks. No change
// meets a running block (the sanitizer build would see a freed predictor or work buffer in use), every
// block is finite, and the tube stages end where the last changes put them.
TEST(SolvaneChain, ChangesFromAnotherThreadNeverMeetABlock)
{
    SolvaneApplication app;
    app.setBlockSize(64);
    const std::vector<double> signal = hotSignal(64, 0.0);
    bool finite = true;
    const int overlapping = testsupport::runAlongside(
        [&](int round) {
            set(app, 21, static_cast<float>(round % 4) * 0.25f);
            set(app, 23, round % 3 == 0 ? 0.0f : 1.0f);
            set(app, 20, round % 5 == 0 ? 0.0f : 1.0f);
            set(app, 2 + round % 8, static_cast<float>(round % 7) / 6.0f);
            set(app, 11 + round % 6, static_cast<float>(round % 5) / 4.0f);
            if (round % 10 == 0)
                app.setSampleRate(round % 20 == 0 ? 48000.0f : 44100.0f);
            app.setBlockSize(round % 2 == 0 ? 32 : 64);
        },
        100,
        [&](int) {
            auto out = runDoubleBlock(app, signal, signal);
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite(out.first[i]) && std::isfinite(out.second[i]);
        });
    EXPECT_GE(overlapping, 16);
    EXPECT_TRUE(finite);
    set(app, 20, 1.0f);
    set(app, 23, 1.0f);
    set(app, 21, 0.0f);
    EXPECT_EQ(app.oversamplingFactor(), 2);
    EXPECT_EQ(app.latency, 64);
    EXPECT_EQ(app.tubeStageLeft.triodeType, SRPPModeling::ECC81);
    EXPECT_EQ(app.tubeStageRight.triodeType, SRPPModeling::ECC81);
    EXPECT_EQ(app.tubeStageLeft.circuit.getState(), app.tubeStageRight.circuit.getState());
}

// A host block of 0 frames runs the chain with 0 frames and writes nothing: a section's pending change is
// taken up there (its cascade rebuilt, as every block with the section on rebuilds it first), in float
// and double blocks, stereo and mono, before any frame of audio comes.
TEST(SolvaneChain, ABlockOfNoFramesTakesUpPendingChanges)
{
    for (const bool doubleBlocks : {false, true})
        for (const float routing : {1.0f, 0.0f})
        {
            SCOPED_TRACE(testing::Message() << (doubleBlocks ? "double" : "float") << " routing " << routing);
            SolvaneApplication app;
            app.setBlockSize(64);
            set(app, 24, routing);
            // Until the cross-fades the default program started are over (a change waits for them).
            for (int b = 0; b < 200; ++b)
                runDoubleBlock(app, sine(64, 0.3, 0.01), sine(64, 0.3, 0.01));
            ASSERT_FALSE(app.vor1eLeft.model.crossfading || app.rad5Left.model.crossfading ||
                         app.div3uLeft.model.crossfading || app.vor1eRight.model.crossfading);
            set(app, 2, 0.8f);  // VOR Hi Boost
            set(app, 12, 0.4f); // RAD Mid Cut
            set(app, 19, 0.6f); // DIV LP Freq.
            ASSERT_TRUE(app.vor1eLeft.model.coefficientsChanged.load());
            float floatOut = -7.0f;
            double doubleOut = -7.0;
            float* floatOuts[2] = {&floatOut, &floatOut};
            double* doubleOuts[2] = {&doubleOut, &doubleOut};
            if (doubleBlocks)
            {
                MultichannelAudioBuffer<double> none(2, 2, 0, doubleOuts, doubleOuts);
                app.processDoubleReplacing(none);
            }
            else
            {
                MultichannelAudioBuffer<float> none(2, 2, 0, floatOuts, floatOuts);
                app.processReplacing(none);
            }
            EXPECT_FALSE(app.vor1eLeft.model.coefficientsChanged.load());
            EXPECT_FALSE(app.rad5Left.model.coefficientsChanged.load());
            EXPECT_FALSE(app.div3uLeft.model.coefficientsChanged.load());
            // Mono runs the left instances only.
            EXPECT_EQ(app.vor1eRight.model.coefficientsChanged.load(), routing == 0.0f);
            EXPECT_EQ(floatOut, -7.0f);
            EXPECT_EQ(doubleOut, -7.0);
        }
}
