/*
 * Exercises the File path utilities on a POSIX system: normalisePath, parent and child lookup,
 * special locations, the module and executable paths, the working directory and createDirectory.
 * The FileTest fixture records HOME and the working directory in SetUp and restores both in
 * TearDown, also clearing any module-path override, so each test may change them freely. Tests
 * build folder trees inside a TempFolder with makeFolders, point HOME and the working directory
 * into them, and compare File paths as byte strings. The user database and /proc/self serve as
 * independent references.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "TestSupport.h"
#include "foundation/File.h"

namespace
{

// Sets HOME and the working directory for one test and restores both afterwards, along
// with the module path.
class FileTest : public testing::Test
{
protected:
    TempFolder folder;
    std::string savedHome;
    // Kept apart from savedHome so TearDown can tell an unset HOME from an empty one and unset it
    // again instead of setting it empty.
    bool hadHome = false;
    std::string savedDirectory;

    void SetUp() override
    {
        const char* home = getenv("HOME");
        hadHome = home != nullptr;
        if (hadHome)
            savedHome = home;
        // A working directory longer than this buffer makes getcwd fail, and the assertion then
        // stops the test in SetUp.
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        savedDirectory = cwd;
    }

    void TearDown() override
    {
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        ASSERT_EQ(0, chdir(savedDirectory.c_str()));
        // Several tests override the module path; passing a null String here keeps that override
        // from reaching later tests.
        File::overrideCurrentModulePath(String());
    }

    // Makes folder/relative (and its parents) and returns its path.
    std::string makeFolders(const std::string& relative)
    {
        std::string path = folder.path;
        size_t start = 0;
        // Creates each prefix in turn and ignores mkdir failures, so existing folders are fine:
        // "home/tester" makes folder/home, then folder/home/tester, and returns the latter.
        while (start <= relative.size())
        {
            const size_t slash = relative.find('/', start);
            path += "/" + relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            mkdir(path.c_str(), 0755);
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return path;
    }
};

std::string normalised(const char* path)
{
    return bytesOf(File::normalisePath(String(path)));
}

} // namespace

TEST_F(FileTest, NormalisingPaths)
{
    const std::string home = makeFolders("home/tester");
    const std::string cwd = makeFolders("Users/u");
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(0, chdir(cwd.c_str()));
    const std::string root = folder.path;
    struct Case
    {
        const char* path;
        std::string expected;
    };
    // Absolute paths only lose a trailing separator and keep inner "//" and "."; relative ones
    // join the working directory with leading "./" and "../" consumed. For "./../a/": start at
    // root/Users/u, drop "./", let "../" climb to root/Users, add a, then remove the trailing "/".
    // Inner "a/../b", a lone "." and "..name" stay as written.
    const Case cases[] = {
        {"", ""},
        {"/", "/"},
        {"/a/b/", "/a/b"},
        {"//", "/"},
        {"/a//b/./c", "/a//b/./c"},
        {"~", home},
        {"~/", home},
        {"~/Music/", home + "/Music"},
        {"a", root + "/Users/u/a"},
        {"./a", root + "/Users/u/a"},
        {"../x", root + "/Users/x"},
        {"..", root + "/Users"},
        {".", root + "/Users/u/."},
        {".hidden", root + "/Users/u/.hidden"},
        {"a/../b", root + "/Users/u/a/../b"},
        {"./../a/", root + "/Users/a"},
        {"..name", root + "/Users/u/..name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, normalised(c.path)) << c.path;
    EXPECT_EQ("", bytesOf(File::normalisePath(String())));

    // Going up past the root stays at the root.
    ASSERT_EQ(0, chdir("/"));
    // From "/" each ".." stays at the root, so three of them still give "/x".
    EXPECT_EQ("/x", normalised("../../../x"));
    EXPECT_EQ("/", normalised(".."));

    // A home with a trailing separator.
    setenv("HOME", (home + "/").c_str(), 1);
    // A HOME ending in "/" does not double the separator.
    EXPECT_EQ(home + "/Music", normalised("~/Music"));
}

TEST_F(FileTest, HomeDirectoryFromTheUserDatabase)
{
    struct passwd* me = getpwuid(getuid());
    if (me == nullptr || me->pw_dir == nullptr)
        GTEST_SKIP() << "no user database entry";
    // With HOME unset or empty, location 0, the home folder, comes from the user database entry
    // instead.
    unsetenv("HOME");
    EXPECT_EQ(std::string(me->pw_dir), bytesOf(File::getSpecialLocation(0).path));
    setenv("HOME", "", 1);
    EXPECT_EQ(std::string(me->pw_dir), bytesOf(File::getSpecialLocation(0).path));
}

TEST_F(FileTest, OtherUsersHomes)
{
    struct passwd* rootUser = getpwnam("root");
    if (rootUser == nullptr || rootUser->pw_dir == nullptr)
        GTEST_SKIP() << "no root user";
    std::string rootHome = rootUser->pw_dir;
    // A home of "/" gets no extra separator, so the result is not "//Music".
    EXPECT_EQ(rootHome + (rootHome == "/" ? "" : "/") + "Music", normalised("~root/Music"));
    EXPECT_EQ(rootHome, normalised("~root"));
    EXPECT_EQ(rootHome, normalised("~root/"));
    // An unknown user name is left unexpanded, though its trailing separator is still removed.
    EXPECT_EQ("~no-such-user-here/a", normalised("~no-such-user-here/a/"));
    EXPECT_EQ("~no-such-user-here", normalised("~no-such-user-here"));
}

TEST_F(FileTest, ParentsAndChildren)
{
    struct Case
    {
        const char* path;
        const char* parent;
    };
    // A top-level path has "/" as its parent, and "/" is its own parent.
    const Case cases[] = {{"/a/b", "/a"}, {"/a", "/"}, {"/", "/"}, {"/a/b/c.json", "/a/b"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.parent, bytesOf(File(String(c.path)).getParentDirectory().path)) << c.path;
    // A path without "/" (one that names a missing user) is its own parent.
    const File unresolved(String("~no-such-user-here"));
    EXPECT_EQ("~no-such-user-here", bytesOf(unresolved.getParentDirectory().path));

    const File base(String("/a/b"));
    // Relative names are appended and "../" climbs one level per step without passing the root. An
    // absolute name replaces the base, and an empty name returns the base unchanged.
    EXPECT_EQ("/a/b/c", bytesOf(base.getChildFile(String("c")).path));
    EXPECT_EQ("/a/c", bytesOf(base.getChildFile(String("../c")).path));
    EXPECT_EQ("/x", bytesOf(base.getChildFile(String("/x")).path));
    EXPECT_EQ("/c", bytesOf(base.getChildFile(String("../../../c")).path));
    EXPECT_EQ("/a/b", bytesOf(base.getChildFile(String("")).path));
    EXPECT_EQ("/c", bytesOf(File(String("/")).getChildFile(String("c")).path));
    setenv("HOME", folder.path.c_str(), 1);
    // A child name starting with "~/" expands against HOME, not against the base.
    EXPECT_EQ(folder.path + "/d", bytesOf(base.getChildFile(String("~/d")).path));
}

TEST_F(FileTest, NullAndEmptyFiles)
{
    for (int which : {12, 15, -1, 1000})
        EXPECT_TRUE(File::getSpecialLocation(which).isNull()) << which;
    EXPECT_TRUE(File::null.isNull());
    const File empty(String(""));
    // A File built from an empty path is not null even though nothing exists there; only the
    // default File is null.
    EXPECT_FALSE(empty.isNull());
    EXPECT_FALSE(empty.exists());
    EXPECT_TRUE(File().isNull());
    EXPECT_FALSE(File(String()).isNull()); // a null path normalises to the empty one
}

TEST_F(FileTest, SpecialLocations)
{
    const std::string home = makeFolders("home/tester");
    setenv("HOME", home.c_str(), 1);
    // Locations 0 to 6 are HOME plus these suffixes; 7 and 8 are fixed absolute folders.
    const char* expected[] = {"", "/Documents", "/Desktop", "/Music", "/Movies", "/Pictures", "/Library"};
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(home + expected[i], bytesOf(File::getSpecialLocation(i).path)) << i;
    EXPECT_EQ("/Library", bytesOf(File::getSpecialLocation(7).path));
    EXPECT_EQ("/Applications", bytesOf(File::getSpecialLocation(8).path));

    File::overrideCurrentModulePath(String("/P/X.vst/Contents/MacOS/X"));
    // When the module path ends in Contents/MacOS/name, location 11 climbs to the bundle folder,
    // while for the plain library path below it is the file itself. Locations 10 and 13 return the
    // overridden path unchanged.
    EXPECT_EQ("/P/X.vst", bytesOf(File::getSpecialLocation(11).path));
    EXPECT_EQ("/P/X.vst/Contents/MacOS/X", bytesOf(File::getSpecialLocation(10).path));
    EXPECT_EQ("/P/X.vst/Contents/MacOS/X", bytesOf(File::getSpecialLocation(13).path));
    File::overrideCurrentModulePath(String("/P/lib/X.dylib"));
    EXPECT_EQ("/P/lib/X.dylib", bytesOf(File::getSpecialLocation(11).path));

    // The cache folder is named after the module and created when its parent exists.
    File::overrideCurrentModulePath(String((folder.path + "/plugins/Solvane.so").c_str()));
    const File missingCaches = File::getSpecialLocation(9);
    // The cache folder takes the module's file name without its extension, "Solvane.so" giving
    // "Solvane", and is not created while Library/Caches is missing.
    EXPECT_EQ(home + "/Library/Caches/Solvane", bytesOf(missingCaches.path));
    EXPECT_FALSE(missingCaches.exists());
    makeFolders("home/tester/Library/Caches");
    const File cache = File::getSpecialLocation(9);
    EXPECT_TRUE(cache.exists());
    struct stat info;
    ASSERT_EQ(0, stat(bytesOf(cache.path).c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    File::overrideCurrentModulePath(String("/P/.hidden"));
    // A leading dot is not treated as an extension, so ".hidden" keeps its whole name.
    EXPECT_EQ(home + "/Library/Caches/.hidden", bytesOf(File::getSpecialLocation(9).path));
}

TEST_F(FileTest, ModuleAndExecutable)
{
    char exe[8192] = {0};
    // The buffer is zeroed and one byte held back because readlink adds no terminator.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    EXPECT_EQ(std::string(exe), bytesOf(File::getSpecialLocation(14).path));
    // These tests link the library into the test program, so the module is the program.
    const File module = File::getCurrentModuleFile();
    EXPECT_TRUE(module.exists()) << bytesOf(module.path);
    char real[PATH_MAX];
    ASSERT_NE(nullptr, realpath(bytesOf(module.path).c_str(), real));
    // Both paths name the same file once realpath resolves links and relative parts.
    EXPECT_EQ(std::string(exe), std::string(real));
}

TEST_F(FileTest, WorkingDirectory)
{
    ASSERT_EQ(0, chdir(folder.path.c_str()));
    EXPECT_EQ(folder.path, bytesOf(File::getCurrentWorkingDirectory().path));
    // A working directory longer than the first buffer.
    std::string deep;
    // Six 200-byte names joined by five separators add 1205 bytes under folder.path.
    for (int i = 0; i < 6; ++i)
        deep += (i ? "/" : "") + std::string(200, static_cast<char>('a' + i));
    const std::string path = makeFolders(deep);
    ASSERT_EQ(0, chdir(path.c_str()));
    EXPECT_EQ(path, bytesOf(File::getCurrentWorkingDirectory().path));
    EXPECT_GT(path.size(), 1024u);
    EXPECT_EQ(path + "/x", normalised("x"));
}

TEST_F(FileTest, CreatingDirectories)
{
    const std::string path = folder / "d";
    // Surrounding spaces are trimmed, so the folder is made at path itself and the message reads
    // "OK".
    const Result made = File::createDirectory(String(("  " + path + "  ").c_str()));
    EXPECT_TRUE(made.ok);
    EXPECT_EQ("OK", bytesOf(made.message));
    EXPECT_TRUE(File(String(path.c_str())).exists());
    const Result again = File::createDirectory(String(path.c_str()));
    EXPECT_FALSE(again.ok);
    // A failure carries the strerror text of the failing call, here EEXIST for an existing folder.
    EXPECT_EQ(std::string(strerror(EEXIST)), bytesOf(again.message));
    const Result blank = File::createDirectory(String("   "));
    EXPECT_FALSE(blank.ok);
    // Missing parents are not created, so the call fails with ENOENT.
    const Result noParent = File::createDirectory(String((folder / "x/y").c_str()));
    EXPECT_EQ(std::string(strerror(ENOENT)), bytesOf(noParent.message));
    // Spaces inside a path are kept.
    EXPECT_TRUE(File::createDirectory(String((folder / "with inner space").c_str())).ok);
    EXPECT_TRUE(File(String((folder / "with inner space").c_str())).exists());
}
