#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/presenters/mainwindow/HelpTopic.hpp"

namespace veradon {

// The help window without its drawing: the topic list, the selected topic (the first one when the
// window opens; none after the selection is cleared), the detail's title and the selected topic's
// sections with their texts looked up in the current language.
class HelpGuideController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList topics READ topics NOTIFY changed)
    Q_PROPERTY(QString selectedTopic READ selectedTopic WRITE setSelectedTopic NOTIFY changed)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY changed)
    Q_PROPERTY(QString detailSystemImage READ detailSystemImage NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString sidebarTitle READ sidebarTitle NOTIFY changed)

public:
    explicit HelpGuideController(QObject* parent = nullptr);

    QVariantList topics() const;
    // The topic's case name, or empty when none is selected.
    QString selectedTopic() const;
    // A case name selects its topic; any other text clears the selection.
    void setSelectedTopic(const QString& rawValue);
    QString detailTitle() const;
    QString detailSystemImage() const;
    QVariantList sections() const;
    QString sidebarTitle() const;

signals:
    void changed();

private:
    std::optional<HelpTopic> selected_ = HelpTopic::quickStart;
};

} // namespace veradon
