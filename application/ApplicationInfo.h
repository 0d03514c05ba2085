#pragma once

// Which plug-in this is: VST unique ID, names, vendor, version, parameter and channel
// counts, double-precision capability, about text and processor architecture. One record is
// built while the plug-in's code is loaded and never changes; the application and its
// program bank keep copies of it.

#include <cstdint>

#include "foundation/String.h"

class ApplicationInfo
{
public:
    // Empty texts, zero counts, no double precision, architecture "x64".
    ApplicationInfo();
    // A copy with texts of its own: it shares no buffer with other. Texts count their holders
    // without atomic operations, and every instance copies the one process-wide record, maybe
    // on two host threads at once: holding the record's buffers would make both change their
    // counts together.
    ApplicationInfo(const ApplicationInfo& other);
    ApplicationInfo& operator=(const ApplicationInfo& other);

    // VST unique ID: four characters, the first in the most significant byte.
    int32_t uniqueID;
    // Product name: VST effect name, the bank document's application name.
    String name;
    // The product's full name.
    String description;
    // VST vendor string.
    String vendor;
    // VST vendor version: 1020 reads 1.0.2 (build digit 0).
    int32_t version;
    int32_t numParameters;
    int32_t numInputs;
    int32_t numOutputs;
    bool canDoubleReplacing;
    // The text the editor's about box shows.
    String about;
    // Processor architecture of the build; the last word of the product string.
    String architecture;
};

// The dotted version text of info.version: thousands, hundreds and tens digits ("1.0.2" for
// 1020), followed by "." and the units digit when withBuildDigit is set.
String formatVersion(const ApplicationInfo& info, bool withBuildDigit);

// The VST product string: name, " v", the version text without build digit, " ", the
// architecture ("Solvane v1.0.2 x64").
String formatProductString(const ApplicationInfo& info);

// Solvane's product record, built once when the code is loaded (or on first use, if that is
// earlier); never changed afterwards.
const ApplicationInfo& solvaneApplicationInfo();

// The oversampler's filter specification: up-filter length, down-filter length, up-filter
// window type, down-filter window type.
extern const int oversamplingFilterSpec[4];
