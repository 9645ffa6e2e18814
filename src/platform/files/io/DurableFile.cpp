/*
 * Carries out one staged write in fixed order, syncing the folder only after the commit.
 */
#include "platform/files/io/DurableFile.hpp"

#include "platform/files/io/StagedFile.hpp"

namespace veradon {

void replaceFileDurably(const std::filesystem::path& target, std::string_view contents, mode_t mode) {
    StagedFile file(target, mode);
    file.append(contents);
    file.finish();
    file.commit();
    file.syncFolder();
}

} // namespace veradon
