/*
 * Descriptors and temporary file names are given up by resetting the owner to -1 or an empty path,
 * so a repeated close or removal does nothing.
 */
#include "platform/FileHandle.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace platform {

FileHandle::FileHandle(FileHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // Without this test a self-move would close the descriptor and leave the handle empty.
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void FileHandle::reset() noexcept
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

bool FileHandle::close() noexcept
{
    if (m_fd < 0)
        return true;
    // On this system the descriptor is gone even when close is interrupted.
    return ::close(std::exchange(m_fd, -1)) == 0 || errno == EINTR;
}

TemporaryFile::~TemporaryFile() { remove(); }

void TemporaryFile::adopt(std::string path)
{
    remove();
    m_path = std::move(path);
}

void TemporaryFile::remove() noexcept
{
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    // Cleared even when unlink fails, so the destructor does not try again.
    m_path.clear();
}

} // namespace platform
