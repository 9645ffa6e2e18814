/*
 * Looks for the first reason the program cannot run and words it for an alert. The folders are
 * checked before the settings file, so when both have a problem only the folder is reported.
 */
#include "app/launch/StartupProblem.hpp"

#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {

std::optional<StartupProblem> StartupProblem::find() {
    const std::string title = L10n::tr("Veradon Cannot Start");
    if (const auto unusable = SharedAppContainer::unusableFolder()) {
        return StartupProblem{
            title, L10n::format("Veradon cannot use the folder %@: %@. Make sure it is a folder you can write to, then "
                                "open Veradon again.",
                                {containerPaths::abbreviatingHome(unusable->folder.string()), unusable->error.message()})};
    }
    const DefaultsSuite& settings = SharedAppContainer::userDefaults();
    if (const auto error = settings.readError()) {
        return StartupProblem{
            title, L10n::format("Veradon cannot read its settings file %@: %@ The file was left as it is. Make sure "
                                "you can read it, then open Veradon again.",
                                {containerPaths::abbreviatingHome(settings.file().string()), describeError(error)})};
    }
    // Reached only when no folder was reported unusable and the settings gave no read error; the
    // empty result is what tells the caller that startup may go on.
    return std::nullopt;
}

} // namespace veradon
