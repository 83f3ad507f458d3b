#pragma once

#include <string>

namespace platform {

// An open file descriptor with one owner; it is closed when the owner goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes the descriptor, ignoring what close says.
    void reset() noexcept;
    // Closes the descriptor and tells whether the close succeeded.
    bool close() noexcept;

private:
    int m_fd = -1;
};

// The name of a temporary file; the file is removed when the owner goes, unless released.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Takes charge of the file at path, removing the one held before.
    void adopt(std::string path);
    const std::string& path() const { return m_path; }
    // Removes the file now.
    void remove() noexcept;
    // Leaves the file where it is: it has become another file's content.
    void release() noexcept { m_path.clear(); }

private:
    std::string m_path;
};

} // namespace platform
