/*
 * Measures and moves a flickable through its property names, so the same code serves both axes.
 */
#include "shell/keyboard/FlickableAxis.hpp"

#include <algorithm>

namespace veradon::shell {

qreal FlickableAxis::viewSize(const QQuickItem& view) const {
    // Compares addresses, so a copy of `vertical` would measure the width.
    return this == &vertical ? view.height() : view.width();
}

bool FlickableAxis::overflows(const QQuickItem& view) const {
    return view.property(extent).toReal() + view.property(leadingMargin).toReal() + view.property(trailingMargin).toReal() >
           viewSize(view) + 0.5;
}

bool FlickableAxis::moveTo(QQuickItem& view, qreal wanted) const {
    const qreal start = view.property(origin).toReal();
    const qreal first = start - view.property(leadingMargin).toReal();
    // Content shorter than the view would put the last position before the first, which std::clamp
    // does not allow.
    const qreal last = std::max(first, start + view.property(extent).toReal() + view.property(trailingMargin).toReal() - viewSize(view));
    const qreal to = std::clamp(wanted, first, last);
    // The added 1 keeps the relative comparison usable near zero.
    if (qFuzzyCompare(to + 1, at(view) + 1)) return false;
    view.setProperty(position, to);
    return true;
}

} // namespace veradon::shell
