#pragma once

#include <cstdlib>
#include <string>

#include <climits>
#include <unistd.h>

// A fresh folder under /tmp (its real path), removed with its contents at the end.
class TempFolder
{
public:
    std::string path;

    TempFolder()
    {
        char name[] = "/tmp/foundation-test-XXXXXX";
        if (mkdtemp(name) != nullptr)
        {
            char real[PATH_MAX];
            path = realpath(name, real) != nullptr ? real : name;
        }
    }

    ~TempFolder()
    {
        if (!path.empty())
        {
            const std::string command = "rm -rf '" + path + "'";
            if (system(command.c_str()) == -1)
                path.clear();
        }
    }

    std::string operator/(const std::string& name) const { return path + "/" + name; }
};
