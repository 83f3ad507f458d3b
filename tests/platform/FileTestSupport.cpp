/*
 * Lets tests cap or fail reads of one chosen file, count or fail syncs, run code in a forked
 * child, and turn files and folders into comparable text. A fault object fills one global record
 * when built and disarms it when destroyed; in between, the replaced read and fsync consult that
 * record and update its counts. With a single record per kind, two live faults of the same kind
 * would overwrite each other. Helpers that set up a child report trouble as text, an empty string
 * meaning success.
 */
#include "FileTestSupport.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The target is known by device and inode, so a descriptor matches whatever name it was opened by,
// and a new file renamed over the old path does not.
struct ReadFaultState {
    bool armed = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::size_t chunk = 0;
    // Negative means no failure; zero fails the very first read.
    std::int64_t failAfter = -1;
    std::int64_t delivered = 0;
    int reads = 0;
    int busyReads = 0;
};

struct FsyncFaultState {
    bool armed = false;
    bool fail = false;
    int syncs = 0;
    int busySyncs = 0;
};

ReadFaultState g_read;
FsyncFaultState g_fsync;

// A plain cursor set on a widget does not count, only the application-wide override, which is null
// when none is set.
bool busyPointerShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

bool isFaultedFile(int fd)
{
    struct stat info { };
    return ::fstat(fd, &info) == 0 && info.st_dev == g_read.device && info.st_ino == g_read.inode;
}

} // namespace

// The test program's own read and fsync stand in front of the C library's, so that the code
// under test meets the faults; everything else goes straight to the kernel.
extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    if (g_read.armed && isFaultedFile(fd)) {
        ++g_read.reads;
        if (busyPointerShown())
            ++g_read.busyReads;
        // Tested against bytes already handed out, before the kernel is asked, so delivery can
        // pass the limit: with chunk 4 and failAfter 6, two reads bring 4 and then 8 bytes, and
        // the third fails.
        if (g_read.failAfter >= 0 && g_read.delivered >= g_read.failAfter) {
            errno = EIO;
            return -1;
        }
        if (g_read.chunk > 0 && count > g_read.chunk)
            count = g_read.chunk;
        const auto got = static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
        if (got > 0)
            g_read.delivered += got;
        return got;
    }
    // Calling read by name here would recurse into this function.
    return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
}

extern "C" int fsync(int fd)
{
    struct stat info { };
    // Directories and other non-regular files are synced as usual, neither counted nor failed.
    if (g_fsync.armed && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ++g_fsync.syncs;
        if (busyPointerShown())
            ++g_fsync.busySyncs;
        if (g_fsync.fail) {
            errno = EIO;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace filetest {

// The file must already exist, since its identity is taken here; if stat fails, nothing is armed.
ReadFault::ReadFault(const QString& path, std::size_t chunk, std::int64_t failAfter)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    g_read = ReadFaultState { true, info.st_dev, info.st_ino, chunk, failAfter, 0, 0, 0 };
}

ReadFault::~ReadFault() { g_read.armed = false; }

int ReadFault::reads() const { return g_read.reads; }

int ReadFault::busyReads() const { return g_read.busyReads; }

FsyncFault::FsyncFault(bool fail) { g_fsync = FsyncFaultState { true, fail, 0, 0 }; }

FsyncFault::~FsyncFault() { g_fsync.armed = false; }

int FsyncFault::syncs() const { return g_fsync.syncs; }

int FsyncFault::busySyncs() const { return g_fsync.busySyncs; }

namespace {

    // A single write may take only part of the bytes, so the rest is offered again until none
    // remain.
    bool writeAll(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t put = ::write(fd, bytes.data(), bytes.size());
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    }

    std::string dropToNobody()
    {
        if (::geteuid() != 0)
            return {};
        // The user goes last: once root is given up, the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            return std::string("cannot become nobody: ") + std::strerror(errno);
        return {};
    }

} // namespace

// Changes the body makes to memory, identity or mounts stay in the child; only its returned string
// crosses back, through the pipe.
std::string inChild(Privilege privilege, const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "child: no pipe";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return "child: no fork";
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string answer = privilege == Privilege::Nobody ? dropToNobody() : std::string();
        if (answer.empty()) {
            try {
                answer = body();
            } catch (const std::exception& failure) {
                answer = std::string("child: uncaught ") + failure.what();
            }
        } else {
            answer = "child: " + answer;
        }
        // Skips the exit handlers and static destructors copied from the parent, which also keeps
        // inherited stdio buffers from being flushed twice.
        _exit(writeAll(channel[1], answer) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string answer;
    char chunk[4096];
    // Drained before waiting, because a child with an answer larger than the pipe would block in
    // write while the parent blocked in waitpid. The loop ends once no write end is open, hence
    // the parent closing its own first.
    for (;;) {
        const ssize_t got = ::read(channel[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // The number shown is the raw wait status: exit code 1 appears as 256, death by signal 9 as 9.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child: ended abnormally (" + std::to_string(status) + ") after \"" + answer + '"';
    return answer;
}

// Moves the calling process into a new mount namespace, so it belongs inside a child with mount
// privileges.
std::string mountPrivateTmpfs(const QString& folder, const std::string& options)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace: ") + std::strerror(errno);
    // Without this, a mount made under a shared parent could propagate back to the host's
    // namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make mounts private: ") + std::strerror(errno);
    if (::mount("irka-test", QFile::encodeName(folder).constData(), "tmpfs", 0, options.c_str())
        != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

std::string readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

void writeBytes(const QString& path, std::string_view bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Lists one level, sorted by name so that two snapshots compare as strings.
std::string snapshot(const QString& folder)
{
    std::string listing;
    QDir dir(folder);
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info { };
        // lstat describes a symbolic link itself, not its target.
        if (::lstat(path.constData(), &info) != 0)
            continue;
        // The mode is decimal and includes the type bits: a regular file with 0644 reads 33188.
        listing += name.toStdString() + " mode=" + std::to_string(info.st_mode)
            + " owner=" + std::to_string(info.st_uid) + ':' + std::to_string(info.st_gid)
            + " size=" + std::to_string(info.st_size);
        if (S_ISREG(info.st_mode))
            listing += " bytes=" + readBytes(dir.filePath(name));
        listing += '\n';
    }
    return listing;
}

} // namespace filetest
