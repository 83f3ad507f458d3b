#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// NOLINTBEGIN(readability-identifier-naming): names of the file stream.

// A file open for the duration of one load or save. The handle is closed on every path, and a
// replacement that is not committed leaves no file behind.
class TFileStream {
public:
    enum class Mode { OpenRead, Create };

    // OpenRead opens an existing regular file for reading ("Cannot open file %s"). Create makes
    // ready to replace the file, or to make a new one, without touching it yet
    // ("Cannot create file %s").
    TFileStream(const QString& fileName, Mode mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // The size of the file opened for reading, in bytes.
    std::int64_t Size() const { return m_size; }
    // Fills buffer until count bytes are read or the file ends; returns the count read
    // ("Stream read error" when a read fails).
    std::size_t Read(char* buffer, std::size_t count);
    // Writes all bytes ("Stream write error" when not all of them reach the file).
    void Write(std::string_view bytes);
    // Makes what was written the file's content, flushed to the disk ("Stream write error").
    void Commit();

    // Whether the file is written in place rather than replaced by a new one.
    bool WritesInPlace() const { return m_inPlace; }

private:
    void openRead();
    void prepareCreate();
    [[noreturn]] void failCreate() const;

    QString m_fileName;
    FileHandle m_file;
    std::int64_t m_size = 0;
    std::int64_t m_written = 0;
    std::string m_target;
    std::string m_folder;
    TemporaryFile m_temporary;
    bool m_inPlace = false;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
