#include "platform/FileReplacer.h"

#include "platform/Exception.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

    // More links than this in a row are taken as a loop, as the kernel does.
    constexpr int kMaxLinkHops = 40;
    // Room left in a file name for the temporary file's prefix and suffix.
    constexpr std::size_t kMaxTemporaryStem = 200;

    struct PathParts {
        std::string folder;
        std::string name;
    };

    PathParts splitPath(const std::string& path)
    {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            return { ".", path };
        return { slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1) };
    }

    // Follows symbolic links to the file a save has to write; the last name need not exist.
    // False on a loop or an unreadable link.
    bool resolveLinks(std::string& path)
    {
        for (int hop = 0; hop < kMaxLinkHops; ++hop) {
            struct stat info { };
            if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
                return true;
            // Some file systems report a link's size as 0, so the buffer has room for any path.
            std::string link(
                std::max<std::size_t>(static_cast<std::size_t>(info.st_size), PATH_MAX) + 1, '\0');
            const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
            if (size <= 0 || static_cast<std::size_t>(size) >= link.size())
                return false;
            link.resize(static_cast<std::size_t>(size));
            if (link.front() != '/')
                link.insert(0, splitPath(path).folder + '/');
            path = std::move(link);
        }
        return false;
    }

    // Creates a new file in folder, named after name, under a name nobody else uses; on failure
    // the handle is closed and errno says why.
    FileHandle createTemporary(
        const std::string& folder, const std::string& name, mode_t mode, TemporaryFile& temporary)
    {
        const std::string stem = name.substr(0, kMaxTemporaryStem);
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", QRandomGenerator::global()->generate());
            std::string path = folder;
            path.append("/.").append(stem).append(1, '.').append(suffix).append(".tmp");
            FileHandle file(::open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode));
            if (file.isOpen()) {
                temporary.adopt(std::move(path));
                return file;
            }
            if (errno != EEXIST)
                return file;
        }
        return {};
    }

    // Gives the new file the old one's owner, group and mode bits; false where the process may
    // not.
    bool takeOverOwnership(int fd, const struct stat& old)
    {
        struct stat now { };
        if (::fstat(fd, &now) != 0)
            return false;
        if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid)
            && ::fchown(fd, old.st_uid, old.st_gid) != 0)
            return false;
        // After fchown, which clears the set-id bits, so that they are set again.
        if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &now) != 0)
            return false;
        return now.st_uid == old.st_uid && now.st_gid == old.st_gid
            && (now.st_mode & 07777) == (old.st_mode & 07777);
    }

    [[noreturn]] void failWrite() { throw EFileError("Stream write error"); }

} // namespace

// The decision tree of a safe save: find the file the name leads to; a new name gets a new file
// beside it; an existing file is replaced by a new one beside it that takes over its owner and
// mode; where that cannot be done, the file is written in place.
FileReplacer::FileReplacer(const QString& fileName)
    : m_fileName(fileName)
{
    resolveTarget();
    struct stat old { };
    if (::stat(m_target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            failCreate();
        m_file = createTemporary(m_folder, m_name, 0666, m_temporary);
        if (!m_file.isOpen())
            failCreate();
        return;
    }
    FileHandle existing = openExisting(old);
    if (replaceBeside(old))
        return;
    m_file = std::move(existing);
    m_inPlace = true;
}

void FileReplacer::failCreate() const
{
    throw EFileError("Cannot create file " + m_fileName.toStdString());
}

void FileReplacer::resolveTarget()
{
    // A link stays a link: the file it leads to is the one written.
    m_target = QFile::encodeName(m_fileName).toStdString();
    if (m_target.empty() || !resolveLinks(m_target))
        failCreate();
    PathParts parts = splitPath(m_target);
    if (parts.name.empty())
        failCreate();
    m_folder = std::move(parts.folder);
    m_name = std::move(parts.name);
}

FileHandle FileReplacer::openExisting(struct stat& old) const
{
    // Only a regular file that may be written is replaced; opening it for writing asks the
    // system exactly that, and cuts nothing.
    if (!S_ISREG(old.st_mode))
        failCreate();
    FileHandle existing(::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!existing.isOpen() || ::fstat(existing.get(), &old) != 0 || !S_ISREG(old.st_mode))
        failCreate();
    return existing;
}

bool FileReplacer::replaceBeside(const struct stat& old)
{
    // A file with other links, or whose owner, group or mode a new file cannot take over, or in
    // a folder that takes no new files, is written in place.
    if (old.st_nlink != 1)
        return false;
    FileHandle temporary = createTemporary(m_folder, m_name, 0600, m_temporary);
    if (!temporary.isOpen() && errno != EACCES && errno != EPERM)
        failCreate();
    if (temporary.isOpen() && takeOverOwnership(temporary.get(), old)) {
        m_file = std::move(temporary);
        return true;
    }
    m_temporary.remove();
    return false;
}

void FileReplacer::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(m_file.get(), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            failWrite();
        bytes.remove_prefix(static_cast<std::size_t>(put));
        m_written += put;
    }
}

void FileReplacer::commit()
{
    if (!m_file.isOpen())
        return;
    if (m_inPlace)
        commitInPlace();
    else
        commitReplacement();
}

void FileReplacer::commitInPlace()
{
    // Written over from the start; what is left of a longer old text is cut off.
    if (::ftruncate(m_file.get(), m_written) != 0 || ::fsync(m_file.get()) != 0 || !m_file.close())
        failWrite();
}

void FileReplacer::commitReplacement()
{
    if (::fsync(m_file.get()) != 0 || !m_file.close())
        failWrite();
    if (::rename(m_temporary.path().c_str(), m_target.c_str()) != 0)
        failWrite();
    m_temporary.release();
    // The new name is on the disk only once the folder is; a folder that cannot be opened for
    // reading cannot be flushed, and the system flushes it in its own time.
    FileHandle folder(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen() && ::fsync(folder.get()) != 0)
        failWrite();
}

} // namespace platform
