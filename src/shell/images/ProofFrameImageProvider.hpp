#pragma once

#include <QImage>
#include <QQuickImageProvider>

namespace veradon {

class Bitmap;

// Draws the proof inspector's thumbnails ("image://proof/<token>/<frame>/<copy>") from the frames
// published under that token (ProofFramePublications). A withdrawn token or a copy without a frame
// draws an empty image; the inspector shows its placeholder for copies without one anyway.
class ProofFrameImageProvider final : public QQuickImageProvider {
public:
    ProofFrameImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The bitmap as an image (a deep copy); a null image for an empty bitmap.
    static QImage imageOf(const Bitmap& bitmap);
};

} // namespace veradon
