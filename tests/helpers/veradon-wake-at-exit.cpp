// Posts many of the application's distributed notifications and ends at once, through the exit path
// the application takes (joining its background work), so that the posts are still queued or
// running when the program ends. Exits 0 unless the end itself fails.
//   veradon-wake-at-exit COUNT

#include <string>

#include "app/session/monitor/MonitorWakePoster.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"

using namespace veradon;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int count = std::stoi(argv[1]);
    // The first one opens the bus connection; the others are sent while the program ends.
    MonitorWakePoster::post("com.orvanta.Tessalin.test.wakeAtExit");
    MonitorWakePoster::waitForPosts();
    for (int i = 0; i < count; ++i) MonitorWakePoster::post("com.orvanta.Tessalin.test.wakeAtExit");
    BackgroundActivity::requestQuit();
    BackgroundActivity::joinAll();
    return 0;
}
