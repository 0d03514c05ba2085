// The application core: work buffers and the float and double host blocks, the events between the
// editor, the application and the wrapper, and program selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "ApplicationTesting.h"
#include "tests/support/AllocationCounter.h"

namespace {

// The default program's values, typed from its table (not read from the code).
const float defaultProgramValues[25] = {0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f};

std::vector<std::pair<int, float>> defaultProgramApplied()
{
    std::vector<std::pair<int, float>> out;
    for (int i = 0; i < 25; ++i)
        out.push_back({i, defaultProgramValues[i]});
    return out;
}

} // namespace

TEST(AudioApplication, StartsStereoWithoutLatencyTailOrProgram)
{
    CoreApplication app(false, false);
    EXPECT_EQ(app.processingMode.load(), 3);
    EXPECT_EQ(app.latency, 0);
    EXPECT_EQ(app.tailSize, 0);
    EXPECT_EQ(app.blockSize, 0);
    EXPECT_EQ(app.currentProgram, -1);
    EXPECT_EQ(app.editor, nullptr);
    EXPECT_EQ(app.parameters.getSize(), 25);
    EXPECT_EQ(app.getSampleRate(), 44100.0);
    ASSERT_EQ(app.programBank.programs.items.getSize(), 1);
    EXPECT_EQ(textOf(app.programBank.name), "Default");
    EXPECT_EQ(textOf(app.programBank.programs.items[0].name), "Default");
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(app.inputBuffers[c], nullptr);
        EXPECT_EQ(app.outputBuffers[c], nullptr);
    }
}

// Selecting program 0 pushes every record's value, in index order, into the parameter, the audio chain
// and the editor; selecting it again does nothing, and applyCurrentProgram always applies every record.
TEST(AudioApplication, ProgramSelectionAppliesEveryRecordByIndex)
{
    CoreApplication app;
    EXPECT_EQ(app.currentProgram, 0);
    EXPECT_EQ(app.applied, defaultProgramApplied());
    EXPECT_EQ(app.spy->moved, defaultProgramApplied());
    // Parameter 4's own default is 0.5; the program holds 1.0.
    EXPECT_EQ(app.parameters[4]->getNormalizedValue(), 1.0f);
    EXPECT_TRUE(app.spy->events.empty()) << "nothing is posted by a selection";

    app.applied.clear();
    app.spy->moved.clear();
    app.setCurrentProgram(0);
    EXPECT_TRUE(app.applied.empty());
    EXPECT_TRUE(app.spy->moved.empty());

    app.programBank.programs.items[0].parameters.items[7].value = 0.25f;
    app.applyCurrentProgram();
    std::vector<std::pair<int, float>> expected = defaultProgramApplied();
    expected[7].second = 0.25f;
    EXPECT_EQ(app.applied, expected);
    EXPECT_EQ(app.spy->moved, expected);

    // An index that names no program changes nothing.
    app.applied.clear();
    for (int index : {1, -1, 1000})
        app.setCurrentProgram(index);
    EXPECT_EQ(app.currentProgram, 0);
    EXPECT_TRUE(app.applied.empty());
}

// The work buffers hold twice the block size brought up to a multiple of 4 doubles, aligned for vectors.
TEST(AudioApplication, WorkBuffersHoldTwiceTheBlockSize)
{
    const int cases[][2] = {{512, 1024}, {3, 8}, {1, 4}, {2, 4}, {64, 128}, {0, 0}};
    for (const auto& c : cases)
    {
        CoreApplication app;
        app.setBlockSize(c[0]);
        EXPECT_EQ(app.blockSize, c[0]);
        EXPECT_EQ(app.bufferFrames, c[1]) << c[0];
        for (int ch = 0; ch < 2 && c[1] > 0; ++ch)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(app.inputBuffers[ch]) % 16, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(app.outputBuffers[ch]) % 16, 0u);
        }
    }
}

// A float block reaches processDouble as a double block over the work buffers and the host's outputs
// receive the work outputs narrowed to float; a double block is copied instead. The host may pass the
// same buffers for input and output.
TEST(AudioApplication, HostBlocksPassThroughTheWorkBuffers)
{
    CoreApplication app;
    app.setBlockSize(16);
    std::vector<double> left = sine(16, 0.7, 0.031), right = sine(16, 0.3, 0.07, 1.0);
    std::vector<float> leftFloat(left.begin(), left.end()), rightFloat(right.begin(), right.end());

    auto floats = runFloatBlock(app, leftFloat, rightFloat);
    ASSERT_EQ(app.seenBlocks.size(), 1u);
    EXPECT_EQ(app.seenBlocks[0].numInputs, 2);
    EXPECT_EQ(app.seenBlocks[0].numOutputs, 2);
    EXPECT_EQ(app.seenBlocks[0].numFrames, 16);
    EXPECT_TRUE(app.seenBlocks[0].onInputBuffers);
    EXPECT_TRUE(app.seenBlocks[0].onOutputBuffers);
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(floats.first[k], static_cast<float>(CoreApplication::scale * static_cast<double>(leftFloat[k])));
        EXPECT_EQ(floats.second[k], static_cast<float>(CoreApplication::scale * static_cast<double>(rightFloat[k]) + 1));
    }

    auto doubles = runDoubleBlock(app, left, right);
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(doubles.first[k], CoreApplication::scale * left[k]);
        EXPECT_EQ(doubles.second[k], CoreApplication::scale * right[k] + 1);
    }

    // In place: the host's input buffers are its output buffers.
    std::vector<float> inPlaceLeft = leftFloat, inPlaceRight = rightFloat;
    float* channels[2] = {inPlaceLeft.data(), inPlaceRight.data()};
    MultichannelAudioBuffer<float> inPlace(2, 2, 16, channels, channels);
    app.processReplacing(inPlace);
    EXPECT_EQ(inPlaceLeft, floats.first);
    EXPECT_EQ(inPlaceRight, floats.second);
}

// Before the first setBlockSize a block is silence; a block longer than announced is processed in
// pieces of the block size, with the same result as the blocks one at a time. A host with fewer
// channels reads silence for the missing input and gets its own outputs only.
TEST(AudioApplication, BlocksBeforeSetUpOrLongerThanAnnouncedAreSafe)
{
    CoreApplication app;
    auto silent = runFloatBlock(app, std::vector<float>(40, 0.5f), std::vector<float>(40, 0.5f));
    EXPECT_EQ(silent.first, std::vector<float>(40, 0.0f));
    EXPECT_EQ(silent.second, std::vector<float>(40, 0.0f));
    EXPECT_TRUE(app.seenBlocks.empty());

    app.setBlockSize(8);
    std::vector<double> left = sine(45, 0.9, 0.013), right = sine(45, 0.4, 0.021);
    auto whole = runDoubleBlock(app, left, right);
    ASSERT_EQ(app.seenBlocks.size(), 6u);
    for (size_t b = 0; b < 6; ++b)
        EXPECT_EQ(app.seenBlocks[b].numFrames, b < 5 ? 8 : 5);
    for (int k = 0; k < 45; ++k)
    {
        EXPECT_EQ(whole.first[k], CoreApplication::scale * left[k]);
        EXPECT_EQ(whole.second[k], CoreApplication::scale * right[k] + 1);
    }

    std::vector<double> mono = sine(8, 0.5, 0.1), outs[3];
    for (auto& out : outs)
        out.assign(8, -7.0);
    double* ins[1] = {mono.data()};
    double* outPointers[3] = {outs[0].data(), outs[1].data(), outs[2].data()};
    MultichannelAudioBuffer<double> narrow(1, 3, 8, ins, outPointers);
    app.processDoubleReplacing(narrow);
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(outs[0][k], CoreApplication::scale * mono[k]);
        EXPECT_EQ(outs[1][k], 1.0) << "input 1 reads as silence";
        EXPECT_EQ(outs[2][k], 0.0) << "an output the application does not have is silent";
    }
}

// While a change from the user-interface thread holds the processing mutex, a block comes out silent
// at once instead of waiting for it, and the next block runs again.
TEST(AudioApplication, ABlockDuringAChangeIsSilentAndDoesNotWait)
{
    CoreApplication app;
    app.setBlockSize(32);
    {
        std::unique_lock<std::mutex> change = app.holdChain();
        std::pair<std::vector<float>, std::vector<float>> out;
        std::thread audio([&] { out = runFloatBlock(app, std::vector<float>(32, 0.5f), std::vector<float>(32, 0.5f)); });
        audio.join();
        EXPECT_EQ(out.first, std::vector<float>(32, 0.0f));
        EXPECT_EQ(out.second, std::vector<float>(32, 0.0f));
        EXPECT_TRUE(app.seenBlocks.empty());
    }
    auto out = runFloatBlock(app, std::vector<float>(32, 0.5f), std::vector<float>(32, 0.5f));
    EXPECT_EQ(out.second[0], static_cast<float>(CoreApplication::scale * 0.5 + 1));
}

// A value moved on the editor (code 1) is stored in the parameter and the current program, applied to
// the chain once and passed on to every observer (the wrapper reports it to the host), but not sent
// back to the editor's control. From any other sender, or none, the control follows.
TEST(AudioApplication, EditorValueChangesAreAppliedOnceAndPassedOn)
{
    for (int code : {AudioApplicationEvent::kParameterChanged, AudioApplicationEvent::kParameterSet})
    {
        SCOPED_TRACE(code);
        CoreApplication app;
        EventRecorder wrapper;
        app.addObserver(&wrapper);
        app.applied.clear();
        app.spy->moved.clear();
        ASSERT_FALSE(app.programBank.programs.items[0].modified);

        app.spy->post(AudioApplicationEvent::parameterEvent(code, 13, 0.625f));
        EXPECT_EQ(app.parameters[13]->getNormalizedValue(), 0.625f);
        EXPECT_EQ(app.programBank.programs.items[0].parameters.items[13].value, 0.625f);
        EXPECT_TRUE(app.programBank.programs.items[0].modified);
        EXPECT_EQ(app.applied, (std::vector<std::pair<int, float>>{{13, 0.625f}}));
        EXPECT_TRUE(app.spy->moved.empty());
        ASSERT_EQ(wrapper.events.size(), 1u);
        EXPECT_EQ(wrapper.events[0].code, code);
        EXPECT_EQ(wrapper.events[0].sender, static_cast<Observable*>(&app));
        EXPECT_EQ(wrapper.events[0].index, 13);
        EXPECT_EQ(wrapper.events[0].value, 0.625f);
        EXPECT_EQ(wrapper.events[0].type, "");
        // The editor is an observer too (the first): it receives the event it sent, after the change.
        ASSERT_EQ(app.spy->events.size(), 1u);
        EXPECT_EQ(app.spy->events[0].payload, wrapper.events[0].payload) << "the same event is passed on";

        Observable otherSender;
        app.notify(nullptr, AudioApplicationEvent::parameterEvent(code, 2, 0.5f));
        app.notify(&otherSender, AudioApplicationEvent::parameterEvent(code, 3, 0.75f));
        EXPECT_EQ(app.spy->moved, (std::vector<std::pair<int, float>>{{2, 0.5f}, {3, 0.75f}}));
        EXPECT_EQ(app.applied.size(), 3u);
        EXPECT_EQ(wrapper.codes(), (std::vector<int>{code, code, code}));
    }
}

// Gestures (codes 2 and 3) reach the observers unchanged; latency, tail and unknown codes are ignored;
// a value for no parameter is neither applied nor passed on.
TEST(AudioApplication, GesturesArePassedOnAndOtherCodesIgnored)
{
    CoreApplication app;
    EventRecorder wrapper;
    app.addObserver(&wrapper);
    app.applied.clear();
    app.spy->post(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kBeginEdit, 5));
    app.spy->post(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kEndEdit, 5));
    ASSERT_EQ(wrapper.events.size(), 2u);
    EXPECT_EQ(wrapper.events[0].code, 2);
    EXPECT_EQ(wrapper.events[0].index, 5);
    EXPECT_EQ(wrapper.events[1].code, 3);
    EXPECT_EQ(wrapper.events[1].index, 5);

    for (int code : {6, 7, 8, 42, -1})
        app.spy->post(AudioApplicationEvent::integerEvent(code, 64));
    for (int index : {25, -1, 1 << 30})
        app.spy->post(AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterChanged, index, 0.5f));
    app.spy->post(Event(AudioApplicationEvent::kParameterChanged, nullptr, nullptr));
    // A payload of another kind is not read as a value.
    app.spy->post(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kParameterChanged, 3));
    EXPECT_EQ(wrapper.events.size(), 2u);
    EXPECT_TRUE(app.applied.empty());
    EXPECT_EQ(app.latency, 0);
}

// A latency or tail report allocates nothing once made (a host may change the oversampling from its
// processing thread), yet an event an observer keeps stays as it was posted: the next report is a new
// event. A report from inside a notification (an observer answering with a change) is its own event too.
TEST(AudioApplication, LatencyReportsAllocateNothingAndKeptEventsStayAsPosted)
{
    CoreApplication app(false);
    struct Keeper : Observer
    {
        void notify(Observable*, Event event) override
        {
            seen.push_back(*AudioApplicationEvent::integerOf(event));
            if (keepNext)
            {
                kept = event;
                keepNext = false;
            }
            if (answerWith >= 0)
            {
                const int samples = answerWith;
                answerWith = -1;
                static_cast<AudioApplication*>(source)->setLatency(samples);
            }
        }
        Observable* source = nullptr;
        Event kept;
        bool keepNext = false;
        int answerWith = -1;
        std::vector<int> seen;
    } keeper;
    keeper.source = &app;
    keeper.seen.reserve(64);
    app.addObserver(&keeper);
    app.setLatency(10);
    app.setTailSize(11);
    {
        testsupport::AllocationScope scope;
        for (int i = 0; i < 8; ++i)
        {
            app.setLatency(20 + i);
            app.setTailSize(40 + i);
        }
        EXPECT_EQ(scope.allocations(), 0u);
    }

    keeper.keepNext = true;
    app.setLatency(64);
    app.setLatency(65);
    ASSERT_NE(keeper.kept.data, nullptr);
    EXPECT_EQ(*AudioApplicationEvent::integerOf(keeper.kept), 64);
    EXPECT_EQ(keeper.kept.code, AudioApplicationEvent::kLatencyChanged);

    keeper.answerWith = 7;
    app.setLatency(66);
    EXPECT_EQ(app.latency, 7);
    const std::vector<int> tail(keeper.seen.end() - 4, keeper.seen.end());
    EXPECT_EQ(tail, (std::vector<int>{64, 65, 66, 7}));
}

// setLatency and setTailSize store the value and post it, with codes 6 and 7 and no type, to every
// observer in the order they were added.
TEST(AudioApplication, LatencyAndTailArePostedToObserversInOrder)
{
    CoreApplication app(false);
    std::vector<std::pair<int, SeenEvent>> log;
    struct Logger : Observer
    {
        Logger(std::vector<std::pair<int, SeenEvent>>& log_, int id_) : log(log_), id(id_) {}
        void notify(Observable* sender, Event event) override { log.push_back({id, readEvent(sender, event)}); }
        std::vector<std::pair<int, SeenEvent>>& log;
        int id;
    } first(log, 1), second(log, 2);
    app.addObserver(&first);
    app.addObserver(&second);
    app.setLatency(64);
    app.setTailSize(3);
    EXPECT_EQ(app.latency, 64);
    EXPECT_EQ(app.tailSize, 3);
    ASSERT_EQ(log.size(), 4u);
    const int expected[4][3] = {{1, 6, 64}, {2, 6, 64}, {1, 7, 3}, {2, 7, 3}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(log[i].first, expected[i][0]);
        EXPECT_EQ(log[i].second.code, expected[i][1]);
        EXPECT_EQ(log[i].second.index, expected[i][2]);
        EXPECT_EQ(log[i].second.type, "");
        EXPECT_EQ(log[i].second.sender, static_cast<Observable*>(&app));
    }
}
