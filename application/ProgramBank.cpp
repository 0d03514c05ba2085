#include "application/ProgramBank.h"

#include <string>

#include "foundation/HashMap.h"

namespace {

Result failure(const char* message)
{
    return Result(String(message), false);
}

} // namespace

ProgramBank::ProgramBank(const String& name_, const Program& defaultProgram, const ApplicationInfo& info)
    : name(name_), templateProgram(defaultProgram), defaultProgramIndex(0), applicationInfo(info)
{
    programs.insertLast(defaultProgram);
}

ProgramBank::ProgramBank(const ProgramBank& other)
    : MetadataExtension<String, String>(other),
      JSON::Convertible(),
      name(other.name),
      programs(other.programs),
      templateProgram(other.templateProgram),
      defaultProgramIndex(other.defaultProgramIndex),
      applicationInfo(other.applicationInfo)
{
}

ProgramBank& ProgramBank::operator=(const ProgramBank& other)
{
    if (this == &other)
        return *this;
    MetadataExtension<String, String>::operator=(other);
    name = other.name;
    programs = other.programs;
    templateProgram = other.templateProgram;
    defaultProgramIndex = other.defaultProgramIndex;
    applicationInfo = other.applicationInfo;
    return *this;
}

bool ProgramBank::containsProgramNamed(const String& programName) const
{
    if (programName.isNull())
        return false;
    const Array<Program>& items = programs.items;
    for (int i = 0; i < items.getSize(); ++i)
        if (items[i].name == programName)
            return true;
    return false;
}

void ProgramBank::removeProgram(int index)
{
    if (index >= 0 && index < programs.items.getSize())
        programs.items.removeAt(index);
}

String ProgramBank::uniqueProgramName(int index, const String& programName) const
{
    const Array<Program>& items = programs.items;
    auto taken = [&](const String& candidate) {
        for (int i = 0; i < items.getSize(); ++i)
            if (i != index && items[i].name == candidate)
                return true;
        return false;
    };
    String candidate = programName;
    for (int suffix = 2; taken(candidate); ++suffix)
        candidate = programName + (" " + std::to_string(suffix)).c_str();
    return candidate;
}

Result ProgramBank::fromJSON(const Variant& in)
{
    if (in.type != Variant::Type::Object)
        return failure("JSON root is not an Object.");
    const Variant& bankName = in[String("Name")];
    if (bankName.type != Variant::Type::String)
        return failure("Program Bank Name not valid.");
    const Variant& application = in[String("Application")];
    if (application.type != Variant::Type::Object)
        return failure("Application object not present.");
    const Variant& applicationName = application[String("Name")];
    if (applicationName.type != Variant::Type::String)
        return failure("Application name not valid.");
    if (!(*applicationName.payload.stringValue == applicationInfo.name))
        return failure("Application name doesn't match.");
    const Variant& elements = in[String("Programs")];
    if (elements.type != Variant::Type::Array)
        return failure("Programs not found.");

    // The programs are read aside, so that a document that turns out to hold no usable
    // program leaves the bank as it was.
    Set<Program> read;
    // Names taken so far, for dropping later programs of the same name without comparing
    // every pair (a bank file can hold many programs). A name without text equals nothing,
    // as in the program set itself.
    HashMap<String, int> taken(16, 0.75f);
    const Array<Variant>& list = *elements.payload.arrayValue;
    for (int e = 0; e < list.getSize(); ++e)
    {
        Program program(templateProgram);
        if (!program.fromJSON(list[e]).ok)
            continue;
        if (program.name.length > 0)
        {
            if (taken.contains(program.name))
                continue;
            taken.put(program.name, e);
        }
        read.items.insertLast(program);
    }

    // Whoever restores the bank selects and applies a program of it: a bank without programs
    // would leave nothing to select, so it is refused. ("Default Program" is kept as read, in
    // range or not: the restore decides what it selects.)
    if (read.items.getSize() == 0)
        return failure("No valid program in the bank.");
    const Variant& defaultValue = in[String("Default Program")];
    const int32_t index = defaultValue.type == Variant::Type::Int ? defaultValue.payload.intValue : 0;

    name = *bankName.payload.stringValue;
    programs.swapWith(read);
    defaultProgramIndex = index;
    return Result();
}

void ProgramBank::toJSON(Variant& out) const
{
    out.setMember(String("Name"), Variant(name));

    Variant application = newJSONObject();
    application.setMember(String("Name"), Variant(applicationInfo.name));
    application.setMember(String("Vendor"), Variant(applicationInfo.vendor));
    application.setMember(String("Version"), Variant(formatVersion(applicationInfo, false)));
    out.setMember(String("Application"), application);

    const int n = programs.items.getSize();
    Variant* list = setJSONMember(out, String("Programs"), Variant(Array<Variant>(n)));
    if (list != nullptr)
    {
        Array<Variant>& elements = *list->payload.arrayValue;
        for (int p = 0; p < n; ++p)
        {
            elements.insertLast(newJSONObject());
            programs.items[p].toJSON(elements[p]);
        }
    }

    out.setMember(String("Default Program"), Variant(defaultProgramIndex));
}

namespace {

struct DefaultRecord
{
    const char* key;
    float value;
};

// Program keys and default normalised values, in parameter order. The keys are the names in
// documents; the parameters' display names differ at 0, 18, 19, 22 and 24.
const DefaultRecord defaultRecords[] = {
    {"Input Level", 0.5f},
    {"VOR Power", 1.0f},
    {"VOR Hi Boost", 0.0f},
    {"VOR Hi Cut", 0.0f},
    {"VOR Hi Boost Freq.", 1.0f},
    {"VOR Hi Cut Freq.", 1.0f},
    {"VOR Hi Q", 0.5f},
    {"VOR Lo Boost", 0.0f},
    {"VOR Lo Cut", 0.0f},
    {"VOR Lo Freq.", 0.0f},
    {"RAD Power", 1.0f},
    {"RAD Lo Boost", 0.0f},
    {"RAD Mid Cut", 0.0f},
    {"RAD Hi Boost", 0.0f},
    {"RAD Lo Boost Freq.", 0.0f},
    {"RAD Mid Cut Freq.", 0.5f},
    {"RAD Hi Boost Freq.", 1.0f},
    {"DIV Power", 1.0f},
    {"DIV HiPass Freq.", 0.0f},
    {"DIV LoPass Freq.", 1.0f},
    {"Tube Stage", 1.0f},
    {"Triode Type", 1.0f},
    {"Output Level", 0.5f},
    {"Oversampling", 0.0f},
    {"Routing", 1.0f},
};

const int numDefaultRecords = static_cast<int>(sizeof(defaultRecords) / sizeof(defaultRecords[0]));
static_assert(sizeof(defaultRecords) / sizeof(defaultRecords[0]) == 25, "one record per parameter");

} // namespace

PlugInProgram::PlugInProgram(const String& name_) : Program(name_, numDefaultRecords)
{
    for (int i = 0; i < numDefaultRecords; ++i)
        defineParameter(i, String(defaultRecords[i].key), defaultRecords[i].value);
}
