#include "shell/TextCopy.h"

#include <cstring>

void copyText(char* destination, std::size_t size, const char* source)
{
    if (destination == nullptr || size == 0)
        return;
    if (source == nullptr)
    {
        destination[0] = '\0';
        return;
    }
    std::size_t length = 0;
    while (length < size - 1 && source[length] != '\0')
        ++length;
    if (source[length] != '\0')
    {
        // Cut: step back over continuation bytes (10xxxxxx) so that the lead
        // byte of a sequence that no longer fits goes as well.
        std::size_t cut = length;
        while (cut > 0 && (static_cast<unsigned char>(source[cut]) & 0xC0) == 0x80)
            --cut;
        length = cut;
    }
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}
