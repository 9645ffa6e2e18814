/*
 * Walks the source tree level by level against the target's items and decides for each item it
 * reaches whether an existing target item stands for it or it has to be copied. The lookups and
 * the reserved keys are filled from both manifests before the walk starts. The walk then adds each
 * destination it gives out to the reserved keys, so a later choice avoids an earlier one and the
 * order of the items matters. Coverage gets an entry for each item reached, while operations get
 * one only for the top of each copied subtree.
 */
#include "app/fileops/merge/MergePlanner.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "app/fileops/merge/RelativePaths.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/PathText.hpp"
#include "platform/text/CaseMapping.hpp"

namespace veradon::mergePlanner {
namespace {

// The references and the pointers in both maps lead into the caller's manifests, which must stay
// alive and unchanged while the plan is built.
struct Planning {
    const FolderManifest& source;
    const FolderManifest& target;
    std::map<std::string, const ManifestItem*> targetByKey;
    std::map<std::string, std::vector<const ManifestItem*>> children;
    // Comparison keys, not paths: those of the target's items and of each destination given out so
    // far, down to the members of copied folders.
    std::unordered_set<std::string> reserved;
    MergePlan plan;

    std::string key(std::string_view path) const { return comparisonKey(path, target.isCaseSensitive); }

    // The source item itself and everything below it.
    std::vector<const ManifestItem*> subtree(const ManifestItem& item) const {
        if (item.identity.kind != ItemKind::directory) return {&item};
        std::vector<const ManifestItem*> members{&item};
        const std::string prefix = item.relativePath + "/";
        // The map is sorted, so all paths with the prefix lie in one run. The slash in the prefix
        // keeps siblings out: for "a", "a/x" matches but "ab" and "a.txt" do not. The folder's own
        // path lacks the slash, which is why it was put in beforehand.
        for (auto it = source.items.lower_bound(prefix); it != source.items.end() && it->first.starts_with(prefix);
             ++it) {
            members.push_back(&it->second);
        }
        return members;
    }

    // Places the children of one source folder below the target folder that receives them, calling
    // itself for each pair of folders that merge. The two parents are passed separately because
    // their spelling may differ.
    void append(const std::string& sourceParent, const std::string& targetParent) {
        const auto found = children.find(sourceParent);
        if (found == children.end()) return;
        // Entries are sorted by relative path: the children lists are filled in map order.
        for (const ManifestItem* item : found->second) {
            const std::string name = relativePaths::lastComponent(item->relativePath);
            const std::string targetPath = relativePaths::joined(targetParent, name);
            const std::string targetKey = key(targetPath);
            const auto existingEntry = targetByKey.find(targetKey);
            const ManifestItem* existing = existingEntry == targetByKey.end() ? nullptr : existingEntry->second;
            const bool isDirectory = item->identity.kind == ItemKind::directory;

            if (isDirectory && existing && existing->identity.kind == ItemKind::directory) {
                plan.coverage.push_back({item->relativePath, existing->relativePath, CoverageOrigin::existingTarget});
                // Goes on under the target's spelling: on a case-folding volume, "Docs/a" merged
                // into an existing "docs" is looked up and placed as "docs/a".
                append(item->relativePath, existing->relativePath);
                continue;
            }
            if (!isDirectory && existing && equivalentContent(*item, *existing)) {
                plan.coverage.push_back({item->relativePath, existing->relativePath, CoverageOrigin::existingTarget});
                // A matching symbolic link is covered too, but only regular files have their tags
                // carried over.
                if (item->identity.kind == ItemKind::regularFile) {
                    plan.tagActions.push_back({item->relativePath, existing->relativePath});
                }
                continue;
            }

            std::string destination;
            // Looking at the target's items alone is not enough, since two source names can fold
            // together. With "A.txt" and "a.txt" in the source and neither in a case-folding
            // target, the first takes its own name; the second finds the key "a.txt" reserved and
            // is renamed.
            if (!existing && !reserved.contains(targetKey)) {
                destination = targetPath;
            } else {
                // A folder gets here when a non-folder has its name or an earlier copy reserved
                // it. Its whole subtree then goes below the new name.
                destination = uniqueRelativeDestination(targetPath, source.rootURL.lastPathComponent(), reserved,
                                                        target.isCaseSensitive);
                plan.renamedConflictCount += 1;
            }

            int fileCount = 0;
            for (const ManifestItem* member : subtree(*item)) {
                // The member's path below the item: for item "a/b" and member "a/b/c", substr(4)
                // gives "c". For the item itself, 4 would be past the end and substr would throw;
                // the minimum of 3 gives an empty suffix instead.
                const std::string suffix =
                    member->relativePath.substr(std::min(member->relativePath.size(), item->relativePath.size() + 1));
                const std::string memberDestination =
                    suffix.empty() ? destination : relativePaths::joined(destination, suffix);
                reserved.insert(key(memberDestination));
                plan.coverage.push_back({member->relativePath, memberDestination, CoverageOrigin::stagedCopy});
                if (member->identity.kind != ItemKind::directory) fileCount += 1;
            }
            plan.operations.push_back({item->relativePath, destination, item->identity.kind, fileCount});
        }
    }
};

} // namespace

// Serves lookups only; the paths put into the plan keep their own spelling.
std::string comparisonKey(std::string_view relativePath, bool caseSensitive) {
    return caseSensitive ? std::string(relativePath) : text::lowercased(relativePath);
}

std::string uniqueRelativeDestination(std::string_view relativePath, std::string_view sourceFolderName,
                                      const std::unordered_set<std::string>& reserved, bool caseSensitive) {
    const std::string parent = relativePaths::parent(relativePath);
    const std::string name = relativePaths::lastComponent(relativePath);
    std::string label = sourceFolderName.empty() ? L10n::tr("merged") : std::string(sourceFolderName);
    // A long name is shortened before its mark so that it stays a valid name (names that fit are
    // never changed); a long folder name in the mark would leave too little of the name itself.
    constexpr std::size_t kLongestLabelOfLongName = 64;
    // Around the label, the mark adds at most 7 bytes, as in " (Label 999)", so a name that passes
    // this test needs no shortening.
    if (name.size() + label.size() + 8 > pathText::kLongestName) {
        label = pathText::leadingCharacters(label, kLongestLabelOfLongName);
    }
    for (int n = 1; n <= 999; ++n) {
        const std::string mark = " (" + label + (n == 1 ? "" : " " + std::to_string(n)) + ")";
        std::string candidate = relativePaths::joined(parent, pathText::markedName(name, mark));
        // Compares keys, so a candidate that differs from a taken name only in case is passed over
        // where case folds. The result is not reserved here: the caller must do that before asking
        // again, or it can get the same name twice.
        if (!reserved.contains(comparisonKey(candidate, caseSensitive))) return candidate;
    }
    // After 999 taken names, a fresh UUID replaces the lookup. The name gets only the length that
    // the prefix leaves.
    const std::string prefix = Uuid::random().text() + "-";
    return relativePaths::joined(parent, prefix + pathText::markedName(name, "", pathText::kLongestName - prefix.size()));
}

bool equivalentContent(const ManifestItem& a, const ManifestItem& b) {
    if (a.identity.kind != b.identity.kind) return false;
    switch (a.identity.kind) {
    case ItemKind::directory: return true;
    case ItemKind::regularFile:
        // Both signatures must be present before they are compared, because two empty optionals
        // would compare equal.
        return a.identity.size == b.identity.size && a.contentSignature && b.contentSignature &&
               *a.contentSignature == *b.contentSignature;
    case ItemKind::symbolicLink: return a.identity.symbolicLinkDestination == b.identity.symbolicLinkDestination;
    // Items of other kinds never match, so a name clash between two of them ends in a renamed
    // copy.
    case ItemKind::other: return false;
    }
    return false;
}

MergePlan mergePlan(const FolderManifest& source, const FolderManifest& target) {
    Planning planning{source, target, {}, {}, {}, {}};
    for (const auto& [path, item] : target.items) {
        const std::string itemKey = planning.key(path);
        planning.reserved.insert(itemKey);
        // Two target names that fold together on a case-folding volume: the first stands for both,
        // and both stay reserved.
        planning.targetByKey.emplace(itemKey, &item);
    }
    for (const auto& [path, item] : source.items) {
        planning.children[relativePaths::parent(path)].push_back(&item);
    }
    planning.append("", "");
    // A member of a local variable is not moved implicitly on return; without the move the whole
    // plan would be copied.
    return std::move(planning.plan);
}

} // namespace veradon::mergePlanner
