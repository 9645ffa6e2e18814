/*
 * Shows a session model's library roots as rows, read from a copy kept here. Each
 * libraryRootsChanged signal leads to refresh, which hands the base class the new row identifiers
 * together with the step that replaces the copy.
 */
#include "app/models/LibraryRootListModel.hpp"

#include "app/session/ScanViewModel.hpp"

namespace veradon {

LibraryRootListModel::LibraryRootListModel(ScanViewModel* model, QObject* parent)
    : RowListModel(parent), model_(model) {
    setRoleTable<LibraryRoot>(
        [this](int row) -> const LibraryRoot& { return roots_[static_cast<std::size_t>(row)]; },
        {{IdRole, "id", [](const LibraryRoot& root) { return QString::fromStdString(root.id); }},
         {DisplayNameRole, "displayName", [](const LibraryRoot& root) { return QString::fromStdString(root.displayName); }},
         {PathRole, "path", [](const LibraryRoot& root) { return QString::fromStdString(root.path); }},
         {MonitorEnabledRole, "monitorEnabled", [](const LibraryRoot& root) { return root.monitorEnabled; }},
         {ComparisonEnabledRole, "comparisonEnabled", [](const LibraryRoot& root) { return root.comparisonEnabled; }},
         {MonitoringChoiceRole, "monitoringChoice", [](const LibraryRoot& root) {
              const auto text = rawValue(root.monitoringChoice);
              // The length is passed along, so the conversion does not depend on a terminating
              // zero.
              return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
          }}});
    connect(model, &ScanViewModel::libraryRootsChanged, this, &LibraryRootListModel::refresh);
    refresh();
}

void LibraryRootListModel::refresh() {
    // The pointer turns null when the session model is destroyed; the rows then stay as they were
    // last copied.
    if (!model_) return;
    const auto& roots = model_->libraryRoots();
    applyIdentifiers(rowIdentifiers(roots, [](const LibraryRoot& root) { return root.id; }), [&] { roots_ = roots; });
}

} // namespace veradon
