#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veradon {

// Every wording the program may give a text, whatever language is chosen: `english` itself and its
// entry in each translation table of the localization folder, each once. Defined with the text
// lookup (Localization.cpp), which reads the tables; the tables of one folder are read once.
// Thread-safe.
std::vector<std::string> everyTranslation(std::string_view english);

} // namespace veradon
