#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the file stream.

// A file open for the duration of one load or save. The handle is closed on every path.
class TFileStream {
public:
    enum class Mode { OpenRead, Create };

    // Opens an existing file for reading ("Cannot open file %s"), or prepares to replace a file
    // ("Cannot create file %s").
    TFileStream(const QString& fileName, Mode mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Reads the whole file into one buffer.
    std::string ReadAll();
    // Writes all bytes ("Stream write error" when not all of them are written).
    void Write(std::string_view bytes);
    // Makes what was written the file's content.
    void Commit();

private:
    QString m_fileName;
    int m_fd = -1;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
