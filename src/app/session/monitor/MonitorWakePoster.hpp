#pragma once

#include <string>

namespace veradon {

// Posts the application's distributed notifications (the agent's wake, the changed notice) on a
// background thread, in order, so the main thread never calls into D-Bus.
class MonitorWakePoster {
public:
    static void post(const std::string& name);
    // Blocks until every queued post has been sent (tests).
    static void waitForPosts();
};

} // namespace veradon
