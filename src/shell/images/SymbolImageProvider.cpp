/*
 * Draws an SVG icon from the program's resources in the colour given by the image id, at the
 * requested size.
 */
#include "shell/images/SymbolImageProvider.hpp"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace veradon {

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString SymbolImageProvider::resourcePath(const QString& name) {
    return QStringLiteral(":/qt/qml/veradon/icons/") + name + QStringLiteral(".svg");
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // Split at the last slash, so "a/b/ff8800" is the icon "a/b" in ff8800; without a slash the
    // icon is black.
    const auto slash = id.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? id : id.left(slash);
    const QString colour = slash < 0 ? QStringLiteral("000000") : id.mid(slash + 1);
    // A size with a zero or negative side falls back to 24 by 24.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    if (size) *size = target;

    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        QImage blank(target, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
    QByteArray svg = file.readAll();
    // Recoloured as text before parsing; the "#" is added here, so the id carries bare digits.
    svg.replace("currentColor", ("#" + colour).toLatin1());
    // The buffer reads `svg` in place, so `svg` must outlive the reader.
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(target); // drawn at the size asked for, never scaled up from a small bitmap
    return reader.read();
}

} // namespace veradon
