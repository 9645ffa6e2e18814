#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The user's rule for which copy of a duplicate group stays (the suggested keeper).
//
// Value code: it reads the records it is handed, the clock (a date later than now ranks as none,
// `rankingDate`) and, once, the translation tables that name the program's own duplicate tag (which
// is no user's tag, `DuplicateTag`); it keeps no state of its own and never fails, so any thread may
// use it. Every ordering is applied as a stable choice: among copies the ordering cannot tell apart,
// the earlier one of the input wins.
//
// Results point into the list handed in (nullptr or an empty list when that list is empty); they
// stay valid as long as that list does.
class KeeperPolicy {
public:
    enum class Kind { keepFolderPriority, smart, keepLargest, keepNewest, keepHighestResolution, exactOnly };

    // `smart` unless built otherwise.
    KeeperPolicy() = default;

    static KeeperPolicy keepFolderPriority(std::vector<std::string> preferredFolderPaths);
    static KeeperPolicy smart() { return KeeperPolicy(Kind::smart); }
    static KeeperPolicy keepLargest() { return KeeperPolicy(Kind::keepLargest); }
    static KeeperPolicy keepNewest() { return KeeperPolicy(Kind::keepNewest); }
    static KeeperPolicy keepHighestResolution() { return KeeperPolicy(Kind::keepHighestResolution); }
    static KeeperPolicy exactOnly() { return KeeperPolicy(Kind::exactOnly); }

    Kind kind() const { return kind_; }
    // The preferred folders of `keepFolderPriority`, most preferred first; empty for other kinds.
    const std::vector<std::string>& preferredFolderPaths() const { return folders_; }

    // The keeper, chosen among `keeperPool`; nullptr only for an empty list.
    const VideoAsset* preferredAsset(std::span<const VideoAsset> assets,
                                     std::span<const MatchDecision> decisions) const;
    const VideoAsset* preferredAsset(std::span<const VideoAsset* const> assets,
                                     std::span<const MatchDecision> decisions) const;

    // The copies that are equally good keepers, in input order. `smart` and `exactOnly` narrow
    // `keeperPool` in six steps and never return an empty pool for a non-empty group; the other
    // policies return the one preferred asset.
    std::vector<const VideoAsset*> equivalentKeeperCandidates(std::span<const VideoAsset> assets,
                                                              std::span<const MatchDecision> decisions) const;
    std::vector<const VideoAsset*> equivalentKeeperCandidates(std::span<const VideoAsset* const> assets,
                                                              std::span<const MatchDecision> decisions) const;

    // The copies any keeper is chosen from, whatever the policy: the copies that hold everything
    // each other copy holds (`holdsAll`). Where none does, the group needs a person's review
    // (`someCopyHoldsAll`) and these are the copies it would be shown with as keeper: the least
    // damaged ones (`VideoAsset::damagedSamples`), and of those the complete ones (no `shortfalls`
    // under `decisions`). A copy the user chose as keeper stands outside this rule. Input order;
    // empty only for an empty list.
    static std::vector<const VideoAsset*> soundestCopies(std::span<const VideoAsset* const> assets,
                                                         std::span<const MatchDecision> decisions = {});
    // The copies any keeper is chosen from: the soundest copies among those the others are known
    // copies of (`SameVideoLinks::largestSets`), so that a look-alike tied to the group by probable
    // decisions alone is never kept over them. Input order; empty only for an empty list.
    static std::vector<const VideoAsset*> keeperPool(std::span<const VideoAsset* const> assets,
                                                     std::span<const MatchDecision> decisions);
    // Whether `keeper` holds everything `copy` holds, both of `assets`: no fewer damaged sample
    // pictures, pictures no shorter by more than the lengths can be told apart by (as `shortfalls`
    // measures them across `assets`, though a change of pace joins no lengths here: a longer copy
    // may hold pictures the shorter one lacks), and sound where `copy` has sound. A copy whose
    // sound is unknown holds no known sound. Nor does a copy that `decisions` find to lack an end
    // `copy` shows, whatever the lengths (`MatchDecision::endsApart`, a byte-identical copy's
    // decision standing for it).
    static bool holdsAll(const VideoAsset& keeper, const VideoAsset& copy, std::span<const VideoAsset* const> assets,
                         std::span<const MatchDecision> decisions = {});
    // The copies of `assets` that hold all every other copy holds (`holdsAll` under `decisions`), in
    // input order; empty when none does (one copy is longer, another has sound or fewer damaged
    // samples, two were cut at opposite ends).
    static std::vector<const VideoAsset*> fullestCopies(std::span<const VideoAsset* const> assets,
                                                        std::span<const MatchDecision> decisions = {});
    // Whether some copy of those the others are known copies of holds all each of them holds: where
    // none does, no keeper can stand for the others and nothing may go on the program's word.
    static bool someCopyHoldsAll(std::span<const VideoAsset* const> assets, std::span<const MatchDecision> decisions);
    // Whether `copy`'s stated length falls short of `longestDuration` seconds by more than a frame
    // or two: 2.5 frames at its frame rate (25 per second when unknown), at least 0.1 s. Tells
    // whether two copies' samples lie at the same moments, not whether a copy is complete.
    static bool isShortened(const VideoAsset& copy, double longestDuration);
    // Whether a sample of `a` and the same sample of `b` show the same moment, so that their
    // pictures may be compared as one: neither is shortened against the other, and both show their
    // pictures at one frame rate (their frames drift apart by no more than a quarter of a frame over
    // the longer length; a rate not known counts as any). A copy at another rate has no picture at
    // many of the moments the other shows: the one it shows there is up to a frame of its own away.
    static bool sampledAtSameMoments(const VideoAsset& a, const VideoAsset& b);
    // The seconds each copy's pictures lack against the longest copy's, in input order: 0 unless
    // more than the two lengths can be told apart by (two frames of each copy, at least 0.1 s).
    // Lengths are the pictures' own less black at either end (`VideoAsset::measuredContentLength`),
    // a byte-identical copy's standing in for one without, so that a longer sound track, black
    // padding or a stated length the data never reaches tells what it is. Each end is judged across
    // the copies: a copy whose first or last picture is held over the stretch by which another
    // copy's content reads longer there, where that copy's pictures show nothing but their own
    // coding noise on it (`VideoAsset::measuredStartSettling`, `VideoAsset::measuredEndSettling`),
    // reads as long as that copy there. Where some copy's black
    // ends were never looked for, every copy is judged by its pictures
    // (`VideoAsset::measuredPictureLength`), and where some copy's pictures were never measured, by
    // its stated length: never two copies by two rules. Copies that `decisions` find to show one
    // span of pictures at two paces (SameVideoLinks::Span::samePictures) lack nothing against each
    // other here: each counts as long as the longest of them. That softens what a copy is called;
    // which copy may be kept or go is `holdsAll`'s to say, where no pace joins lengths.
    static std::vector<double> shortfalls(std::span<const VideoAsset* const> assets,
                                          std::span<const MatchDecision> decisions = {});

    // How `a`'s picture ranks against `b`'s for a keeper: above 0 when better, below 0 when worse, 0
    // when alike. The larger picture goes first, counted in the pixels inside black bars
    // (`VideoAsset::picturePixels`), so that bars added to a copy count for nothing. Pictures alike
    // in size (equal, or within what bars are measured to where either copy has bars) rank by their
    // bars: the copy with less of its frame in bars first, as bars added make a later copy; bar
    // shares less than 3 % of the frame apart are alike.
    static int comparePictures(const VideoAsset& a, const VideoAsset& b);

    // The id of `preferredAsset`, or nothing for an empty list.
    std::optional<std::string> suggestedKeepAssetID(std::span<const VideoAsset> assets,
                                                    std::span<const MatchDecision> decisions) const;

    bool operator==(const KeeperPolicy&) const = default;

private:
    explicit KeeperPolicy(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::smart;
    std::vector<std::string> folders_;
};

} // namespace veradon
