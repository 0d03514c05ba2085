// Bank files: what a saved file holds, loading it back, the checks on reading with their messages, the
// bank requests and answers as events, and saves that fail (a folder that cannot be written, a file
// size limit, a full file system) without harming the old file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ApplicationTesting.h"
#include "application/Program.h"
#include "foundation/JSON.h"
#include "tests/foundation/TempFolder.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The bank document of app, as its own writer renders it.
std::string bankText(const ProgramBank& bank)
{
    Variant document = newJSONObject();
    bank.toJSON(document);
    return textOf(JSON::toString(document));
}

// Gives app's bank three programs, the third current, with values apart from the defaults and a name
// holding a line feed.
void editBank(CoreApplication& app)
{
    Array<Program>& programs = app.programBank.programs.items;
    programs[0].setParameter(0, 0.75f);
    Program warm(app.programBank.templateProgram);
    warm.name = "Warm";
    warm.setParameter(21, 0.25f);
    warm.setParameter(12, 0.125f);
    Program twoLines(app.programBank.templateProgram);
    twoLines.name = "Two\nlines";
    twoLines.setParameter(24, 0.0f);
    programs.insertLast(warm);
    programs.insertLast(twoLines);
    app.programBank.name = "Session";
    app.setCurrentProgram(2);
}

std::vector<std::vector<float>> programValues(const ProgramBank& bank)
{
    std::vector<std::vector<float>> out;
    for (int p = 0; p < bank.programs.items.getSize(); ++p)
    {
        std::vector<float> values;
        const Program& program = bank.programs.items[p];
        for (int i = 0; i < program.parameters.items.getSize(); ++i)
            values.push_back(program.parameters.items[i].value);
        out.push_back(values);
    }
    return out;
}

// Runs body in a child process and returns its exit status (128 + the signal when one ended it), so
// that a test can change what the process may do (user, limits, mounts) without keeping it.
int inChildProcess(const std::function<int()>& body)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Status of a child that could not set up what it needed: the test is skipped.
const int cannotSetUp = 77;

} // namespace

// A saved file holds the bank's document on one line, without a byte order mark or a final line break
// (a line feed in a name is written escaped), with "Default Program" 0. It loads back with "OK": the
// bank then holds the same programs in the same order, and program 0 is selected and applied, with no
// report to the host. Saving changes nothing in the application.
TEST(BankFiles, ASavedBankLoadsBackWithProgramZeroApplied)
{
    TempFolder folder;
    CoreApplication app;
    editBank(app);
    const std::string before = bankText(app.programBank);
    ASSERT_TRUE(app.saveBank(String((folder / "bank.json").c_str())).ok);
    EXPECT_EQ(bankText(app.programBank), before);
    EXPECT_EQ(app.currentProgram, 2);
    EXPECT_EQ(app.programBank.defaultProgramIndex, 0);

    const std::string text = readFile(folder / "bank.json");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\"Default Program\" : 0 }"), std::string::npos);
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"bank.json"});

    CoreApplication loaded;
    EventRecorder wrapper;
    loaded.addObserver(&wrapper);
    loaded.applied.clear();
    loaded.spy->moved.clear();
    const Result result = loaded.loadBank(String((folder / "bank.json").c_str()));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(textOf(result.message), "OK");
    EXPECT_EQ(textOf(loaded.programBank.name), "Session");
    EXPECT_EQ(programNames(loaded.programBank), (std::vector<std::string>{"Default", "Warm", "Two\nlines"}));
    EXPECT_EQ(programValues(loaded.programBank), programValues(app.programBank));
    EXPECT_EQ(loaded.currentProgram, 0);
    ASSERT_EQ(loaded.applied.size(), 25u) << "program 0 is applied although it was current already";
    EXPECT_EQ(loaded.applied[0], std::make_pair(0, 0.75f));
    EXPECT_EQ(loaded.spy->moved, loaded.applied);
    EXPECT_EQ(loaded.parameters[0]->getNormalizedValue(), 0.75f);
    EXPECT_TRUE(wrapper.events.empty()) << "the host is not told of the loaded values";
}

// Saving over a longer file leaves exactly the new text, keeps the file's permissions and follows a
// symbolic link to the file it names; a new file gets mode 0644 less the creation mask.
TEST(BankFiles, SavingReplacesTheWholeFile)
{
    TempFolder folder;
    CoreApplication app;
    const std::string path = folder / "bank.json";
    writeFile(path, std::string(20000, 'x'));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(app.saveBank(String(path.c_str())).ok);
    EXPECT_EQ(readFile(path), bankText(app.programBank));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ASSERT_EQ(symlink(path.c_str(), (folder / "link.json").c_str()), 0);
    app.programBank.name = "Through the link";
    ASSERT_TRUE(app.saveBank(String((folder / "link.json").c_str())).ok);
    struct stat link;
    ASSERT_EQ(lstat((folder / "link.json").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(readFile(path), bankText(app.programBank));

    const mode_t mask = umask(022);
    umask(mask);
    ASSERT_TRUE(app.saveBank(String((folder / "new.json").c_str())).ok);
    ASSERT_EQ(stat((folder / "new.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u & ~mask);
    EXPECT_EQ(folderEntries(folder.path), (std::vector<std::string>{"bank.json", "link.json", "new.json"}));
}

// The checks on reading, in their order, with their messages. After a failure nothing of the
// application has changed: not the bank, not the current program, not a parameter.
TEST(BankFiles, LoadingRefusesWhatIsNoBankOfThisProduct)
{
    TempFolder folder;
    CoreApplication source;
    editBank(source);
    ASSERT_TRUE(source.saveBank(String((folder / "good.json").c_str())).ok);
    const std::string good = readFile(folder / "good.json");
    std::string otherProduct = good;
    otherProduct.replace(otherProduct.find("\"Solvane\""), 9, "\"solvane\"");

    struct Case
    {
        const char* name;
        std::string bytes; // written to the file unless it is a special case below
        const char* message;
    };
    const Case cases[] = {
        {"missing", "", "Error opening the file."},
        {"empty", "", "Empty file"},
        {"folder", "", "Error parsing the file."},
        {"larger than any bank", "", "Error parsing the file."},
        {"line feed first", "\n" + good, "Error parsing the file."},
        {"tab first", "\t" + good, "Error parsing the file."},
        {"byte order mark", "\xEF\xBB\xBF" + good, "Error parsing the file."},
        {"seven spaces", "       " + good, "OK"},
        {"eight spaces", "        " + good, "OK"},
        {"eight spaces, then no document", "        x", "Error parsing the file."},
        {"eight spaces, then a line feed", "        \n" + good, "OK"},
        {"seven spaces, then a line feed", "       \n" + good, "Error parsing the file."},
        {"array", "[ 1, 2 ]", "Error parsing the file."},
        {"brace only", "{", "Error parsing the file."},
        {"zero byte first", std::string("\0{ }", 4), "Error parsing the file."},
        {"cut short", good.substr(0, good.size() / 2), "Error parsing the file."},
        {"another product", otherProduct, "Error parsing the file."},
        {"no programs", "{ \"Name\" : \"x\", \"Application\" : { \"Name\" : \"Solvane\" }, \"Programs\" : [ ] }",
         "Error parsing the file."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CoreApplication app;
        app.programBank.programs.items[0].setParameter(3, 0.375f);
        app.parameters[3]->setNormalizedValue(0.375f);
        const std::string bankBefore = bankText(app.programBank);
        app.applied.clear();
        std::string path = folder / "case.json";
        const std::string name = c.name;
        if (name == "missing")
            path = folder / "missing.json";
        else if (name == "folder")
            path = folder.path;
        else if (name == "larger than any bank")
        {
            // 65 MiB that start like a bank but are no more than a hole in the file.
            writeFile(path, good);
            ASSERT_EQ(truncate(path.c_str(), 65ll << 20), 0);
        }
        else
            writeFile(path, c.bytes);

        const Result result = app.loadBank(String(path.c_str()));
        EXPECT_EQ(textOf(result.message), c.message);
        EXPECT_EQ(result.ok, std::string(c.message) == "OK");
        if (result.ok)
        {
            EXPECT_EQ(programNames(app.programBank), (std::vector<std::string>{"Default", "Warm", "Two\nlines"}));
            EXPECT_EQ(app.applied.size(), 25u);
            continue;
        }
        EXPECT_EQ(bankText(app.programBank), bankBefore);
        EXPECT_EQ(app.currentProgram, 0);
        EXPECT_EQ(app.parameters[3]->getNormalizedValue(), 0.375f);
        EXPECT_TRUE(app.applied.empty());
    }
}

// The file's "Default Program" plays no part: loading selects program 0 all the same.
TEST(BankFiles, LoadingSelectsProgramZeroWhateverTheFileNames)
{
    TempFolder folder;
    CoreApplication source;
    editBank(source);
    source.programBank.defaultProgramIndex = 2;
    std::string text = bankText(source.programBank);
    ASSERT_NE(text.find("\"Default Program\" : 2"), std::string::npos);
    writeFile(folder / "bank.json", text);
    CoreApplication app;
    app.applied.clear();
    ASSERT_TRUE(app.loadBank(String((folder / "bank.json").c_str())).ok);
    EXPECT_EQ(app.currentProgram, 0);
    EXPECT_EQ(app.applied[0], std::make_pair(0, 0.75f)) << "program 0's value, not program 2's";
}

// The editor asks with codes 4 and 5 and the file's path; the application answers with the same code,
// the type "AudioApplicationEvent" and the outcome, to every observer (the editor first), whatever the
// outcome. Other events of those codes are no requests.
TEST(BankFiles, RequestsAreAnsweredWithTheirOutcome)
{
    TempFolder folder;
    CoreApplication app;
    EventRecorder wrapper;
    app.addObserver(&wrapper);
    const std::string path = folder / "bank.json";
    app.spy->post(AudioApplicationEvent::bankRequest(AudioApplicationEvent::kSaveBank, String(path.c_str())));
    app.spy->post(AudioApplicationEvent::bankRequest(AudioApplicationEvent::kLoadBank, String(path.c_str())));
    app.spy->post(AudioApplicationEvent::bankRequest(AudioApplicationEvent::kLoadBank,
                                                     String((folder / "missing.json").c_str())));
    app.spy->post(AudioApplicationEvent::bankRequest(AudioApplicationEvent::kSaveBank, String(folder.path.c_str())));
    // Neither an event without a path nor an answer coming back is a request: no answer, so no loop.
    app.spy->post(Event(AudioApplicationEvent::kLoadBank, AudioApplicationEvent::typeName, nullptr));
    app.spy->post(AudioApplicationEvent::bankAnswer(AudioApplicationEvent::kLoadBank, Result()));
    app.spy->post(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kSaveBank, 5));

    struct Expected
    {
        int code;
        bool ok;
        const char* message;
    };
    const Expected expected[] = {{5, true, "OK"},
                                 {4, true, "OK"},
                                 {4, false, "Error opening the file."},
                                 {5, false, nullptr}};
    ASSERT_EQ(wrapper.events.size(), 4u);
    ASSERT_EQ(app.spy->events.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        for (const SeenEvent& seen : {wrapper.events[i], app.spy->events[i]})
        {
            EXPECT_EQ(seen.code, expected[i].code);
            EXPECT_EQ(seen.type, "AudioApplicationEvent");
            EXPECT_TRUE(seen.hasResult);
            EXPECT_EQ(seen.ok, expected[i].ok);
            if (expected[i].message != nullptr)
                EXPECT_EQ(seen.text, expected[i].message);
            else
                EXPECT_EQ(seen.text, "Is a directory");
        }
    }
}

// A save into a folder where no file can be created fails with the system's text, and the old file
// stays whole. (Run as another user when the tests run as the super-user, whom no mode stops.)
TEST(BankFiles, ASaveIntoAFolderThatCannotBeWrittenFailsAndKeepsTheOldFile)
{
    TempFolder folder;
    const std::string locked = folder / "locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string path = locked + "/bank.json";
    const std::string old = "{ \"old\" : \"bank\" }";
    writeFile(path, old);
    const bool superUser = geteuid() == 0;
    if (!superUser)
    {
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    }
    const int status = inChildProcess([&] {
        if (superUser && (setgid(65534) != 0 || setuid(65534) != 0))
            return cannotSetUp;
        CoreApplication app;
        EventRecorder wrapper;
        app.addObserver(&wrapper);
        app.spy->post(AudioApplicationEvent::bankRequest(AudioApplicationEvent::kSaveBank, String(path.c_str())));
        if (wrapper.events.size() != 1 || wrapper.events[0].code != 5 || wrapper.events[0].ok)
            return 1;
        return wrapper.events[0].text == "Permission denied" ? 0 : 2;
    });
    chmod(locked.c_str(), 0755);
    if (status == cannotSetUp)
        GTEST_SKIP() << "cannot change to another user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folderEntries(locked), std::vector<std::string>{"bank.json"});
}

// A write that fails part-way (here at the process's file size limit, which the system reports as it
// reports a full device, on the write or on the flush) fails the save with the system's text; the old
// file stays whole and the unfinished new one is removed.
TEST(BankFiles, ASaveThatCannotWriteEverythingFailsAndKeepsTheOldFile)
{
    TempFolder folder;
    const std::string path = folder / "bank.json";
    CoreApplication app;
    editBank(app);
    ASSERT_TRUE(app.saveBank(String(path.c_str())).ok);
    const std::string old = readFile(path);
    app.programBank.name = "Changed";
    for (long limit : {1L, 200L, static_cast<long>(old.size()) - 1})
    {
        SCOPED_TRACE(limit);
        const int status = inChildProcess([&] {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit small = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (setrlimit(RLIMIT_FSIZE, &small) != 0)
                return cannotSetUp;
            const Result result = app.saveBank(String(path.c_str()));
            return !result.ok && textOf(result.message) == "File too large" ? 0 : 1;
        });
        ASSERT_NE(status, cannotSetUp);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"bank.json"});
    }
}

// On a file system that is full, a bank larger than the old one cannot be written: the save fails with
// the system's text and the old file is whole. (The file system is a small private one, mounted where
// the system lets a process do so; elsewhere the test is skipped.)
TEST(BankFiles, ASaveOnAFullFileSystemFailsAndKeepsTheOldFile)
{
    TempFolder folder;
    const std::string mountPoint = folder / "small";
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
    const int status = inChildProcess([&] {
        if (unshare(CLONE_NEWNS) != 0)
        {
            const uid_t uid = geteuid();
            const gid_t gid = getegid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return cannotSetUp;
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return cannotSetUp;
        const std::string path = mountPoint + "/bank.json";
        CoreApplication app;
        if (!app.saveBank(String(path.c_str())).ok)
            return 10;
        const std::string old = readFile(path);
        {
            // Fill what is left.
            std::ofstream filler(mountPoint + "/filler", std::ios::binary);
            const std::string block(4096, 'f');
            for (int i = 0; i < 64 && filler; ++i)
                filler << block << std::flush;
        }
        editBank(app);
        const Result result = app.saveBank(String(path.c_str()));
        if (result.ok)
            return 11;
        if (textOf(result.message) != "No space left on device")
            return 12;
        if (readFile(path) != old)
            return 13;
        return folderEntries(mountPoint) == std::vector<std::string>{"bank.json", "filler"} ? 0 : 14;
    });
    if (status == cannotSetUp)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(status, 0);
}
