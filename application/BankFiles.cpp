// Bank files: the bank document as UTF-8 text (no byte order mark, no final line break), loaded on the
// editor's request and saved the same way. User-interface thread.

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "application/AudioApplication.h"
#include "foundation/FileStreams.h"
#include "foundation/HeapBlock.h"
#include "foundation/JSON.h"
#include "foundation/SystemIO.h"

namespace {

const char* const openingFailed = "Error opening the file.";
const char* const emptyFile = "Empty file";
const char* const parsingFailed = "Error parsing the file.";

// The start of a file that must hold, once spaces are skipped, the opening of a document.
const int headLength = 8;

// A bank of a few thousand programs is a few megabytes; a larger file is not a bank, and reading it
// whole could take the host's memory.
const long long largestBankFile = 64ll << 20;

// Write buffer of the saved file.
const long writeBufferSize = 16384;

Result failure(const char* message)
{
    return Result(String(message), false);
}

// The failure for errno = code.
Result systemFailure(int code)
{
    errno = code;
    return Result::fromErrno();
}

// A file beside target that did not exist before, created empty with mode 0644 (less the creation
// mask) and closed; its path, or "" with errno set.
std::string createFileBeside(const std::string& target)
{
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = target + ".saving-" + std::to_string(getpid()) + "-" +
                                      std::to_string(serial.fetch_add(1, std::memory_order_relaxed));
        const int fd = SystemIO::openRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// Synchronises the folder's entries, so that the renamed file is found after a crash. Some file
// systems refuse this for folders; the file itself is on disk by then either way.
void synchroniseFolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = SystemIO::openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    SystemIO::fsyncRetrying(fd);
    ::close(fd);
}

// Writes text through the stream into the file at path and makes sure it reached the disk: the
// stream's failure, or "OK".
Result writeWhole(const std::string& path, const String& text)
{
    FileOutputStream stream(String(path.c_str()), writeBufferSize);
    if (stream.fd == FileOutputStream::noDescriptor)
        return stream.status;
    if (!stream.writeString(text, false, false))
        return stream.status.ok ? systemFailure(EIO) : stream.status;
    stream.flush();
    return stream.status;
}

} // namespace

Result AudioApplication::loadBank(const String& path)
{
    FileInputStream stream(path);
    if (stream.fd == FileInputStream::noDescriptor)
        return failure(openingFailed);
    struct stat info;
    const std::string filePath = utf8Of(stream.file.path);
    if (stat(filePath.c_str(), &info) != 0 || info.st_size == 0)
        return failure(emptyFile);
    if (info.st_size > largestBankFile)
        return failure(parsingFailed);

    // The first character other than a space within the first bytes (up to a zero byte) opens an
    // object or an array; a start of nothing but spaces is not checked.
    char head[headLength];
    const int headBytes = stream.read(head, info.st_size < headLength ? static_cast<long>(info.st_size) : headLength);
    for (int i = 0; i < headBytes && head[i] != 0; ++i)
    {
        if (head[i] == ' ')
            continue;
        if (head[i] != '{' && head[i] != '[')
            return failure(parsingFailed);
        break;
    }

    stream.setPosition(0);
    const long length = stream.getTotalLength() - stream.getPosition();
    if (length > largestBankFile)
        return failure(parsingFailed);
    HeapBlock<char, StandardAllocator> bytes(length > 0 ? length + 1 : 1);
    const int read = length > 0 ? stream.read(bytes.data, length) : 0;
    bytes.data[read > 0 ? read : 0] = 0;

    Variant document;
    if (!JSON::parse(String(bytes.data), document).ok)
        return failure(parsingFailed);
    ProgramBank loaded(programBank);
    if (!loaded.fromJSON(document).ok)
        return failure(parsingFailed);
    programBank = loaded;
    // Program 0 is applied even when it was current already: its values are the file's.
    currentProgram = 0;
    applyCurrentProgram();
    return Result();
}

Result AudioApplication::saveBank(const String& path)
{
    ProgramBank saved(programBank);
    saved.defaultProgramIndex = 0;
    Variant document = newJSONObject();
    saved.toJSON(document);
    const String text = JSON::toString(document);

    std::string target = utf8Of(File(path).path);
    if (target.empty())
        return systemFailure(ENOENT);
    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists)
    {
        if (S_ISDIR(existing.st_mode))
            return systemFailure(EISDIR);
        // A device or pipe cannot be replaced by a file, nor emptied and rewritten.
        if (!S_ISREG(existing.st_mode))
            return systemFailure(EINVAL);
        // Through a symbolic link to the file itself, which keeps the link.
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved) != nullptr)
            target = resolved;
    }

    // The new text goes into a new file beside the old one, which it replaces only once it is whole
    // on the disk: a save that fails at any point leaves the old file as it was.
    const std::string written = createFileBeside(target);
    if (written.empty())
        return Result::fromErrno();
    if (exists)
        ::chmod(written.c_str(), existing.st_mode & 07777);
    Result result = writeWhole(written, text);
    if (result.ok && ::rename(written.c_str(), target.c_str()) != 0)
        result = Result::fromErrno();
    if (!result.ok)
    {
        ::unlink(written.c_str());
        return result;
    }
    synchroniseFolderOf(target);
    return result;
}
