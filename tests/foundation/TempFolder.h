#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <climits>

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
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }
};
