// An image made by reference to a file: nothing is read until it is first measured or
// drawn. A file may hold several representations of one picture (a TIFF whose pages hold
// it at 1× and 2×); drawing uses the one that suits the device's pixel ratio and keeps a
// copy scaled to the last target, so repaints of the same size neither read nor scale.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace ui {

// The picture on page `page` of the image file at `path`, in the format that painting
// takes as it is (RGB32 when opaque, premultiplied ARGB32 otherwise); null when it cannot
// be read. Plain TIFF pages, as the bundle's artwork has, are read without Qt's image
// plugins, whose loading would cost the wizard's start more than the reading; any other
// page goes through them.
QImage readImage(const QString& path, int page = 0);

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
    struct Representation {
        int page;
        QSize pixels;
    };

    void readSizes();
    int representationFor(qreal devicePixelRatio) const;

    QString m_path;
    bool m_sized = false;
    std::vector<Representation> m_representations;  // the file's pages that have a size
    int m_loadedPage = -1;
    QPixmap m_loaded;
    QPixmap m_scaled;  // m_loaded scaled to the last target that needed it
};

}  // namespace ui
