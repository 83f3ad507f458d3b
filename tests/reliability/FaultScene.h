#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>

// Small tools for building fault scenes on disk and describing what is there afterwards. Paths
// are bytes, so that names which are not UTF-8 stay as they are.
namespace faultscene {

// The user and group that permission scenes run as.
inline constexpr uid_t kNobody = 65534;

// What a read of a file that is not there gives.
inline const QByteArray kMissing = "<missing>";

// An open file descriptor with one owner.
class FileHandle {
public:
    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Makes a folder with the given mode and owner (group: the owner's number); aborts the test
// program when it cannot, since every scene depends on it.
void makeFolder(const QByteArray& path, mode_t mode, uid_t owner);
// Writes a file whole with the given mode and owner.
void writeFile(const QByteArray& path, const std::string& bytes, mode_t mode, uid_t owner);
// Makes a file of the given size that holds no data (a sparse file: reads give NULs).
void makeSparse(const QByteArray& path, std::int64_t size);
// Removes a folder and everything below it, links not followed.
void removeAll(const QByteArray& path);
// The bytes of a regular file (links followed), or kMissing.
QByteArray readFile(const QByteArray& path);

// One entry of a folder: kind (f file, d folder, l link, p FIFO, c device, s socket), mode bits,
// owner, group, link count, and its content (file bytes, link target, device numbers).
struct Entry {
    char kind = '?';
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    unsigned long links = 0;
    QByteArray content;
};
using Listing = std::map<QByteArray, Entry>;

// The entries of a folder and of its subfolders, by path relative to it.
Listing list(const QByteArray& folder);
// A listing as text, one line per entry, for comparing and showing.
QByteArray render(const Listing& listing);
// The rendered listing of a folder.
QByteArray snapshot(const QByteArray& folder);
// The names in a folder (not below it), sorted.
QList<QByteArray> names(const QByteArray& folder);
// The entry of one path (links not followed).
Entry entry(const QByteArray& path);

// The process's file creation mask.
mode_t currentUmask();
// The text with every line break made CR LF, as the text area makes it.
std::string normalized(std::string text);
// The number of open file descriptors of this process.
int openDescriptors();

} // namespace faultscene
