/*
 * Tests FFTConvolutionFIROversampler<double> against a chain built from direct convolutions: stuff
 * zeros to double the rate, apply an up filter scaled by 2, run a per-sample stage, apply the down
 * filter, then keep the even samples. The stage structs record how the oversampler calls them
 * (count, largest block, buffer pointers), and runMono feeds a signal in calls whose lengths cycle
 * through a pattern, in place or not. The tests cover settings and convolver partitioning,
 * latency, rejection of aliases and images, the stereo and both-channels forms, factor 1, factor
 * changes followed by reset, stages that write nothing, buffer reservation, freedom from
 * allocation after setBlockSize, and latency taken from the largest taps.
 */
#include "dsp/FFTConvolutionFIROversampler.h"
#include "dsp/WindowFunctions.h"

#include "tests/support/AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using testsignals::directConvolution;
using testsignals::maxAbsDifference;
using testsignals::noise;
using testsignals::sine;
using testsignals::toneAmplitude;

// Given to every oversampler built here; ApplicationSettings expects 129 taps in each of its four
// convolvers, matching the 129-tap Kaiser lowpass that applicationFilter builds for the reference
// chain.
const int applicationFIR[4] = {129, 129, windowKaiser, windowKaiser};

using Oversampler = FFTConvolutionFIROversampler<double>;

// Exposes the oversampler's four convolvers by index, 0 to 3 in the order up left, down left, up
// right, down right, so tests can read their taps, block size, FFT size and partition count.
class InspectableOversampler : public Oversampler
{
public:
    using Oversampler::Oversampler;
    const FFTConvolver<double>& convolver(int index) const
    {
        const FFTConvolver<double>* all[] = {&upL, &downL, &upR, &downR};
        return *all[index];
    }
};

// A high-rate processor applying a memoryless function, recording how it was called.
struct PointwiseStage
{
    explicit PointwiseStage(double (*f)(double)) : function(f) {}
    // The recorded values let tests check that high-rate blocks stay within 2 * blockSize, and
    // that factor 1 hands over the caller's own buffers and length unchanged.
    void process(double* in, double* out, int n)
    {
        ++calls;
        largestCall = std::max(largestCall, n);
        lastIn = in;
        lastOut = out;
        lastN = n;
        for (int i = 0; i < n; ++i)
            out[i] = function(in[i]);
    }
    double (*function)(double);
    int calls = 0;
    int largestCall = 0;
    double* lastIn = nullptr;
    double* lastOut = nullptr;
    int lastN = 0;
};

double identity(double x) { return x; }
double square(double x) { return x * x; }
double halfInverted(double x) { return -0.5 * x; }
// Fills the high-rate output with a constant that would show in a later block if leftover
// work-buffer contents were passed on.
double seven(double) { return 7.0; }

// Writes nothing, like a stage in a state it does not process.
struct SilentStage
{
    // Leaves out untouched, so the result shows what the oversampler put in the output buffer
    // before the call.
    void process(double*, double*, int) {}
};

// Keeps a copy of everything it is given at the high rate.
struct RecordingStage
{
    void process(double* in, double* out, int n)
    {
        // At factor 2, 8192 host samples arrive here as 16384 high-rate samples.
        seen.insert(seen.end(), in, in + n);
        std::copy(in, in + n, out);
    }
    std::vector<double> seen;
};

std::vector<double> applicationFilter()
{
    std::vector<double> h(129);
    designLowpassFIR(h.data(), 129, windowKaiser, 0.25f);
    return h;
}

// The oversampler's chain by its definition, with direct convolutions: zero-stuff by 2, up filter
// (times 2), the function, down filter, keep the even samples.
std::vector<double> referenceOversampling(const std::vector<double>& x, double (*f)(double))
{
    const std::vector<double> h = applicationFilter();
    // The up filter is doubled to make up for the half of the stuffed samples that are zero.
    std::vector<double> up(h);
    for (double& v : up)
        v *= 2.0;
    std::vector<double> stuffed(2 * x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        stuffed[2 * i] = x[i];
    std::vector<double> high = directConvolution(stuffed, up);
    for (double& v : high)
        v = f(v);
    const std::vector<double> low = directConvolution(high, h);
    std::vector<double> y(x.size());
    // Keeping samples 0, 2, 4, ... leaves the filters' delay in y, so the reference carries the
    // same latency as the oversampler and is compared sample for sample.
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = low[2 * i];
    return y;
}

// Runs x through the mono form in calls whose lengths cycle through `pattern`, in place when asked.
template <class Stage>
std::vector<double> runMono(Oversampler& oversampler, Stage& stage, const std::vector<double>& x,
                            const std::vector<int>& pattern, bool inPlace = false)
{
    // Out of place, the output starts at 999 so that any sample the oversampler fails to write
    // shows as a mismatch; in place, the input is read back out of y.
    std::vector<double> y = inPlace ? x : std::vector<double>(x.size(), 999.0);
    size_t done = 0;
    for (size_t call = 0; done < x.size(); ++call)
    {
        // The last call is cut to what remains: with pattern {300, 17, 1, 299}, lengths cycle
        // until 5000 samples are used.
        const int n = std::min<int>(pattern[call % pattern.size()], int(x.size() - done));
        const double* in = inPlace ? y.data() + done : x.data() + done;
        // The input is const_cast because processOversampled takes non-const pointers; in place,
        // input and output point to the same samples.
        oversampler.processOversampled(&stage, &Stage::process, const_cast<double*>(in), y.data() + done, n);
        done += size_t(n);
    }
    return y;
}

TEST(FFTConvolutionFIROversampler, ApplicationSettings)
{
    InspectableOversampler oversampler(2, applicationFIR, 44100.0f);
    EXPECT_EQ(oversampler.maxFactor, 2);
    EXPECT_EQ(oversampler.factor, 2);
    // The rule tested in LatencyComesFromTheLargestTaps, (up peak index + down peak index) /
    // maxFactor, gives (64 + 64) / 2 = 64 when both 129-tap filters peak at their middle tap.
    EXPECT_EQ(oversampler.latency, 64);
    EXPECT_EQ(oversampler.sampleRate, 44100.0f);
    oversampler.setBlockSize(512);
    EXPECT_EQ(oversampler.blockSize, 512);
    // Capacity is blockSize times factor: 512 * 2 = 1024 high-rate samples.
    EXPECT_EQ(oversampler.getCapacity(), 1024);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(oversampler.convolver(i).getTapCount(), 129);
        EXPECT_EQ(oversampler.convolver(i).getBlockSize(), 512);
        EXPECT_EQ(oversampler.convolver(i).getFFTSize(), 1024);
        // All 129 taps fit one partition of 512, and the FFT size is twice the partition length.
        EXPECT_EQ(oversampler.convolver(i).getPartitionCount(), 1);
    }
    oversampler.setBlockSize(300);
    // An announced size of 300 still gives convolver blocks of 512.
    EXPECT_EQ(oversampler.convolver(0).getBlockSize(), 512);
    oversampler.setBlockSize(32);
    // With 32-sample partitions, 129 taps need ceil(129 / 32) = 5 of them.
    EXPECT_EQ(oversampler.convolver(3).getPartitionCount(), 5);
}

TEST(FFTConvolutionFIROversampler, MatchesTheDirectChainForEveryBlocking)
{
    struct Case
    {
        int blockSize;
        std::vector<int> calls;
        bool inPlace;
    };
    // Call lengths below, equal to and above the announced size, with odd lengths such as 17 and 1
    // so calls end inside convolver blocks; in-place and separate buffers alternate.
    const std::vector<Case> cases = {
        {512, {512}, false}, {300, {300}, true}, {300, {300, 17, 1, 299}, false}, {64, {64, 13, 40}, true},
        {32, {32}, false},   {1, {1}, false},    {4096, {4096, 1000}, true},
    };
    const std::vector<double> x = noise(5000, 3);
    for (double (*f)(double) : {identity, square})
    {
        const std::vector<double> expected = referenceOversampling(x, f);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "block " << c.blockSize << (f == square ? " square" : " identity"));
            Oversampler oversampler(2, applicationFIR, 48000.0f);
            oversampler.setBlockSize(c.blockSize);
            PointwiseStage stage(f);
            // FFT convolution and direct convolution differ only by rounding, hence the tolerance
            // of 1e-12.
            EXPECT_LE(maxAbsDifference(runMono(oversampler, stage, x, c.calls, c.inPlace), expected), 1e-12);
            // Even when host calls are longer than announced, the stage sees at most 2 * blockSize
            // samples per call.
            EXPECT_LE(stage.largestCall, 2 * c.blockSize);
        }
    }
}

TEST(FFTConvolutionFIROversampler, IdentityDelaysTheInputByTheReportedLatency)
{
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(256);
    PointwiseStage stage(identity);

    std::vector<double> impulse(1024, 0.0);
    impulse[0] = 1.0;
    const std::vector<double> response = runMono(oversampler, stage, impulse, {256});
    const auto peak = std::max_element(response.begin(), response.end(),
                                       [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(peak - response.begin(), oversampler.latency);
    // The peak of the whole cascade lands on the reported latency but is not exactly 1, hence the
    // tolerance of 0.02.
    EXPECT_NEAR(*peak, 1.0, 0.02);

    // Band-limited signals come out delayed by the latency, from low up to near the top of the band.
    for (double frequency : {0.01, 0.1, 0.3, 0.45})
    {
        SCOPED_TRACE(frequency);
        Oversampler fresh(2, applicationFIR, 44100.0f);
        fresh.setBlockSize(256);
        const std::vector<double> x = sine(8192, frequency);
        const std::vector<double> y = runMono(fresh, stage, x, {256});
        double worst = 0.0;
        // The first 1000 samples are skipped while the filters' start-up transient dies away; each
        // output is compared with the input 64 samples earlier.
        for (size_t i = 1000; i < y.size(); ++i)
            worst = std::max(worst, std::fabs(y[i] - x[i - 64]));
        EXPECT_LT(worst, 1e-3);
    }
}

TEST(FFTConvolutionFIROversampler, HarmonicsAboveTheHostBandDoNotAliasBack)
{
    // Squaring a sine of 0.4 (cycles per host sample) at the doubled rate makes a component at
    // 0.8, above the host Nyquist frequency; without the down filter it would fold to 0.2.
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(512);
    PointwiseStage stage(square);
    const std::vector<double> x = sine(16384, 0.4);
    const std::vector<double> y = runMono(oversampler, stage, x, {512});
    EXPECT_NEAR(toneAmplitude(y, 4096, 8192, 0.0) / 2.0, 0.5, 1e-3);  // the DC of sin^2
    // 0.2 is where the component at 0.8 would fold; 3e-5 of a unit amplitude is below -90 dB.
    EXPECT_LT(toneAmplitude(y, 4096, 8192, 0.2), 3e-5);              // below -90 dB
}

TEST(FFTConvolutionFIROversampler, TheUpFilterRemovesTheImageAboveTheHostBand)
{
    // A sine at 0.45 of the host rate is 0.225 of the doubled rate; zero-stuffing adds its image at 0.275.
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(512);
    RecordingStage stage;
    runMono(oversampler, stage, sine(8192, 0.45), {512});
    ASSERT_EQ(stage.seen.size(), 16384u);
    EXPECT_NEAR(toneAmplitude(stage.seen, 4096, 8192, 0.225), 1.0, 1e-3);
    // The zero-stuffing image lies at 0.5 - 0.225 = 0.275 of the doubled rate.
    EXPECT_LT(toneAmplitude(stage.seen, 4096, 8192, 0.275), 3e-5);
}

TEST(FFTConvolutionFIROversampler, StereoEqualsTwoMonoChannels)
{
    const std::vector<double> left = noise(3000, 1), right = noise(3000, 2);
    Oversampler stereo(2, applicationFIR, 44100.0f), monoL(2, applicationFIR, 44100.0f),
        monoR(2, applicationFIR, 44100.0f);
    for (Oversampler* o : {&stereo, &monoL, &monoR})
        o->setBlockSize(200);
    PointwiseStage stageL(identity), stageR(halfInverted);
    std::vector<double> outL = left, outR = right;
    for (size_t done = 0; done < left.size(); done += 200)
        stereo.processOversampled(&stageL, &PointwiseStage::process, &stageR, &PointwiseStage::process,
                                  outL.data() + done, outR.data() + done, outL.data() + done, outR.data() + done, 200);
    PointwiseStage separateL(identity), separateR(halfInverted);
    // The stereo form must give bit-for-bit the same result as two mono oversamplers with the same
    // blocking.
    EXPECT_EQ(outL, runMono(monoL, separateL, left, {200}));
    EXPECT_EQ(outR, runMono(monoR, separateR, right, {200}));
}

// One processor of both channels gives what the stereo form gives with a processor per channel: with
// processors that remember (so the order of the pieces matters), at factors 2 and 1, host blocks longer than
// announced, in place or not; both channels' high-rate blocks reach the processor in one call, and nothing
// allocates. A processor that writes nothing passes the inputs on.
TEST(FFTConvolutionFIROversampler, BothChannelsTogetherEqualTheStereoForm)
{
    // Its state y makes each output depend on all earlier samples, so pieces handed over in a
    // different order or split would change the result.
    struct Smoother
    {
        void process(const double* in, double* out, int n)
        {
            for (int i = 0; i < n; ++i)
                out[i] = y = 0.9 * y + in[i] * in[i];
        }
        double y = 0.0;
    };
    const std::vector<double> left = noise(2000, 11), right = noise(2000, 12);
    for (int factor : {2, 1})
        for (bool inPlace : {true, false})
        {
            SCOPED_TRACE(std::to_string(factor) + (inPlace ? " in place" : ""));
            Oversampler together(2, applicationFIR, 44100.0f), apart(2, applicationFIR, 44100.0f);
            for (Oversampler* o : {&together, &apart})
            {
                // The factor is set before setBlockSize so that the work buffers are sized for it.
                o->factor = factor;
                o->setBlockSize(64);
            }
            Smoother smootherL, smootherR, apartL, apartR;
            int calls = 0;
            auto both = [&](const double* inL, const double* inR, double* outL, double* outR, int n) {
                ++calls;
                smootherL.process(inL, outL, n);
                smootherR.process(inR, outR, n);
            };
            std::vector<double> outL(left.size()), outR(right.size()), expectedL = left, expectedR = right;
            if (inPlace)
            {
                outL = left;
                outR = right;
            }
            // One cycle covers 421 frames, so 2000 frames take 4 cycles plus 64, 100, 7 and 145:
            // 20 host blocks. At 2x, each cycle gives 1 + 2 + 1 + 4 pieces of at most 64 frames,
            // and the remainder gives 1 + 2 + 1 + 3, which makes 39.
            const int lengths[] = {64, 100, 7, 250};
            // Created after all vectors exist, so only allocations inside the processing loop are
            // counted.
            testsupport::AllocationScope scope;
            for (size_t done = 0, k = 0; done < left.size(); ++k)
            {
                const int n = std::min<int>(lengths[k % 4], int(left.size() - done));
                double* inL = inPlace ? outL.data() + done : const_cast<double*>(left.data() + done);
                double* inR = inPlace ? outR.data() + done : const_cast<double*>(right.data() + done);
                together.processOversampledTogether(both, inL, inR, outL.data() + done, outR.data() + done, n);
                // The reference runs in place on copies of the inputs, with a separate Smoother
                // per channel.
                apart.processOversampled(&apartL, &Smoother::process, &apartR, &Smoother::process,
                                         expectedL.data() + done, expectedR.data() + done, expectedL.data() + done,
                                         expectedR.data() + done, n);
                done += size_t(n);
            }
            EXPECT_EQ(scope.allocations(), 0u);
            EXPECT_EQ(outL, expectedL);
            EXPECT_EQ(outR, expectedR);
            // At 2x one call per piece of at most 64 frames (39 of them), at 1x one per host block (20).
            EXPECT_EQ(calls, factor == 2 ? 39 : 20);
        }

    // A processor that writes nothing passes both channels' inputs on, as in the stereo form.
    Oversampler together(2, applicationFIR, 44100.0f), apart(2, applicationFIR, 44100.0f);
    together.setBlockSize(64);
    apart.setBlockSize(64);
    SilentStage silentL, silentR;
    std::vector<double> outL(left.size()), outR(right.size()), expectedL(left.size()), expectedR(right.size());
    for (size_t done = 0; done < left.size(); done += 100)
    {
        double* inL = const_cast<double*>(left.data() + done);
        double* inR = const_cast<double*>(right.data() + done);
        // The empty processor writes nothing, so the output must equal what the stereo form gives
        // with two SilentStages.
        together.processOversampledTogether([](const double*, const double*, double*, double*, int) {}, inL, inR,
                                            outL.data() + done, outR.data() + done, 100);
        apart.processOversampled(&silentL, &SilentStage::process, &silentR, &SilentStage::process, inL, inR,
                                 expectedL.data() + done, expectedR.data() + done, 100);
    }
    EXPECT_EQ(outL, expectedL);
    EXPECT_EQ(outR, expectedR);
}

TEST(FFTConvolutionFIROversampler, FactorOneRunsTheProcessorOnTheCallersBuffers)
{
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(64);
    oversampler.factor = 1;
    PointwiseStage stage(halfInverted);
    std::vector<double> in = noise(1000, 4), out(1000);
    oversampler.processOversampled(&stage, &PointwiseStage::process, in.data(), out.data(), 1000);
    // At factor 1 the stage runs once over all 1000 samples, on the caller's own pointers,
    // although the announced block size is 64.
    EXPECT_EQ(stage.calls, 1);
    EXPECT_EQ(stage.lastIn, in.data());
    EXPECT_EQ(stage.lastOut, out.data());
    EXPECT_EQ(stage.lastN, 1000);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], -0.5 * in[i]);

    PointwiseStage left(identity), right(identity);
    std::vector<double> inR(10), outL(10), outR(10);
    oversampler.processOversampled(&left, &PointwiseStage::process, &right, &PointwiseStage::process, in.data(),
                                   inR.data(), outL.data(), outR.data(), 10);
    EXPECT_EQ(left.lastIn, in.data());
    EXPECT_EQ(left.lastOut, outL.data());
    EXPECT_EQ(right.lastIn, inR.data());
    EXPECT_EQ(right.lastOut, outR.data());
}

TEST(FFTConvolutionFIROversampler, AChangeOfFactorStartsFromCleanFilters)
{
    // Short blocks: the filters span several partitions and calls end inside convolver blocks,
    // so earlier input lives in the filters' history.
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(32);
    PointwiseStage stage(identity);
    runMono(oversampler, stage, noise(1000, 5), {20});

    // To factor 1: the processor alone.
    oversampler.factor = 1;
    // After a change of factor, the work buffers are reserved for blockSize * factor and then
    // reset is called, before any more processing.
    oversampler.reserveWorkBuffers(oversampler.blockSize * oversampler.factor);
    oversampler.reset();
    const std::vector<double> between = noise(100, 6);
    // Without filters, the identity stage returns the input exactly.
    EXPECT_EQ(runMono(oversampler, stage, between, {20}), between);

    // Back to 2: the output is that of a new oversampler, with nothing of the earlier signal in it.
    oversampler.factor = 2;
    oversampler.reserveWorkBuffers(oversampler.blockSize * oversampler.factor);
    oversampler.reset();
    const std::vector<double> after = noise(1000, 7);
    Oversampler fresh(2, applicationFIR, 44100.0f);
    fresh.setBlockSize(32);
    PointwiseStage freshStage(identity);
    // Exact equality with a fresh oversampler shows that reset left no trace of the earlier signal
    // in the filters.
    EXPECT_EQ(runMono(oversampler, stage, after, {20}), runMono(fresh, freshStage, after, {20}));
}

TEST(FFTConvolutionFIROversampler, HostBlocksLongerThanAnnouncedAreProcessedInPieces)
{
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(64);
    PointwiseStage stage(identity);
    const std::vector<double> x = noise(3000, 8);
    const std::vector<double> y = runMono(oversampler, stage, x, {1000, 64, 1500}, true);
    EXPECT_LE(maxAbsDifference(y, referenceOversampling(x, identity)), 1e-12);
    // Host calls of 1000 and 1500 are cut into pieces of 64 host samples, which means 128
    // high-rate samples per stage call.
    EXPECT_EQ(stage.largestCall, 128);
}

TEST(FFTConvolutionFIROversampler, AProcessorThatWritesNothingPassesItsInputOn)
{
    // First block through a stage writing 7s, then one through a stage that writes nothing: the
    // second block must not carry the 7s (or anything else left in the work buffers) along; it
    // comes out as with an identity stage.
    const std::vector<double> x = noise(1024, 9);
    const std::vector<double> first(x.begin(), x.begin() + 512), second(x.begin() + 512, x.end());
    Oversampler tested(2, applicationFIR, 44100.0f), reference(2, applicationFIR, 44100.0f);
    tested.setBlockSize(512);
    reference.setBlockSize(512);
    PointwiseStage sevens(seven), sevensAgain(seven), pass(identity);
    SilentStage silent;
    runMono(tested, sevens, first, {512});
    runMono(reference, sevensAgain, first, {512});
    // Compared with an identity stage, the result must match exactly: the 7s in the work buffers
    // must not reach the output.
    EXPECT_EQ(runMono(tested, silent, second, {512}), runMono(reference, pass, second, {512}));
}

TEST(FFTConvolutionFIROversampler, BeforeSetUpTheOutputIsSilence)
{
    // -1 means setBlockSize is never called; in both cases blockSize stays 0.
    for (int announced : {-1, 0})
    {
        Oversampler oversampler(2, applicationFIR, 44100.0f);
        if (announced >= 0)
            oversampler.setBlockSize(announced);
        EXPECT_EQ(oversampler.blockSize, 0);
        PointwiseStage stage(identity);
        const std::vector<double> x = noise(100, 1);
        // The 999s are overwritten with zeros, and the stage is never called.
        EXPECT_EQ(runMono(oversampler, stage, x, {100}), std::vector<double>(100, 0.0));
        EXPECT_EQ(stage.calls, 0);
    }
}

TEST(FFTConvolutionFIROversampler, ReservingWorkBuffersNeverShrinksAndLeavesTheStreamAlone)
{
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(256);
    EXPECT_EQ(oversampler.getCapacity(), 512);
    PointwiseStage stage(square);
    const std::vector<double> x = noise(2048, 10);
    std::vector<double> y(x.size());
    for (size_t done = 0; done < x.size(); done += 256)
    {
        if (done == 512)
        {
            // A request below the current capacity of 512 leaves it unchanged.
            oversampler.reserveWorkBuffers(100);
            EXPECT_EQ(oversampler.getCapacity(), 512);
        }
        if (done == 1024)
        {
            // A larger request raises the capacity in the middle of the stream, and the final
            // comparison shows the filter state is kept.
            oversampler.reserveWorkBuffers(3000);
            EXPECT_EQ(oversampler.getCapacity(), 3000);
        }
        oversampler.processOversampled(&stage, &PointwiseStage::process, const_cast<double*>(x.data() + done),
                                       y.data() + done, 256);
    }
    EXPECT_LE(maxAbsDifference(y, referenceOversampling(x, square)), 1e-12);
}

TEST(FFTConvolutionFIROversampler, NothingAllocatesAfterSetBlockSize)
{
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(128);
    PointwiseStage left(square), right(identity);
    std::vector<double> a = noise(1000, 1), b = noise(1000, 2);
    // Counting starts after setBlockSize and after the vectors exist; calls of 1000 samples are
    // cut into pieces that fit the capacity.
    testsupport::AllocationScope guard;
    for (int n : {128, 1, 77, 1000})
    {
        oversampler.processOversampled(&left, &PointwiseStage::process, a.data(), a.data(), n);
        oversampler.processOversampled(&left, &PointwiseStage::process, &right, &PointwiseStage::process, a.data(),
                                       b.data(), a.data(), b.data(), n);
    }
    oversampler.factor = 1;
    oversampler.reserveWorkBuffers(oversampler.blockSize);
    oversampler.reset();
    oversampler.processOversampled(&left, &PointwiseStage::process, a.data(), a.data(), 128);
    oversampler.factor = 2;
    // Reserving at most the existing capacity, followed by reset, must not allocate either.
    oversampler.reserveWorkBuffers(oversampler.blockSize * 2);
    oversampler.reset();
    oversampler.processOversampled(&left, &PointwiseStage::process, a.data(), a.data(), 128);
    EXPECT_EQ(guard.allocations(), 0u);
}

struct StageInterface
{
    virtual ~StageInterface() = default;
    virtual void process(double* in, double* out, int n) = 0;
};

struct DoublingStage : StageInterface
{
    void process(double* in, double* out, int n) override
    {
        ++calls;
        for (int i = 0; i < n; ++i)
            out[i] = 2.0 * in[i];
    }
    int calls = 0;
};

TEST(FFTConvolutionFIROversampler, VirtualBlockFunctionsDispatchToTheObject)
{
    Oversampler oversampler(2, applicationFIR, 44100.0f);
    oversampler.setBlockSize(64);
    DoublingStage stage;
    StageInterface* base = &stage;
    std::vector<double> x = noise(64, 3), y(64);
    // A member pointer to a virtual function still reaches DoublingStage's override through the
    // base pointer.
    oversampler.processOversampled(base, &StageInterface::process, x.data(), y.data(), 64);
    EXPECT_EQ(stage.calls, 1);
}

TEST(FFTConvolutionFIROversampler, LatencyComesFromTheLargestTaps)
{
    struct Case
    {
        std::vector<double> up, down;
        int maxFactor;
        int latency;
    };
    // Latency is (index of the largest-magnitude up tap + index of the largest-magnitude down tap)
    // / maxFactor, with integer division; on a tie, the earlier index wins: {1, -1} gives 0 and
    // {0, 0, 0, 5, -5} gives 3, so (0 + 3) / 2 = 1.
    const std::vector<Case> cases = {
        {{0, -3, 1}, {2, 0, 0, 0, 0}, 2, 0},        // the negative peak is larger: index 1
        {{1, -1}, {0, 0, 0, 5, -5}, 2, 1},          // equal magnitudes: the maximum counts
        {{0, 0, 4, 0, -4.5, 0}, {0, 0, 0, 0, 0, 0, 1}, 2, 5},  // (4 + 6) / 2
        {{0, 1, 0}, {0, 0, 1, 0}, 3, 1},            // (1 + 2) / 3
    };
    for (const Case& c : cases)
    {
        Oversampler oversampler(c.maxFactor, applicationFIR, 44100.0f);
        // setFilters replaces the filters given at construction and works out the latency again
        // from the new taps.
        oversampler.setFilters(c.up.data(), int(c.up.size()), c.down.data(), int(c.down.size()));
        EXPECT_EQ(oversampler.latency, c.latency);
    }
}

}  // namespace
