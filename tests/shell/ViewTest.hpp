#pragma once

// A fixture for view tests: the offscreen GUI application first, then the scan session model
// fixture (a temporary database, scripted folders, prompts and scan).

#include "app/session/SessionTestSupport.hpp"
#include "shell/QmlHarness.hpp"

namespace veradon::test {

class ViewTest : public SessionTest {
protected:
    void SetUp() override {
        guiApplication();
        SessionTest::SetUp();
    }
};

} // namespace veradon::test
