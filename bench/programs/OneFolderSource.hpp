#pragma once

// An authorized-folder source for the developer programs that drive a scan session model: one
// folder whose bookmark always resolves, and no panels.

#include <string>
#include <utility>
#include <vector>

#include "app/session/AuthorizedFolderSource.hpp"

namespace veradon::bench {

class OneFolderSource final : public AuthorizedFolderSource {
public:
    explicit OneFolderSource(std::string path) : path_(std::move(path)) {}
    std::vector<Folder> folders() const override { return {{"F", {}, "library", path_}}; }
    void setFoldersChanged(std::function<void()>) override {}
    std::vector<FileURL> resolvedFolderURLs() const override { return {FileURL(path_, true)}; }
    std::optional<FileURL> resolvedURL(const Folder&) const override { return FileURL(path_, true); }
    bool replaceFolders(const std::vector<FileURL>&) override { return false; }
    void chooseFolder(const FolderChooser&) override {}
    void remove(const Folder&) override {}
    void removeAll() override {}

private:
    std::string path_;
};

} // namespace veradon::bench
