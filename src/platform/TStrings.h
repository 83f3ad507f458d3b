#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

class TMemo;

// NOLINTBEGIN(readability-identifier-naming): names of the line list and its operations.

// The line list of a text area: its whole text as bytes, counted begin/end update around changes,
// and loading from and saving to a file.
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

    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

private:
    TMemo& m_memo;
    int m_updateCount = 0;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
