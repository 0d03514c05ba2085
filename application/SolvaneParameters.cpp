/*
 * Builds the equaliser's 25 host parameters and derives two values from parameter settings.
 * createSolvaneParameter maps each host index to a continuous parameter (a level or an amount), a
 * named step list or an on/off switch, all made through three local helpers. twoStepOf turns a
 * normalised value into step 0 or 1. levelGainOf turns a level parameter's decibel value into a
 * linear gain.
 */
#include "application/SolvaneParameters.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace {

// Every continuous parameter has one segment spanning lowest to highest, and its value text is
// printed with two decimals.
Parameter<float>* continuous(const char* name, const char* unit, float lowest, float highest, float defaultValue)
{
    Array<Segment<float>> segments(16);
    segments.insertLast(Segment<float>{lowest, highest, 0, 0.0f, 1.0f});
    return new ParameterContinuous<float>(String(name), String(unit), 2, defaultValue, segments);
}

Parameter<float>* stepped(const char* name, const char* unit, std::initializer_list<const char*> steps,
                          float defaultValue)
{
    // The array is sized to the step count, so inserting each name never outgrows it; the step
    // order is the order the names are shown in.
    Array<String> names(static_cast<int>(steps.size()));
    for (const char* step : steps)
        names.insertLast(String(step));
    // The "%s" format prints the step's name as its value text.
    return new ParameterStepped<float>(String(name), String(unit), "%s", defaultValue, names);
}

Parameter<float>* onOff(const char* name)
{
    // The step list is always "Off" then "On", so the step order matches twoStepOf's 0 and 1.
    return stepped(name, "", {"Off", "On"}, 1.0f);
}

} // namespace

Parameter<float>* createSolvaneParameter(int index)
{
    switch (index)
    {
    case 0: return continuous("Input level", "dB", -18.0f, 18.0f, 0.5f);
    case 1: return onOff("VOR Power");
    case 2: return continuous("VOR Hi Boost", "x", 0.0f, 1.0f, 0.0f);
    case 3: return continuous("VOR Hi Cut", "x", 0.0f, 1.0f, 0.0f);
    case 4: return stepped("VOR Hi Boost Freq.", "KHz", {"3", "4", "5", "6", "10", "12", "16"}, 0.5f);
    case 5: return stepped("VOR Hi Cut Freq.", "KHz", {"5", "6", "8", "10", "15", "20"}, 0.0f);
    case 6: return continuous("VOR Hi Q", "", 0.0f, 1.0f, 0.0f);
    case 7: return continuous("VOR Lo Boost", "x", 0.0f, 1.0f, 0.0f);
    case 8: return continuous("VOR Lo Cut", "x", 0.0f, 1.0f, 0.0f);
    case 9: return stepped("VOR Lo Freq.", "Hz", {"20", "30", "45", "60", "100", "150"}, 0.0f);
    case 10: return onOff("RAD Power");
    case 11: return continuous("RAD Lo Boost", "x", 0.0f, 1.0f, 0.0f);
    case 12: return continuous("RAD Mid Cut", "x", 0.0f, 1.0f, 0.0f);
    case 13: return continuous("RAD Hi Boost", "x", 0.0f, 1.0f, 0.0f);
    case 14: return stepped("RAD Lo Boost Freq.", "Hz", {"200", "300", "500", "700", "1000"}, 0.5f);
    case 15:
        return stepped("RAD Mid Cut Freq.", "Hz",
                       {"200", "300", "500", "700", "1000", "1500", "2000", "3000", "4000", "5000", "7000"}, 0.0f);
    case 16: return stepped("RAD Hi Boost Freq.", "KHz", {"1.5", "2.0", "3.0", "4.0", "5.0"}, 0.5f);
    case 17: return onOff("DIV Power");
    case 18:
        return stepped("DIV HP Freq.", "Hz",
                       {"Off", "50", "80", "100", "150", "250", "500", "750", "1000", "1500", "2000"}, 0.0f);
    case 19:
        return stepped("DIV LP Freq.", "KHz",
                       {"1.5", "2.0", "3.0", "4.0", "5.0", "6.0", "8.0", "10.0", "12.0", "15.0", "Off"}, 1.0f);
    case 20: return onOff("Tube Stage");
    case 21: return stepped("Triode Type", "", {"ECC81", "ECC82", "ECC83", "ECC88"}, 1.0f);
    case 22: return continuous("Output level", "dB", -18.0f, 18.0f, 0.5f);
    case 23: return stepped("Oversampling", "", {"Off", "2x"}, 0.0f);
    case 24: return stepped("Mode", "", {"Mono", "Stereo"}, 1.0f);
    default: return nullptr;
    }
}

int twoStepOf(float value)
{
    // The comparison is doubled rather than compared with 0.5, with the same split: 0.5 gives 1.0
    // and step 1, 0.49 gives 0.98 and step 0, and NaN fails the comparison and gives 0.
    return 2.0f * value >= 1.0f ? 1 : 0;
}

double levelGainOf(const Parameter<float>* level)
{
    if (level == nullptr)
        return 1.0;
    // The dB value is divided by 20, written as a multiplication by 0.05: for example, 6 dB gives
    // 0.3 and a gain of about 1.995, while -18 dB gives about 0.126.
    const float exponent = level->getValue() * 0.05f;
    const double gain = std::pow(10.0, static_cast<double>(exponent));
    // A value that gives no finite gain (a NaN from the host) leaves the level at 0 dB rather than
    // silencing the chain.
    if (!(gain <= static_cast<double>(FLT_MAX)))
        return 1.0;
    // Narrowing to float and widening back keeps the gain identical to a single-precision
    // computation.
    return static_cast<double>(static_cast<float>(gain));
}
