// An image made by reference to a file: nothing is read until it is first measured or
// drawn. A file may hold several representations of one picture (a TIFF whose pages hold
// it at 1× and 2×); drawing uses the one that suits the device's pixel ratio and keeps a
// copy scaled to the last target, so repaints of the same size neither read nor scale.
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace ui {

class Image {
public:
    Image() = default;
    static Image byReferencingFile(const QString& path);

    bool isNull() const { return m_path.isEmpty(); }
    // The natural size, in points: that of the smallest representation.
    QSizeF size();
    // Draws `source` (in points of the natural size) into `target` with the painter's
    // composition mode and opacity.
    void drawInRect(QPainter& painter, const QRectF& target, const QRectF& source);

private:
    void readSizes();
    int representationFor(qreal devicePixelRatio) const;

    QString m_path;
    bool m_sized = false;
    std::vector<QSize> m_pixelSizes;  // per page of the file
    int m_loadedPage = -1;
    QPixmap m_loaded;
    QPixmap m_scaled;  // m_loaded scaled to the last target that needed it
};

}  // namespace ui
