/*
 * Converts between the code page's bytes and Qt's UTF-16, letting core read and write the
 * QString's own storage; decoding sizes the string first and then cuts it to the count written.
 */
#include "platform/memo/CodePageText.h"

#include "core/CodePage.h"
#include "core/TextStore.h"

namespace platform {

QString decodedText(std::string_view bytes)
{
    QString text(static_cast<qsizetype>(core::decodedLength(bytes)), Qt::Uninitialized);
    const std::size_t written = core::decodeText(bytes, reinterpret_cast<char16_t*>(text.data()));
    text.resize(static_cast<qsizetype>(written));
    return text;
}

QString decodedText(const core::TextStore& store, std::size_t pos, std::size_t len)
{
    QString text;
    store.forEachSpan(pos, len, [&text](std::string_view piece) {
        const qsizetype at = text.size();
        text.resize(at + static_cast<qsizetype>(core::decodedLength(piece)));
        // The pointer is taken after the resize, which may move the buffer; at keeps the earlier
        // pieces intact.
        const std::size_t written
            = core::decodeText(piece, reinterpret_cast<char16_t*>(text.data()) + at);
        text.resize(at + static_cast<qsizetype>(written));
    });
    return text;
}

std::string inputBytes(const QString& text)
{
    bool changed = false;
    return inputBytes(text, changed);
}

std::string inputBytes(const QString& text, bool& changed)
{
    const std::u16string_view chars = utf16Of(text);
    const std::u16string filtered = core::filterInput(chars);
    // A lone LF in "a\nb" becomes CR LF, four characters against three, so this gives true.
    changed = filtered != chars;
    return core::encodeText(filtered);
}

std::u16string_view utf16Of(const QString& text)
{
    // The view borrows the string's buffer, so text must outlive it unchanged.
    return { reinterpret_cast<const char16_t*>(text.utf16()),
        static_cast<std::size_t>(text.size()) };
}

} // namespace platform
