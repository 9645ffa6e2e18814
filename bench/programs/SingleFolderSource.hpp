#pragma once

// The authorized folders of a benchmark's model: one folder whose bookmark always resolves.

#include <string>

#include "app/session/folders/AuthorizedFolderSource.hpp"

namespace veradon {

class SingleFolderSource final : public AuthorizedFolderSource {
public:
    explicit SingleFolderSource(std::string path, std::string id = "F") : path_(std::move(path)), id_(std::move(id)) {}
    std::vector<Folder> folders() const override { return {{id_, {}, FileURL(path_).lastPathComponent(), path_}}; }
    void setFoldersChanged(std::function<void()>) override {}
    std::vector<FileURL> resolvedFolderURLs() const override { return {FileURL(path_, true)}; }
    std::optional<FileURL> resolvedURL(const Folder&) const override { return FileURL(path_, true); }
    bool replaceFolders(const std::vector<FileURL>&) override { return false; }
    // Only the folder itself, which is made anew.
    bool addFolder(const FileURL& url) override { return url.path() == path_; }
    void chooseFolder(const FolderChooser&) override {}
    void remove(const Folder&) override {}
    void removeAll() override {}

private:
    std::string path_;
    std::string id_;
};

} // namespace veradon
