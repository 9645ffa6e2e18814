#include "app/session/ApplicationNotificationCenter.hpp"

namespace veradon {

ApplicationNotificationCenter& ApplicationNotificationCenter::shared() {
    static auto* center = new ApplicationNotificationCenter(); // never destroyed: receivers may outlive statics
    return *center;
}

} // namespace veradon
