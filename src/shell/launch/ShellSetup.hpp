#pragma once

class QGuiApplication;
class QQmlEngine;

namespace veradon::shell {

// Before the application object: the fixed Controls style and the software scene graph where no
// GPU context is wanted (offscreen runs).
void prepareProcess();
// After the application object: the C library's numeric locale back to "C" (Qt sets it from the
// session at start-up, and machine texts must not depend on it), the application's font, lists and
// panes that scroll to the control taking the keyboard focus, and a focus kept where the user acted.
void prepareApplication(QGuiApplication& application);
// The QML module, its import path and the symbol images; loading local resources only.
void prepareEngine(QQmlEngine& engine);

} // namespace veradon::shell
