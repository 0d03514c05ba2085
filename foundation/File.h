#pragma once

#include "foundation/Nullable.h"
#include "foundation/Result.h"
#include "foundation/String.h"

// A file or directory named by an absolute, normalised path: a leading "~" or "~user" is
// resolved to a home directory, a relative path against the working directory, and
// trailing separators are removed. A File never changes after construction and may be
// used from any thread.
class File final : public Nullable<File>
{
public:
    // The normalised path; null only for the null File.
    String path;

    // The null File (the answer for a special location without an entry).
    static const File null;

    constexpr File() : path() {}
    // path normalised.
    File(const String& path);

    bool isNull() const override;

    // The path is not empty and exists.
    bool exists() const;
    // The file at relativePath from this one; a leading "./" or "../" is resolved, an
    // absolute or "~" path stands for itself.
    File getChildFile(const String& relativePath) const;
    // The path up to its last "/" ("/" is its own parent); this File when there is none.
    File getParentDirectory() const;

    // The working directory; a File with an empty path when it cannot be read.
    static File getCurrentWorkingDirectory();
    // 0 the home directory; 1 to 6 "~/Documents", "~/Desktop", "~/Music", "~/Movies",
    // "~/Pictures", "~/Library"; 7 "/Library"; 8 "/Applications"; 9 the module's cache
    // folder "~/Library/Caches/<module name>" (created when possible); 10 and 13 the module
    // file; 11 the module's bundle directory (the module file when it is in no bundle);
    // 14 the running host executable. The null File for any other index.
    static File getSpecialLocation(int which);
    // The module image that holds this library's code (the plug-in), as the dynamic
    // loader reports it; asked once and cached.
    static File getCurrentModuleFile();
    // Replaces the module path the loader reports, so that tests can place the module
    // anywhere; a null String returns to the loader's answer. Not for concurrent use.
    static void overrideCurrentModulePath(const String& modulePath);
    // Creates one directory (mode 0777 before the creation mask) at path with the spaces
    // at both ends removed.
    static Result createDirectory(const String& path);
    // The absolute, normalised form of path (empty for an empty or null path).
    static String normalisePath(String path);
};
