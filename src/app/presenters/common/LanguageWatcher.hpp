#pragma once

#include <string>

#include <QObject>
#include <QTimer>

namespace veradon {

// Tells the views when the language of the texts changed: the language setting
// ("settings.language.v1", which another window or process may write) is checked once a second and
// at every `check()`; each change raises `revision`, which every translated binding reads, so the
// windows retranslate live.
//
// Threading: main thread only.
class LanguageWatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(bool rightToLeft READ isRightToLeft NOTIFY revisionChanged)
public:
    // The application's one watcher, made on first use on the main thread.
    static LanguageWatcher& shared();

    int revision() const { return revision_; }
    // The language is written right to left (Arabic): the windows mirror their layout.
    bool isRightToLeft() const;
    // Reads the setting now; raises the revision when the language changed.
    Q_INVOKABLE void check();

signals:
    void revisionChanged();

private:
    LanguageWatcher();
    static std::string currentLanguage();

    QTimer timer_;
    std::string language_;
    int revision_ = 0;
};

} // namespace veradon
