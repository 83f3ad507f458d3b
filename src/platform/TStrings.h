#pragma once

#include "core/TextStore.h"

#include <QString>
#include <string>
#include <string_view>

namespace platform {

class TFileStream;

// NOLINTBEGIN(readability-identifier-naming): names of the line list and its operations.

// The line list of a text area: the area's whole text, which the area holds as bytes in its text
// store; it counts begin/end update around changes, and loads from and saves to a file.
class TStrings {
public:
    // What the line list asks of the text area whose text it is.
    class Area {
    public:
        virtual core::TextStore& textStore() = 0;
        virtual const core::TextStore& textStore() const = 0;
        virtual std::string ReadText() const = 0;
        virtual void ReplaceText(std::string text) = 0;
        // The largest text the area takes, whether bytes, normalised, are its text already (the
        // bytes normalising adds to them counted by the caller), and that a load replaced the
        // store's whole text.
        virtual std::size_t capacity() const = 0;
        virtual bool holdsText(std::string_view bytes, std::size_t missingBreakBytes) const = 0;
        virtual void textLoaded() = 0;
        // Suspends the area's repainting, or resumes it and repaints.
        virtual void setRepainting(bool on) = 0;

    protected:
        Area() = default;
        Area(const Area&) = default;
        Area& operator=(const Area&) = default;
        ~Area() = default;
    };

    explicit TStrings(Area& area)
        : m_area(area)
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
    // Writes the whole text to the stream, as SaveToFile does before its commit.
    void WriteTo(TFileStream& stream) const;

private:
    Area& m_area;
    int m_updateCount = 0;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
