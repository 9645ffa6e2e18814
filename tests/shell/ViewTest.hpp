#pragma once

// A fixture for view tests: the offscreen GUI application first, then the scan session model
// fixture (a temporary database, scripted folders, prompts and scan). A test fails on any QML
// warning or script error written while it ran, its teardown included (the derived fixture's
// TearDown calls this one's last).

#include "app/session/SessionTestSupport.hpp"
#include "shell/QmlHarness.hpp"

namespace veradon::test {

class ViewTest : public SessionTest {
protected:
    void SetUp() override {
        guiApplication();
        warnings_ = std::make_unique<QmlWarnings>();
        SessionTest::SetUp();
    }
    void TearDown() override {
        SessionTest::TearDown();
        if (!warnings_) return;
        const QStringList messages = warnings_->qmlMessages();
        warnings_.reset();
        EXPECT_TRUE(messages.isEmpty()) << "QML warnings:\n" << messages.join(QLatin1Char('\n')).toStdString();
    }

private:
    std::unique_ptr<QmlWarnings> warnings_;
};

} // namespace veradon::test
