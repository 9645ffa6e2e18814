#pragma once

#include <string>
#include <vector>

namespace veradon {

// The translation tables the desktop session asks for, most preferred first, after the gettext
// rules: the entries of LANGUAGE (a colon-separated list) unless the locale is "C" or "POSIX", else
// the locale itself, which is LC_ALL, else LC_MESSAGES, else LANG. An entry such as "pt_BR.UTF-8"
// gives "pt-BR" then "pt"; Chinese gives "zh-Hans" or "zh-Hant"; "C" and "POSIX" give "en".
std::vector<std::string> sessionTableCodes();

} // namespace veradon
