#include "app/update/UpdateGateOperation.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/update/UpdateInstallationGate.hpp"

namespace veradon {

UpdateGateOperation::UpdateGateOperation() : id_(UpdateInstallationGate::shared().beginOperation()) {}

UpdateGateOperation::~UpdateGateOperation() {
    if (ended_.exchange(true)) return;
    // The gate belongs to the main thread; the application object lives there for the whole run.
    QCoreApplication* application = QCoreApplication::instance();
    const Uuid id = id_;
    if (!application) {
        UpdateInstallationGate::shared().endOperation(id);
        return;
    }
    QMetaObject::invokeMethod(
        application, [id] { UpdateInstallationGate::shared().endOperation(id); }, Qt::QueuedConnection);
}

void UpdateGateOperation::end() {
    if (ended_.exchange(true)) return;
    UpdateInstallationGate::shared().endOperation(id_);
}

} // namespace veradon
