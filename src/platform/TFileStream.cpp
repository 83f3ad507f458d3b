#include "platform/TFileStream.h"

#include "platform/Exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

TFileStream::TFileStream(const QString& fileName, Mode mode)
    : m_fileName(fileName)
{
    const QByteArray path = fileName.toLocal8Bit();
    if (mode == Mode::OpenRead) {
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat info { };
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0)
            throw EFileError("Cannot open file " + fileName.toStdString());
    } else {
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (m_fd < 0)
            throw EFileError("Cannot create file " + fileName.toStdString());
    }
}

TFileStream::~TFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string TFileStream::ReadAll()
{
    struct stat info { };
    ::fstat(m_fd, &info);
    std::string buffer(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::read(m_fd, buffer.data() + done, buffer.size() - done);
        if (got < 0)
            throw EFileError("Stream read error");
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    buffer.resize(done);
    return buffer;
}

void TFileStream::Write(std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            throw EFileError("Stream write error");
        done += static_cast<std::size_t>(put);
    }
}

void TFileStream::Commit()
{
    if (::fsync(m_fd) != 0)
        throw EFileError("Stream write error");
}

} // namespace platform
