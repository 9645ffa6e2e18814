/*
 * Follows one update gate from idle to busy and back, first through operations opened and ended by
 * id, then through a registered source whose answer the gate asks for, up to that source's
 * destruction.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/session/UpdateInstallationGate.hpp"

namespace veradon {
namespace {

class FakeSource final : public UpdateActivitySource {
public:
    bool busy = false;
    // Mutable because the const query below counts its own calls.
    mutable int asked = 0;
    bool blocksUpdateInstallation() const override {
        ++asked;
        return busy;
    }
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
    // Zeroed so that the count covers the single isBusy() call below, whatever was asked during
    // registration.
    source->asked = 0;
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(source->asked, 1); // registered twice, asked once
    source->busy = true;
    EXPECT_TRUE(gate.isBusy());

    // A destroyed source no longer counts and is pruned.
    source.reset();
    // Nothing unregisters the source here; its destruction alone has to release the gate.
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(gate.participantCount(), 0U);
}

} // namespace
} // namespace veradon
