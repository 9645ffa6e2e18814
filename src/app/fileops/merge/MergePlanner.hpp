#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "app/fileops/comparison/FolderManifest.hpp"
#include "app/fileops/merge/MergePlan.hpp"

// Turns the manifests of a source folder (merged away) and a target folder (receiving its content)
// into a merge plan. Pure computation: reads and writes no file.
//  - a source folder whose name exists as a folder in the target is merged into it item by item;
//  - a source file whose name exists in the target with equivalent content is not copied (only its
//    tags are carried over);
//  - everything else is copied whole, under its own name when free, else under "name (Label n).ext",
//    Label being the source folder's name.
// Names are compared as the target's file system compares them (letter case ignored where it folds).
namespace veradon::mergePlanner {

MergePlan mergePlan(const FolderManifest& source, const FolderManifest& target);

// The path itself on a case-sensitive volume, else its full lower-case mapping.
std::string comparisonKey(std::string_view relativePath, bool caseSensitive);

// A free target path for `relativePath`: "base (Label).ext", then "base (Label 2).ext" up to 999,
// then "<UUID>-name". The label is `sourceFolderName`, or the localized "merged" when it is empty.
// A name too long for the mark is shortened before it (pathText::markedName), so the result is
// always a valid name.
std::string uniqueRelativeDestination(std::string_view relativePath, std::string_view sourceFolderName,
                                      const std::unordered_set<std::string>& reserved, bool caseSensitive);

// True when `b` can stand for `a`: two folders; two regular files of one size with equal content
// signatures (an item without one never matches); two links with the same destination.
bool equivalentContent(const ManifestItem& a, const ManifestItem& b);

} // namespace veradon::mergePlanner
