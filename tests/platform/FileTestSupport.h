#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Helpers for the file tests: faults injected into the system calls a load or a save makes,
// child processes that run as an unprivileged user or in a mount namespace of their own, and
// small file utilities.
namespace filetest {

// The user and group that permission cases run as.
inline constexpr unsigned kNobody = 65534;

// While it lives, reads of one file deliver at most chunk bytes each and fail with EIO once
// failAfter bytes have been delivered (never when failAfter is negative).
class ReadFault {
public:
    ReadFault(const QString& path, std::size_t chunk, std::int64_t failAfter);
    ~ReadFault();
    ReadFault(const ReadFault&) = delete;
    ReadFault& operator=(const ReadFault&) = delete;

    // How many reads of the file there were, and how many of them saw the busy pointer.
    int reads() const;
    int busyReads() const;
};

// While it lives, every fsync of a regular file is watched and, when fail is set, fails with EIO.
class FsyncFault {
public:
    explicit FsyncFault(bool fail);
    ~FsyncFault();
    FsyncFault(const FsyncFault&) = delete;
    FsyncFault& operator=(const FsyncFault&) = delete;

    int syncs() const;
    int busySyncs() const;
};

// How a child process runs its body.
enum class Privilege { Same, Nobody };

// Runs body in a forked child and returns what it returned; a failure of the child comes back
// as a text that starts with "child:". With Privilege::Nobody the child first drops root to
// user and group 65534, so that permission checks apply as they do to a user.
std::string inChild(Privilege privilege, const std::function<std::string()>& body);

// In a child: gives it a mount namespace of its own and mounts a tmpfs of the given size at
// folder. Returns an empty text, or why it could not.
std::string mountPrivateTmpfs(const QString& folder, const std::string& options);

// The bytes of a file; "<missing>" when it cannot be read.
std::string readBytes(const QString& path);
void writeBytes(const QString& path, std::string_view bytes);

// A listing of a folder: each entry's name, kind, size, mode, owner and content, in order.
// Equal listings mean nothing was created, removed, cut or changed.
std::string snapshot(const QString& folder);

} // namespace filetest
