#pragma once

#include "platform/FileReader.h"
#include "platform/FileReplacer.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the file stream.

// A file open for the duration of one load or save: a FileReader or a FileReplacer behind the
// one interface the load and the save use. The handle is closed on every path, and a
// replacement that is not committed leaves no file behind.
class TFileStream {
public:
    enum class Mode { OpenRead, Create };

    // OpenRead opens an existing regular file for reading ("Cannot open file %s"). Create makes
    // ready to replace the file, or to make a new one, without touching it yet
    // ("Cannot create file %s").
    TFileStream(const QString& fileName, Mode mode);

    // The size of the file opened for reading, in bytes; 0 for a file being written.
    std::int64_t Size() const { return m_reader ? m_reader->size() : 0; }
    // Fills buffer until count bytes are read or the file ends; returns the count read
    // ("Stream read error" when a read fails, or when the file is open for writing).
    std::size_t Read(char* buffer, std::size_t count);
    // Writes all bytes ("Stream write error" when not all of them reach the file, or when the
    // file is open for reading).
    void Write(std::string_view bytes);
    // Makes what was written the file's content, flushed to the disk ("Stream write error").
    // Nothing to do for a file open for reading.
    void Commit();

private:
    std::optional<FileReader> m_reader;
    std::optional<FileReplacer> m_replacer;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
