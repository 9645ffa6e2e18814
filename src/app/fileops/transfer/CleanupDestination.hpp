#pragma once

#include <variant>
#include <vector>

#include "app/fileops/transfer/NASRecycleLocation.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Where a confirmed cleanup goes: the Trash, the recycle bins of network volumes, or a folder the
// user chose (on any volume).
class CleanupDestination {
public:
    struct MacOSTrash {
        bool operator==(const MacOSTrash&) const = default;
    };
    struct NasRecycleBin {
        std::vector<NASRecycleLocation> locations; // one per network volume of the selection
        bool operator==(const NasRecycleBin&) const = default;
    };
    struct Folder {
        FileURL url;
        bool operator==(const Folder&) const = default;
    };
    using Value = std::variant<MacOSTrash, NasRecycleBin, Folder>;

    static CleanupDestination macOSTrash() { return CleanupDestination(MacOSTrash{}); }
    static CleanupDestination nasRecycleBin(std::vector<NASRecycleLocation> locations) {
        return CleanupDestination(NasRecycleBin{std::move(locations)});
    }
    static CleanupDestination folder(FileURL url) { return CleanupDestination(Folder{std::move(url)}); }

    const Value& value() const { return value_; }
    bool operator==(const CleanupDestination&) const = default;

private:
    explicit CleanupDestination(Value value) : value_(std::move(value)) {}
    Value value_;
};

} // namespace veradon
