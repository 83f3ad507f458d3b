#pragma once

#include "platform/FileHandle.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace platform {

// A regular file open for reading, for the duration of one load; closed when the reader goes.
class FileReader {
public:
    // Opens an existing regular file, refusing anything else before it is opened
    // ("Cannot open file %s").
    explicit FileReader(const QString& fileName);

    // The size of the file when it was opened, in bytes.
    std::int64_t size() const { return m_size; }
    // Fills buffer until count bytes are read or the file ends; returns the count read
    // ("Stream read error" when a read fails).
    std::size_t read(char* buffer, std::size_t count);

private:
    FileHandle m_file;
    std::int64_t m_size = 0;
};

} // namespace platform
