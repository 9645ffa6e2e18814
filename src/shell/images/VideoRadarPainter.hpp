#pragma once

#include <QPainter>
#include <QSizeF>

namespace veradon {

// The scan dashboard's radar for a canvas of the given size at `time` (seconds since 1 January
// 2001) and overall `progress`: four rings, the sweep, the progress ring from the top (at least a
// 6 % arc) and sixteen video tiles on flattened orbits. Angles grow clockwise on screen.
void paintVideoRadar(QPainter& painter, QSizeF size, double time, double progress);

} // namespace veradon
