// Arbitrary bytes through the JSON reader. A document it accepts is written back and read
// again: the second text must equal the first (the writer's output always reads back). An
// empty or blank document reads as null, which is not a document of its own.
#include "foundation/JSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Texts are zero-terminated: the document is the bytes up to the first zero.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const String text(bytes.c_str());
    Variant tree;
    if (!JSON::parse(text, tree).ok)
        return 0;
    const String written = JSON::toString(tree);
    if (!(written.startsWithChar('{') || written.startsWithChar('[')))
        return 0;
    Variant again;
    if (!JSON::parse(written, again).ok)
        std::abort();
    if (!(JSON::toString(again) == written))
        std::abort();
    return 0;
}
