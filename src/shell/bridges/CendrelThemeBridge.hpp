/*
 * Exposes the C++ theme to QML as read-only properties plus one invokable lookup. The colour
 * getters each pass their own property name to color(), so the string in a getter has to match a
 * name the theme knows. The gradient getters take their values from the theme's stops and radii
 * instead. The object holds no state, and the properties are CONSTANT: QML reads them without
 * expecting a change signal.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Forward declarations are enough, as create() takes both engines by pointer only.
class QJSEngine;
class QQmlEngine;

namespace veradon {

// The main window's theme for QML, as the singleton `CendrelTheme`: the colours of the C++ theme and
// the stops of the window's background gradient.
class CendrelThemeBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CendrelTheme)
    QML_SINGLETON
    Q_PROPERTY(QColor sidebar READ sidebar CONSTANT)
    Q_PROPERTY(QColor sidebarRaised READ sidebarRaised CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor panelRaised READ panelRaised CONSTANT)
    Q_PROPERTY(QColor stroke READ stroke CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor cyan READ cyan CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor yellow READ yellow CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor magenta READ magenta CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)
    Q_PROPERTY(QColor backgroundInner READ backgroundInner CONSTANT)
    Q_PROPERTY(QColor backgroundMiddle READ backgroundMiddle CONSTANT)
    Q_PROPERTY(QColor backgroundOuter READ backgroundOuter CONSTANT)
    Q_PROPERTY(double backgroundInnerRadius READ backgroundInnerRadius CONSTANT)
    Q_PROPERTY(double backgroundOuterRadius READ backgroundOuterRadius CONSTANT)

public:
    // The bridge adds no members of its own, so any two instances return the same values.
    explicit CendrelThemeBridge(QObject* parent = nullptr);
    // Returns a new object without a parent and uses neither engine argument; whoever calls it
    // takes over the object.
    static CendrelThemeBridge* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // The member named so ("cyan", "textMuted"; "white" is plain white) at the given opacity factor.
    Q_INVOKABLE QColor named(const QString& name, double opacity = 1) const;
    // The single lookup behind named() and the getters below. It is static because it needs
    // nothing from the object, and it returns the theme's colour with its own opacity, before any
    // factor.
    static QColor color(const QString& name);

    // Adding a colour takes both a Q_PROPERTY line and a getter like these; named() reaches a
    // theme colour without either.
    QColor sidebar() const { return color(QStringLiteral("sidebar")); }
    QColor sidebarRaised() const { return color(QStringLiteral("sidebarRaised")); }
    QColor panel() const { return color(QStringLiteral("panel")); }
    QColor panelRaised() const { return color(QStringLiteral("panelRaised")); }
    QColor stroke() const { return color(QStringLiteral("stroke")); }
    QColor shadow() const { return color(QStringLiteral("shadow")); }
    QColor blue() const { return color(QStringLiteral("blue")); }
    QColor cyan() const { return color(QStringLiteral("cyan")); }
    QColor green() const { return color(QStringLiteral("green")); }
    QColor yellow() const { return color(QStringLiteral("yellow")); }
    QColor orange() const { return color(QStringLiteral("orange")); }
    QColor magenta() const { return color(QStringLiteral("magenta")); }
    QColor red() const { return color(QStringLiteral("red")); }
    QColor textPrimary() const { return color(QStringLiteral("textPrimary")); }
    QColor textSecondary() const { return color(QStringLiteral("textSecondary")); }
    QColor textMuted() const { return color(QStringLiteral("textMuted")); }
    // The gradient values are defined in the source file, so this header need not include the
    // theme.
    QColor backgroundInner() const;
    QColor backgroundMiddle() const;
    QColor backgroundOuter() const;
    double backgroundInnerRadius() const;
    double backgroundOuterRadius() const;
};

} // namespace veradon
