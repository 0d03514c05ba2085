#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TempFolder.h"

// Builds a small locale whose decimal point is a comma (with localedef, into a temporary
// folder) and makes it the process's numeric locale while the object lives, the way a
// host running in a comma-decimal language would. available() is false when the system
// cannot build locales.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        if (folder.path.empty())
            return;
        const std::string source = folder / "comma.src";
        FILE* f = fopen(source.c_str(), "w");
        if (f == nullptr)
            return;
        fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
        fclose(f);
        const std::string command = "localedef -c -i " + source + " -f ANSI_X3.4-1968 " + (folder / "comma")
                                    + " >/dev/null 2>&1";
        if (system(command.c_str()) == -1)
            return;
        const char* oldPath = getenv("LOCPATH");
        if (oldPath != nullptr)
            previousPath = oldPath;
        hadPath = oldPath != nullptr;
        setenv("LOCPATH", folder.path.c_str(), 1);
        previousLocale = setlocale(LC_NUMERIC, nullptr);
        active = setlocale(LC_NUMERIC, "comma") != nullptr;
        char probe[16];
        snprintf(probe, sizeof(probe), "%.1f", 0.5);
        active = active && std::string(probe) == "0,5";
    }

    ~CommaDecimalLocale()
    {
        setlocale(LC_NUMERIC, previousLocale.empty() ? "C" : previousLocale.c_str());
        if (hadPath)
            setenv("LOCPATH", previousPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }

    bool available() const { return active; }

private:
    // Holds the locale's source and build; removed after the locale is given back.
    TempFolder folder;
    std::string previousLocale;
    std::string previousPath;
    bool hadPath = false;
    bool active = false;
};
