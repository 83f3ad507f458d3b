#pragma once

#include <string>
#include <string_view>

namespace core {

// The application title derived from the path of the executable: the name after the last '/',
// cut at its first '.', with every character after the first in lower case (ASCII letters; other
// bytes are kept as they are). "/progs/ABC.DEF.EXE" gives "Abc".
std::string applicationTitle(std::string_view executablePath);

} // namespace core
