#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veradon {

// A program's argument vector as the exec and spawn calls want it: the program's path as argv[0],
// then the arguments, then a null pointer. Not copyable (the pointers point into its own texts).
class ArgumentVector {
public:
    ArgumentVector(const std::filesystem::path& program, const std::vector<std::string>& arguments) : texts_{program.string()} {
        texts_.insert(texts_.end(), arguments.begin(), arguments.end());
        for (auto& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    const std::string& program() const { return texts_.front(); }
    char* const* argv() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace veradon
