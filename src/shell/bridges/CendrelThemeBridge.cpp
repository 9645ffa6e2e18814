/*
 * Converts the C++ theme's colours and gradient values into the types QML reads. Named colours
 * pass through color(), while the gradient getters read the theme's constants directly.
 */
#include "shell/bridges/CendrelThemeBridge.hpp"

#include "app/presenters/common/CendrelTheme.hpp"

namespace veradon {

namespace {
QColor toColor(const ThemeColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity)); }
} // namespace

CendrelThemeBridge::CendrelThemeBridge(QObject* parent) : QObject(parent) {}

CendrelThemeBridge* CendrelThemeBridge::create(QQmlEngine*, QJSEngine*) { return new CendrelThemeBridge(); }

QColor CendrelThemeBridge::color(const QString& name) {
    // White is answered here, before the theme lookup.
    if (name == QStringLiteral("white")) return QColor(Qt::white);
    return toColor(CendrelTheme::named(name.toStdString()));
}

QColor CendrelThemeBridge::named(const QString& name, double opacity) const {
    QColor c = color(name);
    // The factor multiplies the colour's own alpha instead of replacing it: a colour at 0.5 asked
    // for at 0.5 comes out at 0.25.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Stops 0, 1 and 2 run from the centre of the gradient outwards.
QColor CendrelThemeBridge::backgroundInner() const { return toColor(CendrelTheme::backgroundStops[0]); }
QColor CendrelThemeBridge::backgroundMiddle() const { return toColor(CendrelTheme::backgroundStops[1]); }
QColor CendrelThemeBridge::backgroundOuter() const { return toColor(CendrelTheme::backgroundStops[2]); }
double CendrelThemeBridge::backgroundInnerRadius() const { return CendrelTheme::backgroundInnerRadius; }
double CendrelThemeBridge::backgroundOuterRadius() const { return CendrelTheme::backgroundOuterRadius; }

} // namespace veradon
