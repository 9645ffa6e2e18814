/*
 * Serves images for ids of the form token/frame/copy: `requestImage` parses the id, fetches the
 * published bitmap, has `imageOf` convert it and fits it to the requested size.
 */
#include "shell/images/ProofFrameImageProvider.hpp"

#include <QStringList>

#include "app/presenters/inspector/ProofFramePublications.hpp"
#include "platform/image/Bitmap.hpp"

namespace veradon {

ProofFrameImageProvider::ProofFrameImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ProofFrameImageProvider::imageOf(const Bitmap& bitmap) {
    if (bitmap.empty()) return {};
    const QImage::Format format = bitmap.format() == PixelFormat::gray8 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    // The row length is passed because QImage otherwise assumes rows padded to four bytes: three
    // RGB pixels take 9 bytes, not 12. This view borrows the bitmap's pixels, so the copy is what
    // may outlive it.
    const QImage view(bitmap.data(), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.rowBytes()), format);
    return view.copy();
}

QImage ProofFrameImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QStringList parts = id.split(QLatin1Char('/'));
    bool frameOK = false;
    bool cellOK = false;
    // With any other number of parts both flags stay false, and the lookup is skipped.
    const auto frame = parts.size() == 3 ? parts[1].toULongLong(&frameOK) : 0;
    const auto cell = parts.size() == 3 ? parts[2].toULongLong(&cellOK) : 0;
    QImage image;
    if (frameOK && cellOK) {
        if (const auto bitmap = ProofFramePublications::shared().image(parts[0].toStdString(), frame, cell)) {
            image = imageOf(*bitmap);
        }
    }
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    } else if (requestedSize.isValid() && !requestedSize.isEmpty()) {
        // The ratio is kept, so 400 by 200 asked for at 100 by 100 becomes 100 by 50.
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (size) *size = image.size();
    return image;
}

} // namespace veradon
