#pragma once

#include <QQuickImageProvider>

namespace veradon {

// Draws the bundled symbol images ("image://symbol/<name>/<rrggbb>") in a colour: the SVG of the
// name, from the QML module's icons, with its `currentColor` replaced. A name without an icon
// draws nothing (the icon test keeps every name the views use covered).
class SymbolImageProvider final : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The resource path of a symbol's SVG.
    static QString resourcePath(const QString& name);
};

} // namespace veradon
