/*
 * Builds the plug-in's single product record and formats its version and product texts. The
 * builder sets the fixed fields first and composes the about text last, so the about box's name
 * and version lines follow those fields. The accessor keeps the record in a function-local static,
 * and the namespace-scope reference makes that build happen during static initialisation. The copy
 * constructor and assignment route every text through ownText, so a copy never shares a text
 * buffer with the record it came from.
 */
#include "application/ApplicationInfo.h"

namespace {

// Formats value in decimal with the "%i" pattern; formatVersion passes single digits here, except
// the thousands part, which can have several.
String integerText(long long value)
{
    return String(CharPointer<EncodingUTF8>::fromInteger(value, "%i"));
}

// The 28 lines of the about box; every line but the last ends with a line feed.
String composeAbout(const ApplicationInfo& info)
{
    const String lines[] = {
        String("Vorlan"),
        String(""),
        info.name.concat(String(" VST/AU Plug-In")),
        String("Version ").concat(formatVersion(info, false)),
        String(""),
        String("DSP algorithms and software development by:"),
        String("Vorlan Developer"),
        String(""),
        String("GUI design by:"),
        String("Vorlan Developer"),
        String(""),
        String("Original circuit design by:"),
        String("Vorlan Reference Circuits"),
        String(""),
        String("Circuit modifications by:"),
        String("Vorlan Developer"),
        String(""),
        String("Vorlan is:"),
        String("Vorlan Developer - DSP, software and GUI design"),
        String("Vorlan Partner - product management and support"),
        String(""),
        String(""),
        String("Copyright (c) 2014 Vorlan. All rights reserved."),
        String("www.vorlan.example"),
        String(""),
        String("info@vorlan.example"),
        String(""),
        String("\\m/"),
    };
    // The count comes from the array itself, and the static_assert ties it to 28, so adding or
    // removing a line fails to compile until the assertion is changed too.
    const int count = static_cast<int>(sizeof(lines) / sizeof(lines[0]));
    static_assert(sizeof(lines) / sizeof(lines[0]) == 28, "the about box has 28 lines");
    String about("");
    for (int i = 0; i < count; ++i)
    {
        about = about.concat(lines[i]);
        // Line feeds go only between lines, so the text ends with the last line and holds 27 line
        // feeds.
        if (i < count - 1)
            about = about.concat(String("\n"));
    }
    return about;
}

ApplicationInfo buildSolvaneInfo()
{
    ApplicationInfo info;
    // Four character codes are packed into one 32-bit value: the first in bits 24 to 31, the last
    // in bits 0 to 7.
    info.uniqueID = ('S' << 24) | ('L' << 16) | ('V' << 8) | 'N';
    info.name = "Solvane";
    info.description = "Solvane";
    info.vendor = "Vorlan";
    info.version = 1020;
    info.numParameters = 25;
    info.numInputs = 2;
    info.numOutputs = 2;
    info.canDoubleReplacing = true;
    info.architecture = "x64";
    // Composed last because it reads name and version: a version of 1020 yields the line "Version
    // 1.0.2".
    info.about = composeAbout(info);
    return info;
}

// Builds the record while the code is loaded, so that no host thread ever builds it.
[[maybe_unused]] const ApplicationInfo& builtAtLoad = solvaneApplicationInfo();

} // namespace

ApplicationInfo::ApplicationInfo()
    : uniqueID(0),
      name(""),
      description(""),
      vendor(""),
      version(0),
      numParameters(0),
      numInputs(0),
      numOutputs(0),
      canDoubleReplacing(false),
      about(""),
      architecture("x64")
{
}

namespace
{
// The same text in a buffer of its own (a null text stays null).
String ownText(const String& text)
{
    return text.text == nullptr ? String() : String(utf8Of(text));
}
} // namespace

ApplicationInfo::ApplicationInfo(const ApplicationInfo& other)
    : uniqueID(other.uniqueID),
      name(ownText(other.name)),
      description(ownText(other.description)),
      vendor(ownText(other.vendor)),
      version(other.version),
      numParameters(other.numParameters),
      numInputs(other.numInputs),
      numOutputs(other.numOutputs),
      canDoubleReplacing(other.canDoubleReplacing),
      about(ownText(other.about)),
      architecture(ownText(other.architecture))
{
}

ApplicationInfo& ApplicationInfo::operator=(const ApplicationInfo& other)
{
    // Assigning a record to itself changes nothing and allocates no new buffers.
    if (this != &other)
    {
        uniqueID = other.uniqueID;
        name = ownText(other.name);
        description = ownText(other.description);
        vendor = ownText(other.vendor);
        version = other.version;
        numParameters = other.numParameters;
        numInputs = other.numInputs;
        numOutputs = other.numOutputs;
        canDoubleReplacing = other.canDoubleReplacing;
        about = ownText(other.about);
        architecture = ownText(other.architecture);
    }
    return *this;
}

String formatVersion(const ApplicationInfo& info, bool withBuildDigit)
{
    const int v = info.version;
    String text = integerText(v / 1000)
                      .concat(String("."))
                      .concat(integerText((v % 1000) / 100))
                      .concat(String("."))
                      .concat(integerText((v % 100) / 10));
    if (withBuildDigit)
        text = text.concat(String(".")).concat(integerText(v % 10));
    return text;
}

String formatProductString(const ApplicationInfo& info)
{
    return info.name.concat(String(" v")).concat(formatVersion(info, false)).concat(String(" ")).concat(info.architecture);
}

const ApplicationInfo& solvaneApplicationInfo()
{
    // Built on the first call. The language synchronises this initialisation, so two threads
    // calling at once get the one record, built once.
    static const ApplicationInfo info = buildSolvaneInfo();
    return info;
}

const int oversamplingFilterSpec[4] = {129, 129, 11, 11};
