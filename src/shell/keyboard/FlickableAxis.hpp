#pragma once

#include <QQuickItem>

namespace veradon::shell {

// One axis of a flickable (a list, a grid, a pane), by the names of its properties, and the moves
// along it that keep the view within its content.
struct FlickableAxis {
    const char* position;
    const char* origin;
    const char* extent;
    const char* leadingMargin;
    const char* trailingMargin;

    static const FlickableAxis vertical;
    static const FlickableAxis horizontal;

    // The view's size along the axis.
    qreal viewSize(const QQuickItem& view) const;
    qreal at(const QQuickItem& view) const { return view.property(position).toReal(); }
    // Whether the content with its margins is larger than the view.
    bool overflows(const QQuickItem& view) const;
    // Moves the view to `wanted`, kept between the content's two ends; false when it stays.
    bool moveTo(QQuickItem& view, qreal wanted) const;
};

inline const FlickableAxis FlickableAxis::vertical{"contentY", "originY", "contentHeight", "topMargin", "bottomMargin"};
inline const FlickableAxis FlickableAxis::horizontal{"contentX", "originX", "contentWidth", "leftMargin", "rightMargin"};

} // namespace veradon::shell
