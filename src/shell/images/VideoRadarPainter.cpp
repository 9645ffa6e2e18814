/*
 * Paints one frame of the radar from its arguments and the theme colours alone, keeping nothing
 * between calls, so the caller animates it by passing a new time. Later layers cover earlier ones:
 * rings, sweep wedge, progress ring, then tiles. Radii and orbits scale with the shorter side of
 * the canvas, while pen widths and tiles keep fixed sizes.
 */
#include "shell/images/VideoRadarPainter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>

#include <QPainterPath>

#include "shell/bridges/CendrelThemeBridge.hpp"

namespace veradon {

namespace {

QColor themed(const char* name, double opacity) {
    QColor c = CendrelThemeBridge::color(QString::fromLatin1(name));
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// An arc from `start` to `end` degrees, clockwise on screen (QPainter counts counter-clockwise).
void strokeArc(QPainter& painter, QPointF centre, double radius, double start, double end) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // drawArc takes sixteenths of a degree, so a start of -90 becomes 1440, the top, and the
    // negated span runs clockwise.
    painter.drawArc(box, int(std::lround(-start * 16)), int(std::lround(-(end - start) * 16)));
}

} // namespace

void paintVideoRadar(QPainter& painter, QSizeF size, double time, double progress) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = size.width();
    const double h = size.height();
    const QPointF m(w / 2, h / 2);
    const double r = 0.38 * std::min(w, h);

    // Rings.
    painter.setBrush(Qt::NoBrush);
    const std::array<std::tuple<double, const char*, double>, 4> rings{
        {{0.35, "blue", 2}, {0.57, "cyan", 1}, {0.79, "green", 1}, {1.01, "magenta", 1}}};
    for (const auto& [factor, tint, width] : rings) {
        painter.setPen(QPen(themed(tint, 0.28), width));
        painter.drawEllipse(m, factor * r, factor * r);
    }

    // The sweep: 92 degrees a second.
    const double sweep = std::fmod(92 * time, 360.0);
    QPainterPath wedge;
    wedge.moveTo(m);
    const double sweepRadius = 1.1 * r;
    const QRectF sweepBox(m.x() - sweepRadius, m.y() - sweepRadius, 2 * sweepRadius, 2 * sweepRadius);
    // arcTo takes plain degrees, not sixteenths: at sweep 90 the wedge runs clockwise from 68 to
    // 93 degrees.
    wedge.arcTo(sweepBox, -(sweep - 22), -25);
    wedge.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(themed("cyan", 0.14));
    painter.drawPath(wedge);

    // The progress ring from the top.
    const double end = progress >= 1 ? 270 : std::max(progress, 0.06) * 360 - 90;
    QPen ringPen(themed("green", 1), 10);
    ringPen.setCapStyle(Qt::RoundCap);
    painter.setPen(ringPen);
    painter.setBrush(Qt::NoBrush);
    // Progress 0.5 ends at 90 degrees, the bottom; 0 still ends at -68.4, and 1 or more closes the
    // circle at 270.
    strokeArc(painter, m, 1.18 * r, -90, end);

    // Sixteen tiles at five speeds on four orbits.
    static constexpr std::array<const char*, 5> tileTints{"blue", "cyan", "green", "magenta", "orange"};
    for (int i = 0; i < 16; ++i) {
        // Tiles start 22.5 degrees apart and turn at 0.35 to 0.63 radians a second, so their
        // spacing shifts as time passes.
        const double theta = i * std::numbers::pi / 8 + time * (0.35 + 0.07 * (i % 5));
        const double orbit = r * (0.45 + 0.18 * (i % 4));
        const QPointF centre(m.x() + 1.28 * orbit * std::cos(theta), m.y() + 0.72 * orbit * std::sin(theta));
        const QRectF tile(centre.x() - 14, centre.y() - 10, 28, 20);
        const char* tint = tileTints[static_cast<std::size_t>(i % 5)];
        painter.setPen(QPen(themed(tint, 0.78), 1));
        painter.setBrush(themed(tint, 0.2));
        painter.drawRoundedRect(tile, 5, 5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.5f));
        for (const double left : {5.0, 13.0, 21.0}) {
            painter.drawRoundedRect(QRectF(tile.left() + left, centre.y() - 2, 3, 4), 1, 1);
        }
    }
    painter.restore();
}

} // namespace veradon
