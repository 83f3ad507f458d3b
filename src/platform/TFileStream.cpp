/*
 * Routes a load or a save to one of two backends: the constructor fills one of the optionals, and
 * later calls test which one is there to tell whether they fit the mode.
 */
#include "platform/TFileStream.h"

#include "platform/Exception.h"

namespace platform {

TFileStream::TFileStream(const QString& fileName, Mode mode)
{
    if (mode == Mode::OpenRead)
        m_reader.emplace(fileName);
    else
        m_replacer.emplace(fileName);
}

std::size_t TFileStream::Read(char* buffer, std::size_t count)
{
    if (!m_reader)
        throw EFileError("Stream read error");
    return m_reader->read(buffer, count);
}

void TFileStream::Write(std::string_view bytes)
{
    if (!m_replacer)
        throw EFileError("Stream write error");
    m_replacer->write(bytes);
}

void TFileStream::Commit()
{
    if (m_replacer)
        m_replacer->commit();
}

} // namespace platform
