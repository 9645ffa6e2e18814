#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/presenters/common/AssetFacts.hpp"
#include "app/presenters/common/AssetRowStatus.hpp"

namespace veradon::presenter_variants {

// The values the presenters hand to QML, as maps whose keys are the fields' names.
inline QString text(const std::string& value) { return QString::fromStdString(value); }
QStringList texts(const std::vector<std::string>& values);
// Adds the fields of the facts (tags as a list of {id, name, color}) to `map`.
void addFacts(QVariantMap& map, const AssetFacts& facts);
// Adds the fields of the status to `map`.
void addStatus(QVariantMap& map, const AssetRowStatus& status);

} // namespace veradon::presenter_variants
