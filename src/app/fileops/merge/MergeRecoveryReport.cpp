/*
 * Puts a recovery report into words, starting with one of three openings: the merge had already
 * finished, it was undone completely, or it was undone in part. The optional sentences each bring
 * their own leading line break and come out empty when there is nothing to tell, so they can be
 * joined without further tests. Path lists are cut short by one shared helper.
 */
#include "app/fileops/merge/MergeRecoveryReport.hpp"

#include <cstdint>

#include "core/base/Localization.hpp"

namespace veradon {
namespace {

constexpr std::size_t kNamedItems = 10;

// Twelve paths give the first ten, separated by commas, then "and 2 more items"; ten paths give no
// such ending. The subtraction is done only after the size test, as the unsigned difference would
// wrap for a shorter list.
std::string listed(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < kNamedItems; ++i) {
        if (i > 0) text += ", ";
        text += paths[i];
    }
    if (paths.size() > kNamedItems) {
        const auto more = static_cast<std::int64_t>(paths.size() - kNamedItems);
        text += " " + L10n::plural("and %d more item", "and %d more items", more);
    }
    return text;
}

} // namespace

std::string MergeRecoveryReport::message() const {
    // Said last, after what stayed where: the folder that was left and why.
    const auto leftStaging = [&] {
        return leftStagingPath.empty()
                   ? std::string()
                   : "\n" + L10n::format("%@ is not the merge's own working folder, so Veradon left it as it is and "
                                         "moved nothing through it.",
                                         {leftStagingPath});
    };
    // The copies the Trash did not take, and where they are.
    const auto keptInStaging = [&] {
        // The rollback sets leftStagingPath whenever it fills this list, so the sentence about the
        // folder left alone follows as well. An empty stagingLocation means no other place is
        // known for the folder, and the wording then says only that it was moved away.
        if (notTrashed.empty()) return std::string();
        return "\n" + (stagingLocation.empty()
                           ? L10n::format("Copies whose originals %@ no longer holds stay in the merge's working "
                                          "folder, which was moved away from its place, because its name led "
                                          "elsewhere when they were to go to the Trash: %@",
                                          {sourcePath, listed(notTrashed)})
                           : L10n::format("Copies whose originals %@ no longer holds stay in the merge's working "
                                          "folder, now at %@, because its name led elsewhere when they were to go to "
                                          "the Trash: %@",
                                          {sourcePath, stagingLocation, listed(notTrashed)}));
    };
    // The copies the recovery could not check, and where they were last seen.
    const auto uncheckedCopies = [&] {
        // The rollback fills this list only when notTrashed is empty, and keeps the journal while
        // either has entries, which is what the promise of a later check rests on.
        if (unchecked.empty()) return std::string();
        return "\n" + (stagingLocation.empty()
                           ? L10n::format("Veradon could not check the merge's copies of these items of %@ because its "
                                          "working folder is no longer at %@ and was not found beside it; the "
                                          "merge's record is kept to check them later: %@",
                                          {sourcePath, stagingPath, listed(unchecked)})
                           : L10n::format("Veradon could not check the merge's copies of these items of %@ because its "
                                          "working folder was moved from %@ to %@, where they stay; the merge's "
                                          "record is kept to check them later: %@",
                                          {sourcePath, stagingPath, stagingLocation, listed(unchecked)}));
    };
    // Must come before the isClean() test, which looks at the lists and not at the outcome: a
    // finished merge with nothing left over would otherwise be reported as undone.
    if (outcome == Outcome::finished) {
        return L10n::format("A merge of %@ into %@ was interrupted after it had finished. Veradon cleaned up after it.",
                            {sourcePath, targetPath}) +
               keptInStaging() + leftStaging();
    }
    // A staging folder that was left alone also makes the report unclean, so no closing sentence
    // can be lost by returning here.
    if (isClean()) {
        return L10n::format("A merge of %@ into %@ was interrupted. Veradon undid it: both folders are as they were "
                            "before the merge.",
                            {sourcePath, targetPath});
    }
    std::string text = L10n::format("A merge of %@ into %@ was interrupted. Veradon undid what it could and deleted "
                                    "nothing else.",
                                    {sourcePath, targetPath});
    // Picks the items of one reason out of the mixed list, keeping the order in which they were
    // met. The calls below cover each Reason; a new one needs its own line, or its items would go
    // unmentioned.
    const auto keptFor = [&](Reason reason) {
        std::vector<std::string> paths;
        for (const auto& item : kept) {
            if (item.reason == reason) paths.push_back(item.relativePath);
        }
        return paths;
    };
    const auto line = [&](const std::string& sentence) { text += "\n" + sentence; };
    if (const auto paths = keptFor(Reason::changed); !paths.empty())
        line(L10n::format("Left in %@ because they changed since the merge: %@", {targetPath, listed(paths)}));
    if (const auto paths = keptFor(Reason::added); !paths.empty())
        line(L10n::format("Left in %@ because they were added since the merge: %@", {targetPath, listed(paths)}));
    if (const auto paths = keptFor(Reason::lastCopy); !paths.empty()) {
        line(L10n::format("Left in %@ because %@ no longer holds their originals: %@",
                          {targetPath, sourcePath, listed(paths)}));
    }
    // The rollback gives this reason when the journal has no proofs at all. When it has some, an
    // item without one counts as added.
    if (const auto paths = keptFor(Reason::unproven); !paths.empty()) {
        line(L10n::format("Left in %@ because the merge's record cannot prove them unchanged: %@",
                          {targetPath, listed(paths)}));
    }
    // These items were unchanged and their originals still in the source; only the way back was
    // missing. A working folder absent from its name leads here without setting leftStagingPath,
    // so the closing sentence may be missing.
    if (const auto paths = keptFor(Reason::noStaging); !paths.empty()) {
        line(L10n::format("Left in %@ because the merge's working folder could not be used: %@",
                          {targetPath, listed(paths)}));
    }
    // The current tags of these files match neither the snapshot taken before the merge nor the
    // tags the merge set.
    if (!keptTags.empty()) {
        line(L10n::format("Tags left as they are in %@ because they changed since the merge: %@",
                          {targetPath, listed(keptTags)}));
    }
    // An entry is a path below the source, or just a file name when the item lay outside the
    // payload folder.
    if (!trashed.empty()) {
        line(L10n::format("Copies moved to the Trash because %@ no longer holds their originals: %@",
                          {sourcePath, listed(trashed)}));
    }
    text += keptInStaging() + uncheckedCopies();
    return text + leftStaging();
}

} // namespace veradon
