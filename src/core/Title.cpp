/*
 * Builds the title by slicing the path string alone, without touching the file system or locale.
 */
#include "core/Title.h"

namespace core {

std::string applicationTitle(std::string_view executablePath)
{
    const std::size_t slash = executablePath.rfind('/');
    std::string_view name
        = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    // Without a dot, npos keeps the whole name; a leading dot leaves it empty.
    name = name.substr(0, name.find('.'));
    std::string title(name);
    // Starting at 1 also skips an empty title.
    for (std::size_t i = 1; i < title.size(); ++i) {
        const char c = title[i];
        if (c >= 'A' && c <= 'Z')
            title[i] = static_cast<char>(c - 'A' + 'a');
    }
    return title;
}

} // namespace core
