/*
 * Keeps a lazily created list of allocation records that is never freed. addTrack adds records to
 * the front of the list, removeTrack erases them, and dumpLeaks prints whatever remains.
 * resetLeaksTracing creates or clears the list between runs. All output goes through one
 * printf-style helper.
 */
#include "pedals/kestrin/MemoryTracer.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

std::list<AllocRecord>* _allocList = nullptr;

namespace
{
// Formats one message into a buffer of 1024 bytes and writes it to standard output.
__attribute__((format(printf, 1, 2))) void printMessage(const char* format, ...)
{
    // vsnprintf cuts longer messages at 1023 characters and always terminates the result.
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    std::fputs(message, stdout);
}

void printSeparator()
{
    printMessage("%s\n", "-----------------------------------------------------------");
}

std::list<AllocRecord>& allocList()
{
    if (_allocList == nullptr)
        _allocList = new std::list<AllocRecord>();
    return *_allocList;
}
} // namespace

void addTrack(unsigned long address, unsigned long size, const char* file, unsigned long line)
{
    AllocRecord record;
    record.address = address;
    record.size = size;
    record.file[0] = '\0';
    if (file != nullptr)
        std::strncat(record.file, file, sizeof(record.file) - 1);
    record.line = line;
    allocList().push_front(record);
}

void removeTrack(unsigned long address)
{
    if (_allocList == nullptr)
        return;
    // The search starts at the front, so the first match is the newest record of that address.
    // Returning right after erase keeps the invalidated iterator from being used.
    for (auto record = _allocList->begin(); record != _allocList->end(); ++record)
    {
        if (record->address == address)
        {
            _allocList->erase(record);
            return;
        }
    }
}

void resetLeaksTracing()
{
    if (_allocList == nullptr)
    {
        allocList();
        printSeparator();
        printMessage("Memory Tracer: INIT\n");
        printSeparator();
        return;
    }
    const std::size_t count = _allocList->size();
    _allocList->clear();
    printSeparator();
    printMessage("Memory Tracer: RESET (%zu records deleted)\n", count);
    printSeparator();
}

void dumpLeaks()
{
    if (_allocList == nullptr)
        return;
    std::uint64_t total = 0;
    printSeparator();
    printMessage("Memory Tracer: REPORT\n\n");
    for (const AllocRecord& record : *_allocList)
    {
        // %-50s pads the file name to 50 columns, so that the line numbers align.
        printMessage("%-50s(Line %" PRIu64 "), Address: %" PRIX64 ", %" PRIu64 " bytes unfreed.\n", record.file,
                     record.line, record.address, record.size);
        total += record.size;
    }
    printMessage("\nTotal Memory Leaked: %" PRIu64 " bytes\n", total);
    printSeparator();
}
