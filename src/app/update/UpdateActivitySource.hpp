#pragma once

#include <memory>

namespace veradon {

// Something whose work holds back the installation of a software update (a scan session model).
// The update gate refers to a source weakly: a destroyed source is no longer asked.
class UpdateActivitySource {
public:
    UpdateActivitySource() = default;
    UpdateActivitySource(const UpdateActivitySource&) = delete;
    UpdateActivitySource& operator=(const UpdateActivitySource&) = delete;
    virtual ~UpdateActivitySource() = default;

    virtual bool blocksUpdateInstallation() const = 0;

    // The work stored scan data must not change under: the settings window's resets wait for it in
    // every source of the process. A cleanup being prepared or moved, or a scan; none by default.
    enum class StoredDataWork { none, scan, cleanup };
    virtual StoredDataWork storedDataWork() const { return StoredDataWork::none; }

    // Expires when the source is destroyed; the gate's weak reference.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

private:
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

} // namespace veradon
