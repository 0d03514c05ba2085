// The VST 2.4 layer in-process: text bounding, float2string, the FTZ/DAZ guard, the
// effect record, and the host boundary's guards seen from inside the effect (which calls
// reach it, in which order, and that no exception escapes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vst/AEffEditor.h"
#include "platform/vst/AudioEffectX.h"
#include "platform/vst/PluginResources.h"
#include "platform/vst/ScopedFlushToZero.h"
#include "platform/vst/VstText.h"

namespace
{
// ---------------------------------------------------------------------------------------
// Text

TEST(VstText, CutsOnCharacterBoundaries)
{
    // Each case gives a source, a destination capacity that counts the terminator, and the text
    // expected after the copy.
    struct Case
    {
        const char* source;
        size_t capacity;
        const char* expected;
    };
    // At most capacity - 1 bytes are kept, and a multi-byte sequence that would not fit whole is
    // dropped. With "ab" + e-acute at capacity 4 there is room for 3 bytes, which would split the
    // 2-byte sequence, so only "ab" stays. With the guitar at capacity 4 there is room for 3 of
    // its 4 bytes, so nothing stays. Continuation bytes with no lead byte count as single bytes:
    // "ok" plus a run of 0x80 at capacity 5 keeps 4 bytes.
    const Case cases[] = {
        {"Gain", 64, "Gain"},
        {"Gain", 5, "Gain"},                          // exact fit with terminator
        {"Gain", 4, "Gai"},
        {"Gain", 1, ""},
        {"", 8, ""},
        {"ab\xc3\xa9", 4, "ab"},                      // 2-byte sequence would be split
        {"ab\xc3\xa9", 5, "ab\xc3\xa9"},
        {"a\xe2\x82\xac", 3, "a"},                    // 3-byte sequence (euro sign)
        {"a\xe2\x82\xac", 4, "a"},
        {"a\xe2\x82\xac" "b", 5, "a\xe2\x82\xac"},
        {"\xf0\x9f\x8e\xb8x", 4, ""},                 // 4-byte sequence (guitar)
        {"\xf0\x9f\x8e\xb8x", 5, "\xf0\x9f\x8e\xb8"},
        {"ok\x80\x80\x80\x80\x80", 5, "ok\x80\x80"},  // malformed run: plain byte cut
        {"\xc3\xa9\x80x", 3, "\xc3\xa9"},             // whole character, then a stray byte
    };
    for (const Case& c : cases)
    {
        // The buffer is larger than every capacity in the table, so the byte at index capacity
        // always lies inside it and can be checked.
        char buffer[80];
        // Filling with 'Z' shows every byte the copy wrote, including a write one past the allowed
        // range.
        std::memset(buffer, 'Z', sizeof(buffer));
        copyTextBounded(buffer, c.source, c.capacity);
        EXPECT_STREQ(buffer, c.expected) << "capacity " << c.capacity;
        // Index capacity is the first byte the copy may not touch, so it must still hold the fill
        // byte.
        EXPECT_EQ(buffer[c.capacity], 'Z') << "wrote past the capacity";
    }
}

TEST(VstText, ReadsNoFurtherThanNeededFromUnterminatedText)
{
    // Heap block without a terminator: ASan reports any read past it.
    std::vector<char> unterminated(10, 'x');
    // The block is exactly 10 bytes with no terminator. The vector serves only as the source of
    // the bytes.
    char* source = new char[unterminated.size()];
    std::memcpy(source, unterminated.data(), unterminated.size());
    char buffer[10];
    // Capacity 10 leaves room for 9 bytes plus the terminator. The copy must stop there rather
    // than look for a terminator past the block.
    copyTextBounded(buffer, source, sizeof(buffer));
    EXPECT_EQ(std::string(buffer), std::string(9, 'x'));
    // Plain ASCII bytes are whole characters each, so with a limit of 9 the whole-character prefix
    // is all 9 bytes.
    EXPECT_EQ(utf8PrefixLength(source, 9), 9u);
    delete[] source;
}

TEST(VstText, NullSourceZeroCapacityAndZeroFill)
{
    char buffer[8];
    std::memset(buffer, 'Z', sizeof(buffer));
    // A null source still yields a terminated empty string.
    copyTextBounded(buffer, nullptr, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    std::memset(buffer, 'Z', sizeof(buffer));
    // With capacity 0 there is no room even for a terminator, so the buffer stays untouched.
    copyTextBounded(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], 'Z');
    std::memset(buffer, 'Z', sizeof(buffer));
    // The fourth argument makes the copy zero the rest of the capacity after the text, as the full
    // 8-byte comparison shows.
    copyTextBounded(buffer, "abc", sizeof(buffer), true);
    // The comparison is built with an explicit length, so the embedded zero bytes are compared as
    // well.
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("abc\0\0\0\0\0", 8));
}

TEST(VstText, StrncpyFillsAndTerminatesAtMaxLen)
{
    char buffer[8];
    std::memset(buffer, 'Z', sizeof(buffer));
    // Here the limit counts characters without the terminator. With 4, bytes 0..3 get text, byte 4
    // gets the terminator, and byte 5 keeps its fill.
    vst_strncpy(buffer, "abcdefghij", 4);
    EXPECT_EQ(std::string(buffer, 6), std::string("abcd\0Z", 6));
    std::memset(buffer, 'Z', sizeof(buffer));
    // A shorter source is zero-padded up to and including index maxLen.
    vst_strncpy(buffer, "ab", 4);
    EXPECT_EQ(std::string(buffer, 6), std::string("ab\0\0\0Z", 6));
    std::memset(buffer, 'Z', sizeof(buffer));
    // The source is 5 bytes. Keeping 4 would split the second 2-byte sequence, so 3 bytes stay.
    vst_strncpy(buffer, "a\xc3\xa9\xc3\xa9", 4);  // second e-acute would be split
    EXPECT_STREQ(buffer, "a\xc3\xa9");
}

TEST(VstText, Float2StringFitsMaxLen)
{
    struct Case
    {
        float value;
        VstInt32 maxLen;
        const char* expected;
    };
    // maxLen counts characters without the terminator. For example, 9.999 rounds to "10.0" in 4
    // characters, and 100 fits only as "100". 12345 cannot fit in 4 characters, so it shows as
    // asterisks. With 8 characters, 0.5 shows six decimals. 2 * 0.3f shows as "0.60", with no
    // trace of binary rounding error.
    const Case cases[] = {
        {5.0f, 4, "5.00"},      {10.0f, 4, "10.0"},    {1.5f, 4, "1.50"},  {1.0f, 4, "1.00"},
        {0.0f, 4, "0.00"},      {9.999f, 4, "10.0"},   {100.0f, 4, "100"}, {-0.5f, 4, "-0.5"},
        {12345.0f, 4, "****"},  {0.5f, 8, "0.500000"}, {3.0f, 1, "3"},     {2.0f * 0.3f, 4, "0.60"},
        {std::numeric_limits<float>::quiet_NaN(), 4, "nan"},
        {-std::numeric_limits<float>::infinity(), 4, "-inf"},
    };
    for (const Case& c : cases)
    {
        char text[16];
        std::memset(text, 'Z', sizeof(text));
        AudioEffect::float2string(c.value, text, c.maxLen);
        EXPECT_STREQ(text, c.expected) << c.value;
        // Together with the check above, this proves the terminator lands at or before index
        // maxLen.
        EXPECT_LE(std::strlen(text), static_cast<size_t>(c.maxLen));
    }
}

// ---------------------------------------------------------------------------------------
// Denormals

TEST(ScopedFlushToZero, FlushesInsideAndRestoresAfter)
{
    // volatile forces the value to be read at run time, so the arithmetic below runs under the
    // mode word in force rather than being folded by the compiler.
    volatile float tiny = std::numeric_limits<float>::min() / 8.0f;  // a denormal
    // If the process already flushed denormals, the test could prove nothing, so it stops here.
    ASSERT_GT(tiny, 0.0f);
    // The whole MXCSR word is saved so that it can be compared exactly once the guard ends.
    const unsigned int before = _mm_getcsr();
    {
        ScopedFlushToZero guard;
        volatile float product = tiny * 1.0f;  // denormal input reads as 0 (DAZ)
        EXPECT_EQ(product, 0.0f);
        // The exact result 2^-126 * 2^-2 = 2^-128 is below the normal range, so flush-to-zero
        // turns it into 0.
        volatile float half = std::numeric_limits<float>::min() * 0.25f;  // denormal result -> 0 (FTZ)
        EXPECT_EQ(half, 0.0f);
        {
            // An inner guard must leave both bits set when it ends, because they were already set
            // when it began.
            ScopedFlushToZero nested;
            EXPECT_EQ(_mm_getcsr() & ScopedFlushToZero::kFlushToZeroBits, ScopedFlushToZero::kFlushToZeroBits);
        }
        EXPECT_EQ(_mm_getcsr() & ScopedFlushToZero::kFlushToZeroBits, ScopedFlushToZero::kFlushToZeroBits);
    }
    // The guard restores the saved word bit for bit, not just the two flags.
    EXPECT_EQ(_mm_getcsr(), before);
    // Once the guard has ended, the same denormal operand is read as nonzero again.
    volatile float again = tiny * 1.0f;
    EXPECT_GT(again, 0.0f);
}

// The bits of a result, read without a floating-point operation (a comparison would itself read a
// denormal as 0 under denormals-are-zero and hide whether the result was flushed).
template <class T>
std::uint64_t bitsOf(T value)
{
    // The word starts at zero, so for a float only the low 32 bits carry the value on this
    // little-endian x86 target. This lets float and double results share one field type.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

// Products of normal numbers whose exact result is denormal come out as +0 inside the guard
// (flush to zero), denormal operands read as 0 (a denormal times 2^100 would be a normal number),
// in both precisions; the caller's mode word, a rounding mode included, is back afterwards and
// the same products are denormal again. The mask is the processor's FTZ | DAZ pair, 0x8040.
TEST(ScopedFlushToZero, DenormalResultsAndOperandsAreZeroOnlyInsideTheGuard)
{
    // All operands are volatile, so every product is computed at run time under the mode word in
    // force at that moment.
    volatile float smallestFloat = std::numeric_limits<float>::min();
    volatile double smallestDouble = std::numeric_limits<double>::min();
    volatile float quarter = 0.25f;
    volatile double quarterD = 0.25;
    volatile float denormalFloat = std::numeric_limits<float>::denorm_min();
    volatile double denormalDouble = std::numeric_limits<double>::denorm_min();
    volatile float scaleF = 0x1p100f;
    volatile double scaleD = 0x1p100;
    struct Results
    {
        std::uint64_t productF, productD, scaledF, scaledD;
    };
    // The lambda captures by reference. It is called once inside the guard and once after it, on
    // the same operands.
    auto compute = [&] {
        // The four products work out as follows. Float: 2^-126 * 2^-2 = 2^-128. Double: 2^-1022 *
        // 2^-2 = 2^-1024. Smallest float denormal: 2^-149 * 2^100 = 2^-49. Smallest double
        // denormal: 2^-1074 * 2^100 = 2^-974. The first two results are denormal, and the last two
        // have denormal operands but normal results.
        return Results{bitsOf<float>(smallestFloat * quarter), bitsOf<double>(smallestDouble * quarterD),
                       bitsOf<float>(denormalFloat * scaleF), bitsOf<double>(denormalDouble * scaleD)};
    };
    const unsigned int original = _mm_getcsr();
    // The caller's mode has both flush bits cleared and a non-default rounding mode, so the test
    // can show the guard keeps bits it does not own.
    const unsigned int callerMode = (original & ~0x8040u) | 0x6000u; // round toward zero, no FTZ/DAZ
    _mm_setcsr(callerMode);
    Results inside{};
    {
        ScopedFlushToZero guard;
        // The guard only ORs in the pair. The rounding bits survive inside it.
        EXPECT_EQ(_mm_getcsr(), callerMode | 0x8040u);
        inside = compute();
    }
    // The mode is read before the second computation and before the original word is put back.
    const unsigned int after = _mm_getcsr();
    const Results outside = compute();
    // The test process's own mode is restored, so the tests after this one run unchanged.
    _mm_setcsr(original);

    // All-zero bits mean +0, which is neither a denormal nor -0.
    EXPECT_EQ(inside.productF, 0u);
    EXPECT_EQ(inside.productD, 0u);
    EXPECT_EQ(inside.scaledF, 0u);
    EXPECT_EQ(inside.scaledD, 0u);
    EXPECT_EQ(after, callerMode);
    // 2^-128 is 2^21 units of the smallest float denormal (2^-149), giving 0x00200000. The double
    // works the same way: 2^-1024 / 2^-1074 = 2^50. Rounding toward zero does not matter because
    // both products are exact.
    EXPECT_EQ(outside.productF, 0x00200000u);            // 2^-128: a denormal float
    EXPECT_EQ(outside.productD, 0x0004000000000000u);    // 2^-1024: a denormal double
    EXPECT_EQ(outside.scaledF, bitsOf<float>(0x1p-49f)); // 2^-149 * 2^100
    EXPECT_EQ(outside.scaledD, bitsOf<double>(0x1p-974));
}

TEST(ScopedFlushToZero, KeepsModesTheCallerHadSet)
{
    const unsigned int original = _mm_getcsr();
    // The caller already has flush-to-zero set but not denormals-are-zero.
    _mm_setcsr(original | 0x8000u);  // caller already flushes to zero, without DAZ
    {
        ScopedFlushToZero guard;
    }
    // Afterwards DAZ is clear again and FTZ still set, so the guard restores the saved word rather
    // than clearing the bits it set.
    EXPECT_EQ(_mm_getcsr(), original | 0x8000u);
    _mm_setcsr(original);
}

// ---------------------------------------------------------------------------------------
// A probe effect and a fake host

struct FakeHost
{
    // The version answer defaults to kVstVersion. A rate or block size of 0 makes the host answer
    // 0 to those queries, as a plugin scanner might.
    VstIntPtr version = kVstVersion;
    VstIntPtr sampleRate = 0;
    VstIntPtr blockSize = 0;
    // The float argument is stored times 1000, rounded, so each call fits in an integer vector.
    // For example, 0.5 becomes 500.
    std::vector<std::vector<VstIntPtr>> calls;  // {opcode, index, value, opt * 1000}
};

// The callback is a plain function pointer with no context, so it reaches the fake host through
// this global. The fixture sets it in SetUp and clears it in TearDown, and the callback
// dereferences it without a check.
FakeHost* fakeHost = nullptr;

VstIntPtr fakeHostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt)
{
    fakeHost->calls.push_back({opcode, index, value, static_cast<VstIntPtr>(std::lround(opt * 1000.0f))});
    // Every opcode not listed is answered with 1. This is why ioChanged reports true in
    // ReportsToTheHost.
    switch (opcode)
    {
    case audioMasterVersion:
        return fakeHost->version;
    case audioMasterGetSampleRate:
        return fakeHost->sampleRate;
    case audioMasterGetBlockSize:
        return fakeHost->blockSize;
    default:
        return 1;
    }
}

// The journal lives in the fixture rather than in the effect, because effClose deletes the effect
// and its editor. The destructor counts stay readable afterwards.
struct Journal
{
    std::vector<std::string> calls;
    std::vector<VstInt32> frames;
    std::vector<float> values;
    // TearDown reads this count to tell whether the effect still exists.
    int destroyed = 0;
    int editorDestroyed = 0;
    VstKeyCode lastKey{};
    // -1 means the knob mode was never set.
    VstInt32 knobMode = -1;
    void* window = nullptr;
};

class ProbeEditor : public AEffEditor
{
public:
    ProbeEditor(AudioEffect* effect, Journal& journal) : AEffEditor(effect), journal(journal)
    {
        // EditorOpcodes reads bottom 50 and right 80 back from this, so the fields go top, left,
        // bottom, right.
        rect = {0, 0, 50, 80};
    }
    ~ProbeEditor() override { ++journal.editorDestroyed; }
    // The pointer handed out refers to this editor's own member and is valid only while the editor
    // lives.
    bool getRect(ERect** out) override
    {
        *out = &rect;
        return true;
    }
    bool open(void* ptr) override
    {
        journal.calls.push_back("editor.open");
        journal.window = ptr;
        return AEffEditor::open(ptr);
    }
    void close() override
    {
        journal.calls.push_back("editor.close");
        AEffEditor::close();
    }
    void idle() override { journal.calls.push_back("editor.idle"); }
    bool onKeyDown(VstKeyCode& key) override
    {
        journal.lastKey = key;
        // Only 'k' is claimed. This makes the dispatcher's answer to a key-down show whether the
        // editor took the key.
        return key.character == 'k';
    }
    bool onKeyUp(VstKeyCode& key) override
    {
        journal.lastKey = key;
        return false;
    }
    bool setKnobMode(VstInt32 mode) override
    {
        journal.knobMode = mode;
        return true;
    }

private:
    Journal& journal;
    ERect rect;
};

// The probe logs lifecycle calls into the journal and can be told to throw from processing, from
// parameter index 2, or from the vendor-specific opcode. This lets the tests see what passes the
// host boundary.
class ProbeEffect : public AudioEffectX
{
public:
    // The index lies within the 3 parameters, so it passes the boundary's index check, and the
    // exception comes from setParameter itself.
    static constexpr VstInt32 kThrowingParameter = 2;

    // The probe is built with the fake callback as its host, and by default has 3 programs and 3
    // parameters.
    ProbeEffect(Journal& journal, VstInt32 programs = 3, VstInt32 params = 3)
        : AudioEffectX(&fakeHostCallback, programs, params), journal(journal)
    {
        // Two inputs and two outputs match the two-channel loop in processReplacing.
        setNumInputs(2);
        setNumOutputs(2);
    }
    ~ProbeEffect() override { ++journal.destroyed; }

    void open() override { journal.calls.push_back("open"); }
    void close() override { journal.calls.push_back("close"); }
    void suspend() override { journal.calls.push_back("suspend"); }
    void resume() override { journal.calls.push_back("resume"); }
    void setSampleRate(float rate) override
    {
        // The rate is logged truncated to an integer, for example "rate 48000".
        journal.calls.push_back("rate " + std::to_string(static_cast<long>(rate)));
        AudioEffectX::setSampleRate(rate);
    }
    void setBlockSize(VstInt32 frames) override
    {
        journal.calls.push_back("block " + std::to_string(frames));
        AudioEffectX::setBlockSize(frames);
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        journal.frames.push_back(frames);
        if (throwInProcess)
            throw std::runtime_error("process");
        // Each output is twice its input, so the tests can tell processed samples (0.25 to 0.5, 1
        // to 2) from silence or untouched fill.
        for (VstInt32 c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] = 2.0f * inputs[c][i];
    }
    void setParameter(VstInt32 index, float value) override
    {
        if (index == kThrowingParameter)
            throw std::runtime_error("parameter");
        // The value is logged only after the boundary's index check and clamping have run, so the
        // journal holds what actually arrived.
        journal.values.push_back(value);
        stored = value;
    }
    // The same answer is returned for every index, so the clamping seen in the tests comes from
    // the boundary.
    float getParameter(VstInt32) override { return answer; }
    // The copy is unbounded and writes all of nameToGive. TextsAreBoundedPerKind relies on the
    // boundary to cut a 300-character name to each kind's limit.
    void getParameterName(VstInt32, char* text) override { std::strcpy(text, nameToGive.c_str()); }
    void getProgramName(char* text) override { std::strcpy(text, nameToGive.c_str()); }
    void setProgramName(char* text) override { receivedName = text; }
    bool getEffectName(char* text) override
    {
        std::strcpy(text, nameToGive.c_str());
        return true;
    }
    bool getVendorString(char* text) override
    {
        std::strcpy(text, "Vendor");
        return true;
    }
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        journal.calls.push_back(isPreset ? "getChunk program" : "getChunk bank");
        *data = chunkSize > 0 ? chunkBytes : nullptr;
        return chunkSize;
    }
    VstInt32 setChunk(void*, VstInt32 byteSize, bool isPreset) override
    {
        journal.calls.push_back(std::string(isPreset ? "setChunk program " : "setChunk bank ") + std::to_string(byteSize));
        // The byte count is echoed back, so the tests see exactly the count that reached the
        // effect.
        return byteSize;
    }
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        // Throwing here, before the base dispatcher runs, tests that the record's dispatcher entry
        // swallows the exception and answers 0.
        if (opcode == effVendorSpecific)
            throw std::runtime_error("dispatcher");
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }

    using AudioEffectX::setEditor;

    Journal& journal;
    bool throwInProcess = false;
    float stored = -1.0f;
    float answer = 0.25f;
    std::string nameToGive = "name";
    std::string receivedName;
    char chunkBytes[4] = {1, 2, 3, 4};
    VstInt32 chunkSize = 4;
};

class Vst24Boundary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake host is in place before the effect is built, so any host call from then on
        // finds it.
        fakeHost = &host;
        // The effect is deleted through effClose, not by the fixture, which is why no delete
        // appears in TearDown.
        effect = new ProbeEffect(journal);
        // The tests talk to the effect through this record, the same way a host does.
        e = effect->getAeffect();
    }
    void TearDown() override
    {
        // A test that has already closed the effect has left the pointer dangling, so the
        // journal's destructor count decides whether a close is still needed.
        if (journal.destroyed == 0)
            dispatch(effClose);
        fakeHost = nullptr;
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        // Every call goes through the record's function pointer, so the boundary's checks run as
        // they would for a host.
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    // The frame count is passed separately and need not equal the vector sizes. This lets tests
    // process fewer frames than the buffers hold.
    void processFloat(VstInt32 frames, std::vector<float>& left, std::vector<float>& right,
                      std::vector<float>& outLeft, std::vector<float>& outRight)
    {
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        e->processReplacing(e, in, out, frames);
    }

    FakeHost host;
    Journal journal;
    ProbeEffect* effect = nullptr;
    AEffect* e = nullptr;
};

TEST_F(Vst24Boundary, RecordCarriesConfiguration)
{
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->object, effect);
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->ioRatio, 1.0f);
    // By default only replacing processing is flagged, yet the accumulating entry is still filled
    // in.
    EXPECT_EQ(e->flags, effFlagsCanReplacing);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_EQ(e->processDoubleReplacing, nullptr);

    effect->setUniqueID(fourCharCode('Z', 'T', 'U', 'B'));
    // The first character lands in the top byte: 'Z' 0x5A, 'T' 0x54, 'U' 0x55, 'B' 0x42.
    EXPECT_EQ(e->uniqueID, 0x5A545542);
    effect->setInitialDelay(17);
    EXPECT_EQ(e->initialDelay, 17);
    effect->setInitialDelay(-3);
    // A negative delay is stored as 0.
    EXPECT_EQ(e->initialDelay, 0);
    effect->setNumInputs(1000);
    // A channel count above the limit is stored as kMaxChannels.
    EXPECT_EQ(e->numInputs, AudioEffect::kMaxChannels);
    // The count is restored to 2, so the probe's two-channel processing still matches the record.
    effect->setNumInputs(2);

    struct FlagCase
    {
        // Captureless lambdas convert to this plain function pointer, one per flag setter.
        void (*set)(ProbeEffect&, bool);
        VstInt32 flag;
    };
    const FlagCase flags[] = {
        {[](ProbeEffect& p, bool b) { p.canProcessReplacing(b); }, effFlagsCanReplacing},
        {[](ProbeEffect& p, bool b) { p.canDoubleReplacing(b); }, effFlagsCanDoubleReplacing},
        {[](ProbeEffect& p, bool b) { p.isSynth(b); }, effFlagsIsSynth},
        {[](ProbeEffect& p, bool b) { p.noTail(b); }, effFlagsNoSoundInStop},
        {[](ProbeEffect& p, bool b) { p.programsAreChunks(b); }, effFlagsProgramChunks},
    };
    for (const FlagCase& c : flags)
    {
        // The flag is masked out first, so the check holds whether the flag started set (as
        // CanReplacing does) or clear.
        const VstInt32 before = e->flags & ~c.flag;
        c.set(*effect, true);
        EXPECT_EQ(e->flags, before | c.flag);
        c.set(*effect, false);
        EXPECT_EQ(e->flags, before);
    }
    // The double-precision entry point follows its flag, so a host only finds it when it is
    // offered.
    effect->canDoubleReplacing(true);
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    effect->canDoubleReplacing(false);
    EXPECT_EQ(e->processDoubleReplacing, nullptr);
}

TEST_F(Vst24Boundary, EditorIsOwnedAndFlagged)
{
    effect->setEditor(new ProbeEditor(effect, journal));
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    // Setting an editor when one exists deletes the old one.
    effect->setEditor(new ProbeEditor(effect, journal));  // replaces and deletes the first
    EXPECT_EQ(journal.editorDestroyed, 1);
    // Passing null deletes the current editor and clears the editor flag.
    effect->setEditor(nullptr);
    EXPECT_EQ(journal.editorDestroyed, 2);
    EXPECT_FALSE(e->flags & effFlagsHasEditor);
    effect->setEditor(new ProbeEditor(effect, journal));
    // effClose deletes the effect, and with it the editor it owns.
    dispatch(effClose);
    EXPECT_EQ(journal.destroyed, 1);
    EXPECT_EQ(journal.editorDestroyed, 3);
}

TEST_F(Vst24Boundary, NullAndForeignRecordsAreRefused)
{
    // A null record is refused with 0, and none of these calls reach the effect.
    EXPECT_EQ(e->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    e->setParameter(nullptr, 0, 0.5f);
    EXPECT_EQ(e->getParameter(nullptr, 0), 0.0f);
    e->processReplacing(nullptr, nullptr, nullptr, 16);
    // The copy shares the real record's function pointers. It is refused first for a wrong magic,
    // then for a null object.
    AEffect foreign = *e;
    foreign.magic = 0;
    EXPECT_EQ(foreign.dispatcher(&foreign, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    foreign.magic = kEffectMagic;
    foreign.object = nullptr;
    EXPECT_EQ(foreign.dispatcher(&foreign, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_TRUE(journal.values.empty());
    // The real record still answers after the refusals.
    EXPECT_EQ(dispatch(effGetVstVersion), kVstVersion);
}

TEST_F(Vst24Boundary, ParameterIndicesAndValuesAreChecked)
{
    // The rejected indices are -1, 3 (one past the three parameters) and 1000. None may reach the
    // effect, write text or report automatable.
    for (VstInt32 index : {-1, 3, 1000})
    {
        e->setParameter(e, index, 0.5f);
        EXPECT_EQ(e->getParameter(e, index), 0.0f);
        char text[16];
        std::memset(text, 'Z', sizeof(text));
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
            dispatch(opcode, index, 0, text);
        EXPECT_EQ(text[0], 'Z') << "text written for index " << index;
        EXPECT_EQ(dispatch(effCanBeAutomated, index), 0);
    }
    EXPECT_TRUE(journal.values.empty());

    const float inf = std::numeric_limits<float>::infinity();
    // Values are clamped to 0..1 before reaching the effect. NaN and -inf become 0, while 1.5 and
    // +inf become 1.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), -inf, -0.5f, 0.0f, 0.3f, 1.0f, 1.5f, inf};
    const float expected[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 1.0f, 1.0f, 1.0f};
    for (float value : values)
        e->setParameter(e, 1, value);
    EXPECT_EQ(journal.values, std::vector<float>(std::begin(expected), std::end(expected)));

    // The effect's answer is clamped the same way on the way back, with NaN read as 0.
    const float answers[] = {std::numeric_limits<float>::quiet_NaN(), -2.0f, 0.75f, 3.0f};
    const float clamped[] = {0.0f, 0.0f, 0.75f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        effect->answer = answers[i];
        EXPECT_EQ(e->getParameter(e, 1), clamped[i]);
    }
}

TEST_F(Vst24Boundary, ExceptionsStayInsideTheEffect)
{
    // The exception is thrown inside setParameter and goes no further than the boundary.
    e->setParameter(e, ProbeEffect::kThrowingParameter, 0.5f);
    EXPECT_EQ(dispatch(effVendorSpecific), 0);

    // The effect is resumed so the block below reaches processReplacing.
    dispatch(effMainsChanged, 0, 1);
    std::vector<float> in(64, 0.5f), out(64, 7.0f), out2(64, 7.0f);
    effect->throwInProcess = true;
    // The same vector serves as both inputs, and the two outputs are separate vectors.
    processFloat(64, in, in, out, out2);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f)) << "a failed block is answered with silence";
}

TEST_F(Vst24Boundary, ResumeDeliversSetupTheHostNeverSent)
{
    // A scanner-like host: answers 0 when asked, never sets rate or block size.
    dispatch(effOpen);
    // With the host answering 0, resume first delivers a default block size of 1024. No "rate"
    // call is logged, yet the effect reports the default sample rate.
    dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"open", "block 1024", "resume"}));
    EXPECT_EQ(effect->getSampleRate(), AudioEffect::kDefaultSampleRate);

    std::vector<float> in(3000, 0.25f), out(3000), out2(3000);
    processFloat(3000, in, in, out, out2);
    // Blocks longer than the block size are cut into pieces no longer than it: 3000 = 1024 + 1024
    // + 952.
    EXPECT_EQ(journal.frames, (std::vector<VstInt32>{1024, 1024, 952}));
    EXPECT_EQ(out, std::vector<float>(3000, 0.5f));
}

TEST_F(Vst24Boundary, ResumeAsksTheHostWhenItAnswers)
{
    host.sampleRate = 48000;
    host.blockSize = 256;
    dispatch(effMainsChanged, 0, 1);
    // When the host answers, its rate and block size are delivered before resume, in that order.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"rate 48000", "block 256", "resume"}));
}

TEST_F(Vst24Boundary, UnusableRatesAndBlockSizesAreIgnored)
{
    // None of these rates reaches the effect. 999 and 2e7 are refused, while 96000 further down is
    // accepted.
    const float rates[] = {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), 2.0e7f, 1e-30f, 999.0f};
    for (float rate : rates)
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    // Block sizes of 0 and below are refused.
    for (VstIntPtr frames : {VstIntPtr(0), VstIntPtr(-5)})
        dispatch(effSetBlockSize, 0, frames);
    EXPECT_TRUE(journal.calls.empty());
    dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    // A block size of 2^40 arrives as 65536.
    dispatch(effSetBlockSize, 0, VstIntPtr(1) << 40);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"rate 96000", "block 65536"}));
    journal.calls.clear();
    dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"resume"})) << "rate and block size were set already";
}

TEST_F(Vst24Boundary, ProcessingFollowsTheLifecycle)
{
    // A block size of 64 makes the 200-frame block below split into pieces.
    dispatch(effSetBlockSize, 0, 64);
    std::vector<float> in(200, 1.0f), out(200, 9.0f), out2(200, 9.0f);

    // Before resume the effect is not called, and only the block's frames are zeroed.
    processFloat(100, in, in, out, out2);  // before resume: silence, effect not called
    EXPECT_TRUE(journal.frames.empty());
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[99], 0.0f);
    EXPECT_EQ(out[100], 9.0f) << "only the block's frames are written";

    dispatch(effMainsChanged, 0, 1);
    dispatch(effMainsChanged, 0, 1);  // a second resume is not passed on
    std::fill(out.begin(), out.end(), 9.0f);
    // Resume must have passed through once, or this zero-frame call would not reach the effect.
    processFloat(0, in, in, out, out2);  // passed on, so that pending changes run; nothing written
    processFloat(-3, in, in, out, out2); // not passed on
    EXPECT_EQ(journal.frames, (std::vector<VstInt32>{0}));
    EXPECT_EQ(out[0], 9.0f);

    processFloat(200, in, in, out, out2);
    // The 200 frames are cut as 64 + 64 + 64 + 8.
    EXPECT_EQ(journal.frames, (std::vector<VstInt32>{0, 64, 64, 64, 8}));
    EXPECT_EQ(out, std::vector<float>(200, 2.0f));

    // Suspending twice passes on once, just as resuming did.
    dispatch(effMainsChanged, 0, 0);
    dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(std::count(journal.calls.begin(), journal.calls.end(), "resume"), 1);
    EXPECT_EQ(std::count(journal.calls.begin(), journal.calls.end(), "suspend"), 1);
}

TEST_F(Vst24Boundary, MissingBuffersAreSurvived)
{
    dispatch(effMainsChanged, 0, 1);
    std::vector<float> in(32, 1.0f), out(32, 9.0f);
    float* good[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    float* halfMissing[2] = {in.data(), nullptr};
    // With a null outputs array, the effect is not called.
    e->processReplacing(e, good, nullptr, 32);
    float* outsMissing[2] = {out.data(), nullptr};
    // With one output pointer missing, the effect is not called either.
    e->processReplacing(e, good, outsMissing, 32);
    EXPECT_TRUE(journal.frames.empty());
    // With one input missing, the effect is not called, but the outputs are zeroed. Both output
    // pointers share one vector.
    e->processReplacing(e, halfMissing, outs, 32);
    EXPECT_TRUE(journal.frames.empty());
    EXPECT_EQ(out, std::vector<float>(32, 0.0f)) << "missing input gives silence";
    // With a null inputs array, the effect is not called.
    e->processReplacing(e, nullptr, outs, 32);
    EXPECT_TRUE(journal.frames.empty());
}

TEST_F(Vst24Boundary, OpenOnceAndCloseTidiesUp)
{
    effect->setEditor(new ProbeEditor(effect, journal));
    dispatch(effOpen);
    dispatch(effOpen);
    dispatch(effMainsChanged, 0, 1);
    int window = 0;
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, &window), 1);
    journal.calls.clear();
    EXPECT_EQ(dispatch(effClose), 0);
    // Closing an open effect runs three steps in order: the editor is closed, then the effect is
    // suspended, then it is closed. After that, both objects are deleted.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"editor.close", "suspend", "close"}));
    EXPECT_EQ(journal.destroyed, 1);
    EXPECT_EQ(journal.editorDestroyed, 1);
}

TEST_F(Vst24Boundary, TextsAreBoundedPerKind)
{
    const std::string longText(300, 'n');
    effect->nameToGive = longText;
    struct Case
    {
        VstInt32 opcode;
        size_t limit;
    };
    // Each limit counts the terminator. A text of limit - 1 characters comes out, and index limit
    // stays untouched. A limit of 0 marks the opcode that writes nothing by default.
    const Case cases[] = {{effGetParamName, 64}, {effGetProgramName, 24}, {effGetProgramNameIndexed, 0},
                          {effGetEffectName, 32}};
    for (const Case& c : cases)
    {
        char text[400];
        std::memset(text, 'Z', sizeof(text));
        dispatch(c.opcode, 0, 0, text);
        if (c.limit == 0)
        {
            EXPECT_EQ(text[0], 'Z') << "no indexed program name by default";
            continue;
        }
        EXPECT_EQ(std::strlen(text), c.limit - 1) << "opcode " << c.opcode;
        EXPECT_EQ(text[c.limit], 'Z') << "opcode " << c.opcode;
    }
    char vendor[80];
    std::memset(vendor, 'Z', sizeof(vendor));
    EXPECT_EQ(dispatch(effGetVendorString, 0, 0, vendor), 1);
    // "Vendor" is 6 bytes plus 58 zero bytes, filling 64 bytes, and the 65th keeps its fill.
    EXPECT_EQ(std::string(vendor, 65), std::string("Vendor") + std::string(58, '\0') + "Z")
        << "vendor string zero-filled to 64 bytes, nothing beyond";
    EXPECT_EQ(dispatch(effGetProductString, 0, 0, vendor), 0) << "no product string by default";
    // A null text pointer is answered with 0, with no write.
    for (VstInt32 opcode : {effGetParamName, effGetProgramName, effGetEffectName, effGetVendorString})
        EXPECT_EQ(dispatch(opcode, 0, 0, nullptr), 0);

    std::string hostName(1000, 'h');
    dispatch(effSetProgramName, 0, 0, &hostName[0]);
    // A 1000-character name from the host reaches the effect cut to 255 characters.
    EXPECT_EQ(effect->receivedName, std::string(255, 'h'));
    dispatch(effSetProgramName, 0, 0, nullptr);
    // A null name leaves the last name in place, so the effect is not called.
    EXPECT_EQ(effect->receivedName, std::string(255, 'h'));
}

TEST_F(Vst24Boundary, ProgramsAndChunks)
{
    // Program 2 is the last of the three programs. The out-of-range values that follow leave it
    // selected.
    dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(dispatch(effGetProgram), 2);
    for (VstIntPtr program : {VstIntPtr(-1), VstIntPtr(3), VstIntPtr(1) << 40})
        dispatch(effSetProgram, 0, program);
    EXPECT_EQ(dispatch(effGetProgram), 2);

    // The output pointer is preset to a non-null value, so the test can see that the dispatcher
    // overwrites it. Index 1 asks for a program chunk, and index 0 for a bank chunk.
    void* data = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(dispatch(effGetChunk, 1, 0, &data), 4);
    EXPECT_EQ(data, effect->chunkBytes);
    effect->chunkSize = 0;
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 0);
    EXPECT_EQ(data, nullptr);
    // A null output pointer is refused before getChunk runs, which is why only two getChunk calls
    // are logged.
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, nullptr), 0);

    char bytes[8] = {};
    EXPECT_EQ(dispatch(effSetChunk, 1, 8, bytes), 8);
    // A null buffer, a size of 0 and a negative size are each refused without calling setChunk.
    EXPECT_EQ(dispatch(effSetChunk, 0, 8, nullptr), 0);
    EXPECT_EQ(dispatch(effSetChunk, 0, 0, bytes), 0);
    EXPECT_EQ(dispatch(effSetChunk, 0, -8, bytes), 0);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"getChunk program", "getChunk bank", "setChunk program 8"}));
}

// The host's chunk size arrives as a pointer-sized value and reaches setChunk as a 32-bit byte
// count: both sides of each edge of the accepted range 1 .. 2^31 - 1 (the probe never reads the
// bytes, so a small buffer stands for any size).
TEST_F(Vst24Boundary, SetChunkSizeGuardAtItsEdges)
{
    struct Case
    {
        VstIntPtr size;
        VstIntPtr answer; // what setChunk returned (its byte count), or 0 when refused
    };
    // 2^31 is one past the largest 32-bit count, so it is refused. 2^32 + 1 is refused as well,
    // even though its low 32 bits would read as 1.
    const Case cases[] = {{0, 0},
                          {1, 1},
                          {2, 2},
                          {2147483646, 2147483646},
                          {2147483647, 2147483647},
                          {VstIntPtr(2147483648LL), 0},
                          {VstIntPtr(4294967297LL), 0}, // would wrap to 1 as a 32-bit count
                          {-1, 0},
                          {VstIntPtr(-2147483648LL), 0}};
    char bytes[8] = {};
    std::vector<std::string> expected;
    for (const Case& c : cases)
    {
        EXPECT_EQ(dispatch(effSetChunk, 0, c.size, bytes), c.answer) << c.size;
        // Only accepted sizes reach the probe, and each is logged with the count it received.
        if (c.answer != 0)
            expected.push_back("setChunk bank " + std::to_string(c.answer));
    }
    EXPECT_EQ(journal.calls, expected);
}

TEST_F(Vst24Boundary, EditorOpcodes)
{
    // The rect pointer is preset to a non-null value. Without an editor it comes back null and the
    // answer is 0.
    ERect* rect = reinterpret_cast<ERect*>(0x1);
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0) << "no editor yet";
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, &rect), 0);
    EXPECT_EQ(dispatch(effEditKeyDown, 'k'), 0);
    // Every editor opcode answers 0 while no editor is set.
    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 2), 0);

    effect->setEditor(new ProbeEditor(effect, journal));
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->bottom, 50);
    EXPECT_EQ(rect->right, 80);
    // A null output pointer is refused even with an editor present.
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, nullptr), 0);

    int firstWindow = 0, secondWindow = 0;
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, &firstWindow), 1);
    // Opening while already open first closes the editor, then opens it on the new window, as the
    // logged order shows.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, &secondWindow), 1);
    dispatch(effEditIdle);
    dispatch(effEditClose);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"editor.open", "editor.close", "editor.open", "editor.idle",
                                                        "editor.close"}));
    EXPECT_EQ(journal.window, &secondWindow);

    // The index carries the character, the value carries the virtual key, and the float carries
    // the modifier bits.
    EXPECT_EQ(dispatch(effEditKeyDown, 'k', VKEY_F1, nullptr, MODIFIER_SHIFT | MODIFIER_COMMAND), 1);
    EXPECT_EQ(journal.lastKey.character, 'k');
    EXPECT_EQ(journal.lastKey.virt, VKEY_F1);
    EXPECT_EQ(journal.lastKey.modifier, MODIFIER_SHIFT | MODIFIER_COMMAND);
    // A NaN modifier arrives as 0.
    EXPECT_EQ(dispatch(effEditKeyUp, 'x', VKEY_ESCAPE, nullptr, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(journal.lastKey.virt, VKEY_ESCAPE);
    EXPECT_EQ(journal.lastKey.modifier, 0);
    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 2), 1);
    EXPECT_EQ(journal.knobMode, 2);
    // These deprecated opcodes answer 0 even though an editor is present.
    for (VstInt32 deprecated : {effEditDraw, effEditMouse, effEditKey, effEditTop, effEditSleep})
        EXPECT_EQ(dispatch(deprecated), 0);
}

TEST_F(Vst24Boundary, UnclaimedOpcodesGetSensibleAnswers)
{
    struct Case
    {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        VstIntPtr expected;
    };
    char feature[] = "receiveVstTimeInfo";
    // Each case gives the dispatcher's answer with no further setup: version 2400, automatable for
    // a valid index, 32-bit precision accepted, 64-bit refused. Unknown and negative opcodes
    // answer 0.
    const Case cases[] = {
        {effGetVstVersion, 0, 0, 2400},
        {effGetPlugCategory, 0, 0, kPlugCategEffect},
        {effGetTailSize, 0, 0, 0},
        {effCanBeAutomated, 1, 0, 1},
        {effGetVendorVersion, 0, 0, 0},
        {effIdentify, 0, 0, fourCharCode('N', 'v', 'E', 'f')},
        {effSetProcessPrecision, 0, kVstProcessPrecision32, 1},
        {effSetProcessPrecision, 0, kVstProcessPrecision64, 0},
        {effProcessEvents, 0, 0, 0},
        {effGetParameterProperties, 0, 0, 0},
        {effString2Parameter, 0, 0, 0},
        {effStartProcess, 0, 0, 0},
        {effStopProcess, 0, 0, 0},
        {effShellGetNextPlugin, 0, 0, 0},
        {9999, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dispatch(c.opcode, c.index, c.value), c.expected) << "opcode " << c.opcode;
    // No feature is claimed by default, and a null feature string is answered with 0.
    EXPECT_EQ(dispatch(effCanDo, 0, 0, feature), 0);
    EXPECT_EQ(dispatch(effCanDo, 0, 0, nullptr), 0);
    effect->isSynth(true);
    // The category follows the synth flag.
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
    effect->canDoubleReplacing(true);
    // 64-bit precision is accepted once double replacing is offered.
    EXPECT_EQ(dispatch(effSetProcessPrecision, 0, kVstProcessPrecision64), 1);
}

TEST_F(Vst24Boundary, ReportsToTheHost)
{
    effect->setParameterAutomated(1, 0.5f);
    // The value is clamped to 1 before both the effect and the host see it, which is why the host
    // logs 1000.
    effect->setParameterAutomated(1, 4.0f);
    // An index beyond the three parameters reaches neither the effect nor the host.
    effect->setParameterAutomated(7, 0.5f);  // no such parameter: nothing
    effect->beginEdit(1);
    effect->endEdit(1);
    EXPECT_TRUE(effect->ioChanged());
    // The master version is the host's answer to audioMasterVersion, kVstVersion here, which is
    // 2400.
    EXPECT_EQ(effect->getMasterVersion(), 2400);
    const std::vector<std::vector<VstIntPtr>> expected = {{audioMasterAutomate, 1, 0, 500},
                                                          {audioMasterAutomate, 1, 0, 1000},
                                                          {audioMasterBeginEdit, 1, 0, 0},
                                                          {audioMasterEndEdit, 1, 0, 0},
                                                          {audioMasterIOChanged, 0, 0, 0},
                                                          {audioMasterVersion, 0, 0, 0}};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(journal.values, (std::vector<float>{0.5f, 1.0f})) << "applied before reported, clamped";
}

TEST(PluginResources, FolderBesideTheModule)
{
    const std::string path = pluginResourcesPath();
    ASSERT_FALSE(path.empty());
    // The path ends in "/resources" and starts with '/', so it is an absolute path.
    EXPECT_EQ(path.substr(path.size() - 10), "/resources");
    EXPECT_EQ(path[0], '/');
    // A null address and an address on the stack both belong to no module, so each yields an empty
    // path.
    EXPECT_EQ(pluginResourcesPathFor(nullptr), "");
    int onTheStack = 0;
    EXPECT_EQ(pluginResourcesPathFor(&onTheStack), "") << "not inside any module";
}
}
