#pragma once

#include "core/TextStore.h"

#include <QString>
#include <string>
#include <string_view>

namespace platform {

class TFileStream;
class TMemo;

// NOLINTBEGIN(readability-identifier-naming): names of the line list and its operations.

// The line list of a text area: it holds the area's whole text as bytes in a text store, counts
// begin/end update around changes, and loads from and saves to a file.
class TStrings {
public:
    explicit TStrings(TMemo& memo)
        : m_memo(memo)
    {
    }

    // The whole text, exactly as held: bytes of the code page, CR LF between lines.
    std::string Text() const;
    // Replaces the whole text (line breaks normalised; nothing happens when it is the same text).
    void SetText(std::string text);

    // While the count is above zero the text area does not repaint; the last end repaints it.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    core::TextStore& store() { return m_store; }
    const core::TextStore& store() const { return m_store; }

    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;
    // Writes the whole text to the stream, as SaveToFile does before its commit.
    void WriteTo(TFileStream& stream) const;

private:
    TMemo& m_memo;
    core::TextStore m_store;
    int m_updateCount = 0;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
