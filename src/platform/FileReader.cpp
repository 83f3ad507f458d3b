#include "platform/FileReader.h"

#include "platform/Exception.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileReader::FileReader(const QString& fileName)
{
    // A folder, a FIFO, a device or a socket is refused before it is opened: a FIFO would wait
    // for a writer, a device may act on being opened, and a folder cannot be read.
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info { };
    if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
        m_file = FileHandle(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!m_file.isOpen() || ::fstat(m_file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EFileError("Cannot open file " + fileName.toStdString());
    m_size = info.st_size;
}

std::size_t FileReader::read(char* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(m_file.get(), buffer + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EFileError("Stream read error");
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace platform
