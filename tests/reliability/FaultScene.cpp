/*
 * Builds files and folders with exact modes and owners on disk, and describes a tree as text that
 * can be compared before and after a fault. The description runs one way: snapshot calls list,
 * which walks the tree taking an entry for each name, and render prints that map in byte order of
 * the paths. The makers abort when a step fails, while the readers answer with an empty or marked
 * result. No state is kept between calls.
 */
#include "FaultScene.h"

#include "core/LineBreaks.h"

#include <QList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace faultscene {

namespace {

    // Files larger than this are listed by their size, so that a sparse giant is never read.
    constexpr off_t kLargestShown = off_t { 16 } * 1024 * 1024;

    [[noreturn]] void fail(const char* what, const QByteArray& path)
    {
        std::fprintf(stderr, "fault scene: %s %s failed\n", what, path.constData());
        std::abort();
    }

    char kindOf(mode_t mode)
    {
        if (S_ISREG(mode))
            return 'f';
        if (S_ISDIR(mode))
            return 'd';
        if (S_ISLNK(mode))
            return 'l';
        if (S_ISFIFO(mode))
            return 'p';
        // Block and character devices share one letter; only their numbers tell them apart.
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return 'c';
        return 's';
    }

    // The prefix is empty or ends in '/', so x inside sub gets the key "sub/x". A folder that
    // cannot be opened adds nothing below it, but its own entry is already in its parent's
    // listing.
    void listInto(const QByteArray& folder, const QByteArray& prefix, Listing& listing)
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), &::closedir);
        if (!dir)
            return;
        while (const dirent* item = ::readdir(dir.get())) {
            const QByteArray name(item->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = folder + '/' + name;
            Entry found = entry(path);
            listing[prefix + name] = found;
            // The kind comes from lstat, so a link to a folder is 'l' and is not entered; a link
            // loop cannot recurse forever.
            if (found.kind == 'd')
                listInto(path, prefix + name + '/', listing);
        }
    }

} // namespace

FileHandle::~FileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void makeFolder(const QByteArray& path, mode_t mode, uid_t owner)
{
    // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so chmod sets it again
    // exactly.
    if (::mkdir(path.constData(), mode) != 0 || ::chmod(path.constData(), mode) != 0)
        fail("mkdir", path);
    if (owner != ::geteuid() && ::chown(path.constData(), owner, owner) != 0)
        fail("chown", path);
}

void writeFile(const QByteArray& path, const std::string& bytes, mode_t mode, uid_t owner)
{
    // Opened as 0600 and given its real mode last, through the descriptor, so a mode without write
    // permission does not stop the writing.
    const FileHandle file(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0
        || ::write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fail("write", path);
    if (owner != ::geteuid() && ::fchown(file.get(), owner, owner) != 0)
        fail("chown", path);
    // After fchown, because a change of owner can clear the set-user-ID and set-group-ID bits.
    if (::fchmod(file.get(), mode) != 0)
        fail("chmod", path);
}

void makeSparse(const QByteArray& path, std::int64_t size)
{
    const FileHandle file(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0 || ::ftruncate(file.get(), static_cast<off_t>(size)) != 0)
        fail("ftruncate", path);
}

void removeAll(const QByteArray& path)
{
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return;
    // A scene may have left the folder without permissions; its owner needs 0700 to list and empty
    // it. The names are all read before the first removal, and rmdir needs the folder empty.
    if (S_ISDIR(info.st_mode)) {
        ::chmod(path.constData(), 0700);
        for (const QByteArray& name : names(path))
            removeAll(path + '/' + name);
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
}

QByteArray readFile(const QByteArray& path)
{
    struct stat info { };
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return kMissing;
    // Should the path become a FIFO after the check above, O_NONBLOCK keeps open from waiting for
    // a writer.
    const FileHandle file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return kMissing;
    QByteArray bytes;
    char chunk[65536];
    for (ssize_t got; (got = ::read(file.get(), chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<qsizetype>(got));
    return bytes;
}

Entry entry(const QByteArray& path)
{
    struct stat info { };
    Entry found;
    if (::lstat(path.constData(), &info) != 0)
        return found;
    found.kind = kindOf(info.st_mode);
    // Drops the file type bits: 0100644 becomes 0644. Set-ID and sticky bits stay.
    found.mode = info.st_mode & 07777;
    found.uid = info.st_uid;
    found.gid = info.st_gid;
    found.links = info.st_nlink;
    // Exactly 16777216 bytes are still read; one more gives "size 16777217".
    if (found.kind == 'f' && info.st_size > kLargestShown) {
        found.content = "size " + QByteArray::number(static_cast<qlonglong>(info.st_size));
    } else if (found.kind == 'f') {
        found.content = readFile(path);
    } else if (found.kind == 'l') {
        char target[4096];
        // readlink adds no terminating NUL, so its result is the length; a failure gives empty
        // content.
        const ssize_t size = ::readlink(path.constData(), target, sizeof target);
        found.content = QByteArray(target, size > 0 ? static_cast<qsizetype>(size) : 0);
    } else if (found.kind == 'c') {
        found.content = QByteArray::number(major(info.st_rdev)) + ':'
            + QByteArray::number(minor(info.st_rdev));
    }
    return found;
}

Listing list(const QByteArray& folder)
{
    Listing listing;
    listInto(folder, {}, listing);
    return listing;
}

QByteArray render(const Listing& listing)
{
    QByteArray text;
    for (const auto& [name, found] : listing) {
        // The mode is in octal, as in "a.txt f 644 0:0 links=1 [hi]".
        text += name + ' ' + found.kind + ' ' + QByteArray::number(found.mode, 8) + ' '
            + QByteArray::number(found.uid) + ':' + QByteArray::number(found.gid)
            + " links=" + QByteArray::number(static_cast<qulonglong>(found.links)) + " ["
            + found.content + "]\n";
    }
    return text;
}

QByteArray snapshot(const QByteArray& folder) { return render(list(folder)); }

QList<QByteArray> names(const QByteArray& folder)
{
    QList<QByteArray> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), &::closedir);
    for (const dirent* item = dir ? ::readdir(dir.get()) : nullptr; item != nullptr;
         item = ::readdir(dir.get())) {
        const QByteArray name(item->d_name);
        if (name != "." && name != "..")
            found.append(name);
    }
    // readdir gives no fixed order; sorting makes results repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

mode_t currentUmask()
{
    // The mask can only be read by setting it, so for a moment the whole process, other threads
    // included, runs with 022.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::string normalized(std::string text)
{
    core::normalizeLineBreaks(text);
    return text;
}

int openDescriptors()
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc/self/fd"), &::closedir);
    int count = 0;
    // Skips "." and ".."; with 0, 1 and 2 open this counts four, and the result is 3.
    while (const dirent* item = ::readdir(dir.get()))
        count += item->d_name[0] != '.';
    return count - 1; // the descriptor of the listing itself
}

} // namespace faultscene
