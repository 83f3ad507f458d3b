#pragma once

#include "platform/FileHandle.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

// Writes the new content of a file, for the duration of one save. The file ends up either
// complete or as it was: the bytes go to a new file beside it, which only a successful commit
// renames over it, and a replacement that is not committed leaves no file behind. A file that
// cannot be replaced that way without losing what its other users rely on is written in place.
class FileReplacer {
public:
    // Makes ready to replace the file, or to make a new one, without touching it yet
    // ("Cannot create file %s").
    explicit FileReplacer(const QString& fileName);

    // Writes all bytes ("Stream write error" when not all of them reach the file).
    void write(std::string_view bytes);
    // Makes what was written the file's content, flushed to the disk ("Stream write error").
    void commit();

private:
    void resolveTarget();
    FileHandle openExisting(struct stat& old) const;
    bool replaceBeside(const struct stat& old);
    void commitInPlace();
    void commitReplacement();
    [[noreturn]] void failCreate() const;

    QString m_fileName;
    std::string m_target;
    std::string m_folder;
    std::string m_name;
    FileHandle m_file;
    TemporaryFile m_temporary;
    std::int64_t m_written = 0;
    bool m_inPlace = false;
};

} // namespace platform
