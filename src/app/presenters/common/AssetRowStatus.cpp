/*
 * Derives how one copy's row looks and reads from three flags and, in the file list, from its
 * bundle and tags. Three separate decisions follow each other: the pill, the check box texts and
 * the glyph. Each takes the first case that matches, so the order of the branches is the priority.
 */
#include "app/presenters/common/AssetRowStatus.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

AssetRowStatus AssetRowStatus::make(Wording wording, const VideoAsset& asset, bool isSelected, bool isKeeper,
                                    bool isProtected) {
    const bool list = wording == Wording::fileList;
    const std::string name = asset.displayName();
    AssetRowStatus status;
    // Protection outranks the other flags: a copy that is both protected and selected shows the
    // lock, not the trash symbol.
    if (isProtected) {
        status.statusTitle = L10n::tr(list ? "Protected folder" : "Protected folder: Smart Select skips it");
        status.statusImage = "lock.fill";
        status.statusTint = "secondary";
    } else if (isKeeper) {
        status.statusTitle = L10n::tr(list ? "Will stay" : "Will stay on your Mac");
        status.statusImage = "checkmark.seal.fill";
        status.statusTint = "green";
    } else if (isSelected) {
        status.statusTitle = L10n::tr(list ? "Move to Trash" : "Selected to move to Trash");
        status.statusImage = "trash.fill";
        status.statusTint = "red";
    } else if (list && asset.bundleContext) {
        // Only the file list gets here; in the inspector an unflagged bundle copy falls through to
        // "Not selected".
        status.statusTitle = L10n::tr("Review bundle");
        status.statusImage = "shippingbox.fill";
        status.statusTint = "orange";
    } else if (list && !asset.finderTags.empty()) {
        status.statusTitle = L10n::tr("Tagged");
        status.statusImage = "tag.fill";
        status.statusTint = "yellow";
    } else {
        status.statusTitle = L10n::tr(list ? "Available" : "Not selected");
        status.statusImage = list ? "circle" : "minus.circle";
        status.statusTint = "muted";
    }

    // Must follow the pill decision, since it reads the translated title: a keeper named a.mov in
    // the file list gives "a.mov, Will stay".
    status.rowLabel = L10n::format("%@, %@", {name, status.statusTitle});

    // Same priority as the pill, but bundle and tagged copies have no case of their own: they get
    // the plain select texts.
    if (isProtected) {
        status.selectionHelp = L10n::tr(list ? "This file is in a protected folder."
                                             : "This folder is protected. Use Unprotect folder before selecting it.");
        status.selectionLabel = L10n::format("Protected file %@", {name});
    } else if (isKeeper) {
        status.selectionHelp = L10n::tr("This copy is marked to stay.");
        status.selectionLabel = L10n::format("Keeper file %@", {name});
    } else if (isSelected) {
        status.selectionHelp = L10n::tr("Remove this file from the Trash selection.");
        status.selectionLabel = L10n::format("Remove %@ from Trash selection", {name});
    } else {
        status.selectionHelp = L10n::tr("Select this duplicate to move it to Trash.");
        status.selectionLabel = L10n::format("Select %@ for Trash", {name});
    }

    // Protection is left out here, so a protected copy that is neither keeper nor selected shows
    // an empty square, which selectionEnabled turns off.
    if (isKeeper) {
        status.glyph = "checkmark.seal.fill";
        status.glyphTint = "green";
    } else if (isSelected) {
        status.glyph = "checkmark.square.fill";
        status.glyphTint = "cyan";
    } else {
        status.glyph = "square";
        status.glyphTint = "secondary";
    }
    status.selectionEnabled = !isKeeper && !isProtected;
    return status;
}

} // namespace veradon
