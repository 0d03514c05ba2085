/*
 * Implements File on POSIX: every constructor passes its path through normalisePath, so the other
 * methods can treat path as absolute, with no trailing separator except for the root. Paths are
 * worked on as std::string copies of the String's bytes (bytesOf) and turned back into String only
 * for the answer (stringOf). Home directories come from $HOME or from the user database through
 * homeFromUserDatabase. The module path comes from dladdr and is cached once, unless
 * overrideCurrentModulePath has set a replacement, which getCurrentModuleFile checks first.
 */
#include "foundation/File.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Default-constructed, so its path is the null String and isNull is true.
const File File::null;

namespace
{

std::string bytesOf(const String& s)
{
    // A null String, or one without storage, gives an empty string; the copy stops at the first
    // zero byte.
    return (s.text == nullptr || s.text->data == nullptr) ? std::string() : std::string(s.text->data);
}

String stringOf(const std::string& s)
{
    return String(s.c_str());
}

// The home directory of the user database entry filled by lookup (getpwnam_r or
// getpwuid_r); false when there is none.
template <typename Lookup>
bool homeFromUserDatabase(Lookup lookup, std::string& home)
{
    // The buffer starts at the size the system suggests, or 16384 bytes when it gives none, and
    // doubles on each ERANGE; after 8 attempts (16384 up to 2097152 bytes) the lookup gives up and
    // answers false.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        std::vector<char> buffer(static_cast<size_t>(size));
        struct passwd entry;
        struct passwd* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE)
        {
            size *= 2;
            continue;
        }
        // Any other error, no matching entry or an entry without a directory counts as no home.
        if (error != 0 || found == nullptr || found->pw_dir == nullptr)
            return false;
        home = found->pw_dir;
        return true;
    }
    return false;
}

// The current user's home directory: $HOME, or the user database's entry for this user.
std::string currentHome()
{
    const char* env = getenv("HOME");
    // An empty $HOME is treated like an unset one; when the database lookup also fails the answer
    // is empty.
    if (env != nullptr && env[0] != 0)
        return env;
    std::string home;
    const uid_t uid = getuid();
    homeFromUserDatabase(
        [uid](struct passwd* entry, char* buffer, size_t size, struct passwd** found) {
            return getpwuid_r(uid, entry, buffer, size, found);
        },
        home);
    return home;
}

bool userHome(const std::string& name, std::string& home)
{
    return homeFromUserDatabase(
        [&name](struct passwd* entry, char* buffer, size_t size, struct passwd** found) {
            return getpwnam_r(name.c_str(), entry, buffer, size, found);
        },
        home);
}

// The module path set by File::overrideCurrentModulePath, when there is one.
struct ModuleOverride
{
    bool active = false;
    std::string path;
};

ModuleOverride& moduleOverride()
{
    // Constructed on first use, so it exists even when reached during other static initialisation.
    static ModuleOverride o;
    return o;
}

// The file of the module image that holds this function.
std::string loaderModulePath()
{
    Dl_info info;
    // dladdr on the address of a function in this image names the shared object or executable that
    // contains it; a failed lookup gives an empty path.
    if (dladdr(reinterpret_cast<void*>(&loaderModulePath), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return info.dli_fname;
}

} // namespace

File::File(const String& path_) : path(normalisePath(path_))
{
}

bool File::isNull() const
{
    return path.isNull();
}

bool File::exists() const
{
    // Null and empty paths never exist; otherwise only the existence test of access is used, not
    // read or write permission.
    return path.length > 0 && access(path.text->data, F_OK) == 0;
}

File File::getChildFile(const String& relativePath) const
{
    // Absolute and home-relative paths ignore this File and are normalised on their own.
    if (relativePath.startsWithChar('/') || relativePath.startsWithChar('~'))
        return File(relativePath);
    std::string p = bytesOf(path);
    std::string r = bytesOf(relativePath);
    // Each leading "./" is dropped and each leading "../" or final ".." removes the last component
    // of p; a name such as ".hidden" stops the loop. Example: path "/a/b" with "../c" gives p
    // "/a", r "c" and "/a/c"; path "/a" with "../x" empties p and gives "/x".
    while (!r.empty() && r[0] == '.')
    {
        if (r.size() > 1 && r[1] == '/')
        {
            r.erase(0, 2);
        }
        else if (r.size() > 1 && r[1] == '.' && (r.size() == 2 || r[2] == '/'))
        {
            const size_t slash = p.rfind('/');
            if (slash != std::string::npos)
                p.erase(slash);
            r.erase(0, r.size() < 3 ? r.size() : 3);
        }
        else
        {
            break;
        }
    }
    // The joined text goes through the constructor and is normalised again, which also strips any
    // trailing separator of r.
    if (p.empty() || p.back() != '/')
        p += '/';
    return File(stringOf(p + r));
}

File File::getParentDirectory() const
{
    const std::string p = bytesOf(path);
    const size_t slash = p.rfind('/');
    // A path without any '/' is its own parent.
    if (slash == std::string::npos)
        return *this;
    if (slash == 0)
        return File(String("/"));
    return File(stringOf(p.substr(0, slash)));
}

File File::getCurrentWorkingDirectory()
{
    std::vector<char> buffer(1024);
    const char* answer = getcwd(buffer.data(), buffer.size() - 1);
    // getcwd fails with ERANGE while the buffer is too small; the buffer then grows from 4096
    // bytes in 1024-byte steps. Any other failure ends the loop and gives an empty path.
    for (size_t size = 4096; answer == nullptr && errno == ERANGE; size += 1024)
    {
        buffer.assign(size, 0);
        answer = getcwd(buffer.data(), buffer.size() - 1);
    }
    if (answer == nullptr)
        return File(String(""));
    return File(String(answer));
}

File File::getSpecialLocation(int which)
{
    static const char* const folders[] = {nullptr,     "~/Documents", "~/Desktop", "~/Music",      "~/Movies",
                                          "~/Pictures", "~/Library",  "/Library",  "/Applications"};
    // Index 0 uses currentHome, indexes 1 to 8 the fixed entries of folders; an empty home gives
    // the null File.
    if (which >= 0 && which <= 8)
    {
        const String text = which == 0 ? stringOf(currentHome()) : String(folders[which]);
        if (text.length == 0)
            return null;
        return File(text);
    }
    switch (which)
    {
    case 9:
    {
        // The module name is the last path component without its final extension:
        // "/usr/lib/libfoo.so" gives "libfoo", so the cache is "~/Library/Caches/libfoo". A dot
        // before the last '/' is ignored.
        const std::string module = bytesOf(getCurrentModuleFile().path);
        const size_t slash = module.rfind('/');
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        const size_t dot = module.rfind('.');
        const size_t end = (dot != std::string::npos && dot > start) ? dot : module.size();
        const File cache(stringOf("~/Library/Caches/" + module.substr(start, end - start)));
        // mkdir creates only the last level and its Result is not examined; the File is returned
        // whether or not the folder now exists.
        createDirectory(cache.path);
        return cache;
    }
    case 10:
    case 13:
        return getCurrentModuleFile();
    case 11:
    {
        const File module = getCurrentModuleFile();
        const File parent = module.getParentDirectory();
        const std::string p = bytesOf(parent.path);
        static const std::string macos = "Contents/MacOS";
        // A module at "/p/X.component/Contents/MacOS/X" has the parent
        // "/p/X.component/Contents/MacOS"; two more parents give "/p/X.component".
        if (p.size() >= macos.size() && p.compare(p.size() - macos.size(), macos.size(), macos) == 0)
            return parent.getParentDirectory().getParentDirectory();
        return module;
    }
    case 14:
    {
        // readlink writes no terminating zero; the buffer is zero-filled and a length of 8192 or
        // more is rejected, so the accepted text is terminated and not cut short.
        std::vector<char> buffer(8200, 0);
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), 8192);
        if (n <= 0 || n >= 8192)
            return File(String(""));
        return File(String(buffer.data()));
    }
    default:
        return null;
    }
}

File File::getCurrentModuleFile()
{
    // The override is read on every call, so a change takes effect at once; the loader's answer is
    // computed by the first call that reaches the static.
    if (moduleOverride().active)
        return File(stringOf(moduleOverride().path));
    // Kept as bytes: a shared String could not be copied from several threads at once.
    static const std::string cached = loaderModulePath();
    return File(stringOf(cached));
}

void File::overrideCurrentModulePath(const String& modulePath)
{
    // A null String clears the override; an empty but non-null String stays active and gives a
    // File with an empty path.
    moduleOverride().active = !modulePath.isNull();
    moduleOverride().path = bytesOf(modulePath);
}

Result File::createDirectory(const String& path)
{
    std::string p = bytesOf(path);
    // Only ' ' characters are trimmed, not tabs or newlines; an all-space or empty path becomes
    // empty, mkdir fails and the errno Result is returned.
    const size_t first = p.find_first_not_of(' ');
    if (first == std::string::npos)
        p.clear();
    else
        p = p.substr(first, p.find_last_not_of(' ') - first + 1);
    if (mkdir(p.c_str(), 0777) != 0)
        return Result::fromErrno();
    return Result();
}

String File::normalisePath(String path)
{
    if (path.length == 0)
        return String("");
    std::string p = bytesOf(path);
    // A '~' alone or followed by '/' expands to the current home; "~u" or "~u/rest" expands to
    // that user's home with a separator added, so "~u/x" becomes "/h/u/x" when the database gives
    // "/h/u". An unknown user leaves the text as written.
    if (p[0] == '~')
    {
        if (p.size() == 1 || p[1] == '/')
        {
            // The home directory in its normalised form; a home that is itself given with
            // "~" cannot be resolved and leaves the path as written.
            const std::string home = currentHome();
            // The recursion makes a relative $HOME absolute and drops its trailing separators
            // before the rest is appended.
            if (!home.empty() && home[0] != '~')
                p = bytesOf(normalisePath(stringOf(home))) + p.substr(1);
        }
        else
        {
            const size_t slash = p.find('/');
            const std::string name = p.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
            std::string home;
            if (userHome(name, home))
            {
                if (home.empty() || home.back() != '/')
                    home += '/';
                p = home + (slash == std::string::npos ? std::string() : p.substr(slash + 1));
            }
        }
    }
    else if (p[0] != '/')
    {
        // A relative path; an unreadable working directory gives an empty path.
        const File cwd = getCurrentWorkingDirectory();
        if (cwd.path.length == 0)
            return String("");
        // getChildFile resolves leading "./" and "../" against the working directory and returns
        // an already normalised File.
        return cwd.getChildFile(path).path;
    }
    // Trailing separators are removed, but a lone "/" is kept as the root.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return stringOf(p);
}
