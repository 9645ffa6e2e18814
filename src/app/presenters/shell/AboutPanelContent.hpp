#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "platform/base/Json.hpp"

namespace veradon {

// What the About panel shows, from an information dictionary (the build's generated one): the
// application's name, its version and build, and the credits, one line each, looked up in the
// current language every time they are read.
class AboutPanelContent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString displayName READ displayNameText CONSTANT)
    Q_PROPERTY(QString applicationVersion READ applicationVersionText CONSTANT)
    Q_PROPERTY(QString version READ versionText CONSTANT)
public:
    struct Line {
        std::string text;
        std::optional<std::string> link;
        bool operator==(const Line&) const = default;
    };

    // The maker's details in the credits.
    static constexpr std::string_view kCompanyName = "Orvanta";
    static constexpr std::string_view kDeveloperCredit = "Developed by the Veradon team";

    explicit AboutPanelContent(Json info, QObject* parent = nullptr);

    // The dictionary's value for the key when it is a non-empty text; otherwise the fallback.
    static std::string bundleString(const Json& info, std::string_view key, std::string_view fallback);

    std::string displayName() const { return bundleString(info_, "CFBundleDisplayName", "Veradon"); }
    std::string applicationVersion() const { return bundleString(info_, "CFBundleShortVersionString", "1.0"); }
    std::string version() const { return bundleString(info_, "CFBundleVersion", "1"); }
    // The project's web address the build was configured with; empty when none.
    std::string websiteURL() const { return bundleString(info_, "VeradonWebsiteURL", ""); }
    // Empty lines, the slogan, the maker, the web address (shown without its scheme, linked; left
    // out when empty), the developer credit and the privacy sentence, in this order.
    static std::vector<Line> credits(std::string_view websiteURL);
    // The credits for QML: a list of {text, link} (the link empty when none).
    Q_INVOKABLE QVariantList creditLines(int revision = 0) const;

private:
    QString displayNameText() const { return QString::fromStdString(displayName()); }
    QString applicationVersionText() const { return QString::fromStdString(applicationVersion()); }
    QString versionText() const { return QString::fromStdString(version()); }

    Json info_;
};

} // namespace veradon
