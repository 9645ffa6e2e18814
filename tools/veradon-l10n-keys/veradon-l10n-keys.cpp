// veradon-l10n-keys SOURCE_FOLDER OUTPUT_FILE: every text literal of the C++, QML and JavaScript
// sources below the folder, and the English forms of every counted text, written as JSON:
//   {"texts": [{"text", "file", "line"}...], "counted": [{"one", "other", "file", "line"}...],
//    "lookedUp": [{"text", "file", "line"}...]}
// ("lookedUp": the literal keys of the lookup's tr and format calls, texts certainly shown) with each text once (at its first place, files in path order). The build writes it beside the
// tests, which render every text through the English table. A source that cannot be read to its
// end fails the program, so no text is silently left out.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SourceTexts.hpp"

namespace fs = std::filesystem;
using veradon::l10nkeys::SourceLanguage;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: veradon-l10n-keys SOURCE_FOLDER OUTPUT_FILE\n";
        return 2;
    }
    const fs::path root = fs::weakly_canonical(argv[1]);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto extension = entry.path().extension();
        if (extension == ".cpp" || extension == ".hpp" || extension == ".qml" || extension == ".js") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());

    nlohmann::json texts = nlohmann::json::array();
    nlohmann::json counted = nlohmann::json::array();
    nlohmann::json lookedUp = nlohmann::json::array();
    std::set<std::string> seenLookedUp;
    std::set<std::string> seen;
    std::set<std::pair<std::string, std::string>> seenCounted;
    bool failed = false;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        const auto language = file.extension() == ".cpp" || file.extension() == ".hpp" ? SourceLanguage::cpp : SourceLanguage::qml;
        const auto read = veradon::l10nkeys::readSourceTexts(contents.str(), language);
        const std::string name = fs::relative(file, root.parent_path()).generic_string();
        for (const auto& problem : read.problems) {
            std::cerr << name << ": " << problem << "\n";
            failed = true;
        }
        for (const auto& text : read.texts) {
            if (seen.insert(text.text).second) texts.push_back({{"text", text.text}, {"file", name}, {"line", text.line}});
        }
        for (const auto& text : read.lookedUp) {
            if (seenLookedUp.insert(text.text).second) lookedUp.push_back({{"text", text.text}, {"file", name}, {"line", text.line}});
        }
        for (const auto& text : read.counted) {
            if (seenCounted.insert({text.one, text.other}).second) {
                counted.push_back({{"one", text.one}, {"other", text.other}, {"file", name}, {"line", text.line}});
            }
        }
    }
    if (failed) return 1;
    const fs::path output = argv[2];
    const fs::path temporary = output.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << nlohmann::json{{"texts", texts}, {"counted", counted}, {"lookedUp", lookedUp}}.dump(1) << "\n";
        if (!out) {
            std::cerr << "cannot write " << temporary << "\n";
            return 1;
        }
    }
    fs::rename(temporary, output);
    return 0;
}
