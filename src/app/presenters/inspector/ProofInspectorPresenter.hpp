#pragma once

#include <string>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/presenters/results/ResultsViewPresenter.hpp"

namespace veradon {

// The proof inspector beside the result list: the inspected group (the model's focused group while
// the projection shows it), its header, the proof-frame grid and one detail row per listed copy,
// with the per-copy actions. The frames are published to ProofFramePublications under a new token
// each time the model publishes frames; the grid's cells carry "image://proof/<token>/<frame>/<copy>"
// for the copies that have an image.
class ProofInspectorPresenter : public veradon::ResultsViewPresenter { // qualified: the QML type registration resolves the base by this name
    Q_OBJECT
    Q_PROPERTY(bool hasGroup READ hasGroup NOTIFY revisionChanged)
    Q_PROPERTY(QString groupID READ groupID NOTIFY revisionChanged)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY revisionChanged)
    Q_PROPERTY(QVariantMap frameGrid READ frameGrid NOTIFY revisionChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY revisionChanged)
    Q_PROPERTY(QString frameToken READ frameToken NOTIFY revisionChanged)
public:
    explicit ProofInspectorPresenter(QObject* parent = nullptr);
    ~ProofInspectorPresenter() override;

    bool hasGroup() const { return inspectedGroup() != nullptr; }
    QString groupID() const;
    QString headerSubtitle() const;
    QVariantMap frameGrid() const;
    QVariantList rows() const;
    QString frameToken() const { return QString::fromStdString(token_); }

    // The grid of those frames for QML, the cells' image URLs under that publication token.
    static QVariantMap gridVariant(const std::vector<ProofFrame>& frames, const std::string& token);
    // "%d files - %@ confidence", counting every file of the group.
    static std::string subtitle(const MatchGroup& group);

    Q_INVOKABLE void toggle(const QString& assetID);
    Q_INVOKABLE void reveal(const QString& assetID);
    // Protects the copy's folder: only the confirmation dialog's "Protect Folder" calls this.
    Q_INVOKABLE void protect(const QString& assetID);
    Q_INVOKABLE void unprotectFolder(const QString& assetID);
    Q_INVOKABLE void makeKeeper(const QString& assetID);

protected:
    void modelReplaced() override;

private:
    const MatchGroup* inspectedGroup() const;
    void publishFrames();

    std::string token_;
};

} // namespace veradon
