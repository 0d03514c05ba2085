// The equaliser's whole chain against recorded renders: for each tube type, oversampling off and 2x, and
// stereo and mono routing, a fixed script of blocks of uneven lengths (some longer than announced) with
// parameter changes that start the sections' cross-fades, a change of tube type, of oversampling and of the
// tube stage's status, a hot stretch, a NaN in one channel and a huge sample in the other. Every output
// sample's bits go into one hash per case. The hashes were taken from the chain as it stood before its
// processing was made faster, so that any change of the numbers shows here; a change of sound that is meant
// has to record them anew (a failure prints the hash it found). The stereo cases were recorded anew when a
// block beyond the tube stage's range (the huge sample) came to start its channel afresh, and again when a
// grid beyond the supply came to stand at the supply: the huge sample's block sounds as the circuit does,
// and the right channel's samples after it differ from the earlier recording by at most 1e-13 (its tube
// stage's first guess after the restart extrapolates from that sample's solution); every other block is as
// it was, bit for bit.
// The chain's numbers also depend on the machine: the mathematics library and the transforms choose their
// code by processor. The recordings hold on machines whose probe of those gives the recorded value; on others
// the case is skipped, and the live comparisons of the parts (tube stages in pairs against one by one, the
// stereo oversampler against two mono ones, the interleaved cascade against section after section) remain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ApplicationTesting.h"
#include "dsp/FFTConvolver.h"
#include "tests/support/SampleHash.h"

namespace {

using testsupport::SampleHash;

void set(SolvaneApplication& app, int index, float value)
{
    app.parameters[index]->setNormalizedValue(value);
    app.setParameter(index, value);
}

// The mathematics library's functions the chain uses and a convolver's transforms, over fixed arguments.
std::uint64_t machineProbe()
{
    SampleHash hash;
    testsupport::addMathLibraryProbe(hash);
    std::vector<double> taps(129), signal(512), out(512);
    for (size_t i = 0; i < taps.size(); ++i)
        taps[i] = std::sin(0.37 * static_cast<double>(i) + 0.1) / (1.0 + static_cast<double>(i));
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::cos(0.011 * static_cast<double>(i * i));
    FFTConvolver<double> convolver;
    convolver.setTaps(taps.data(), static_cast<int>(taps.size()));
    convolver.setBlockSize(128);
    for (int b = 0; b < 4; ++b)
        convolver.process(signal.data() + 128 * b, out.data() + 128 * b, 128);
    hash.add(out);
    return hash.value;
}

// Notes with partials, left and right apart in pitch and level so that their Newton solutions differ.
std::vector<double> notes(int n, long start, double amplitude, double pitch)
{
    std::vector<double> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(start + i) / 44100.0;
        out[static_cast<size_t>(i)] = amplitude * (0.6 * std::sin(2.0 * M_PI * pitch * t) +
                                                   0.3 * std::sin(2.0 * M_PI * 3.01 * pitch * t + 0.4) +
                                                   0.1 * std::sin(2.0 * M_PI * 7.3 * pitch * t));
    }
    return out;
}

// The render of one case: tube type, oversampling factor, mono routing.
std::uint64_t render(int type, int factor, bool mono)
{
    SolvaneApplication app;
    set(app, 21, 0.25f * static_cast<float>(type) + 0.1f);
    set(app, 23, factor == 2 ? 1.0f : 0.0f);
    set(app, 24, mono ? 0.0f : 1.0f);
    set(app, 18, 0.25f); // DIV-3U on: high pass
    app.setBlockSize(96);
    const int lengths[] = {96, 1, 37, 96, 200, 64, 5, 96, 80, 13, 96, 96, 250, 96, 31, 96};
    SampleHash hash;
    long position = 0;
    for (int b = 0; b < 40; ++b)
    {
        switch (b)
        {
        case 3:
            set(app, 2, 0.8f); // VOR-1E Hi Boost: both VOR-1E sections cross-fade
            break;
        case 6:
            set(app, 12, 0.6f); // RAD-5 Mid Cut
            set(app, 19, 0.6f); // DIV-3U low pass
            break;
        case 9:
            set(app, 21, 0.25f * static_cast<float>((type + 1) % 4) + 0.1f);
            break;
        case 12:
            set(app, 23, factor == 2 ? 0.0f : 1.0f);
            break;
        case 15:
            set(app, 0, 1.0f); // input +18 dB: the tube stage driven hard
            break;
        case 19:
            set(app, 0, 0.5f);
            set(app, 23, factor == 2 ? 1.0f : 0.0f);
            break;
        case 24:
            set(app, 20, 0.0f); // tube stage off
            break;
        case 27:
            set(app, 20, 1.0f);
            break;
        case 30:
            set(app, 7, 0.3f); // VOR-1E Lo Boost
            set(app, 21, 0.25f * static_cast<float>(type) + 0.1f);
            break;
        default:
            break;
        }
        const int n = lengths[b % 16];
        std::vector<double> left = notes(n, position, 0.9, 196.0);
        std::vector<double> right = notes(n, position + 5000, 0.5, 329.6);
        if (b == 21)
            left[static_cast<size_t>(n / 2)] = std::numeric_limits<double>::quiet_NaN();
        if (b == 22)
            right[0] = 1e300;
        if (b == 33)
            left[static_cast<size_t>(n - 1)] = std::numeric_limits<double>::infinity();
        const auto out = runDoubleBlock(app, left, right);
        hash.add(out.first);
        hash.add(out.second);
        position += n;
    }
    return hash.value;
}

} // namespace

TEST(SolvaneRenderReference, EveryCaseRendersAsRecorded)
{
    const std::uint64_t recordedProbe = 0x7fd2a31ae8028467u;
    const std::uint64_t probe = machineProbe();
    if (probe != recordedProbe)
        GTEST_SKIP() << "recorded on a machine whose mathematics library or transforms differ (probe 0x" << std::hex
                     << probe << ")";
    // [type][factor - 1][mono]
    const std::uint64_t recorded[4][2][2] = {
        {{0x42d3c3b4ba0f795cu, 0xe7d90119bd2ff6b1u}, {0x26022d368a56e3f7u, 0x3230d41f3f5878b9u}},
        {{0x60120700578012c6u, 0x62d8e83fd4f259b5u}, {0xcc35d681632a8951u, 0x82f2ab7e7ec36b11u}},
        {{0x95aed45acca498fau, 0xb951ad907f9cca65u}, {0x21499ec4e57b1170u, 0xaf5554665bb20801u}},
        {{0x2e7a931a2ec96e67u, 0x87e798d2a1035be9u}, {0x4411047b5de80208u, 0x21195b039a738a95u}},
    };
    for (int type = 0; type < 4; ++type)
        for (int factor : {1, 2})
            for (bool mono : {false, true})
            {
                const std::uint64_t got = render(type, factor, mono);
                EXPECT_EQ(got, recorded[type][factor - 1][mono ? 1 : 0])
                    << "type " << type << ", factor " << factor << (mono ? ", mono" : ", stereo") << ": 0x"
                    << std::hex << got << "u";
            }
}
