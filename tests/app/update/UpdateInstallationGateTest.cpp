#include <gtest/gtest.h>

#include <memory>

#include "app/update/UpdateInstallationGate.hpp"

namespace veradon {
namespace {

class FakeSource final : public UpdateActivitySource {
public:
    bool busy = false;
    StoredDataWork work = StoredDataWork::none;
    mutable int asked = 0;
    bool blocksUpdateInstallation() const override {
        ++asked;
        return busy;
    }
    StoredDataWork storedDataWork() const override { return work; }
};

TEST(UpdateInstallationGate, IsBusyWhileAnOperationIsOpenOrALiveSourceWorks) {
    UpdateInstallationGate gate;
    EXPECT_FALSE(gate.isBusy());
    const Uuid operation = gate.beginOperation();
    EXPECT_TRUE(gate.isBusy());
    gate.endOperation(Uuid::random()); // unknown: ignored
    EXPECT_TRUE(gate.isBusy());
    gate.endOperation(operation);
    gate.endOperation(operation); // twice: ignored
    EXPECT_FALSE(gate.isBusy());

    auto source = std::make_unique<FakeSource>();
    gate.registerSource(*source);
    gate.registerSource(*source);
    EXPECT_EQ(gate.participantCount(), 1U);
    source->asked = 0;
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(source->asked, 1); // registered twice, asked once
    source->busy = true;
    EXPECT_TRUE(gate.isBusy());

    // A destroyed source no longer counts and is pruned.
    source.reset();
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(gate.participantCount(), 0U);
}

// The work stored data must not change under, over every live source: a cleanup anywhere before a
// scan anywhere; an open operation (an update-gate one) is none of it.
TEST(UpdateInstallationGate, StoredDataWorkIsTheWeightiestWorkOfAnyLiveSource) {
    using Work = UpdateActivitySource::StoredDataWork;
    const struct {
        Work first;
        Work second;
        Work expected;
    } cases[] = {{Work::none, Work::none, Work::none},
                 {Work::scan, Work::none, Work::scan},
                 {Work::none, Work::scan, Work::scan},
                 {Work::scan, Work::cleanup, Work::cleanup},
                 {Work::cleanup, Work::scan, Work::cleanup}};
    for (const auto& c : cases) {
        UpdateInstallationGate gate;
        const Uuid operation = gate.beginOperation();
        auto first = std::make_unique<FakeSource>();
        auto second = std::make_unique<FakeSource>();
        first->work = c.first;
        second->work = c.second;
        gate.registerSource(*first);
        gate.registerSource(*second);
        EXPECT_EQ(gate.storedDataWork(), c.expected);
        second.reset();
        EXPECT_EQ(gate.storedDataWork(), c.first) << "a destroyed source no longer counts";
        gate.endOperation(operation);
    }
}

} // namespace
} // namespace veradon
