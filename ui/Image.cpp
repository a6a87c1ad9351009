#include "ui/Image.h"

#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace ui {

Image Image::byReferencingFile(const QString& path) {
    Image image;
    image.m_path = path;
    return image;
}

void Image::readSizes() {
    if (m_sized) {
        return;
    }
    m_sized = true;
    // Only the headers: a page is decoded when it is drawn.
    QImageReader reader(m_path);
    const int pages = std::max(1, reader.imageCount());
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !reader.jumpToImage(page)) {
            break;
        }
        const QSize pixels = reader.size();
        if (pixels.isValid()) {
            m_pixelSizes.push_back(pixels);
        }
    }
}

QSizeF Image::size() {
    readSizes();
    if (m_pixelSizes.empty()) {
        return {};
    }
    const auto smallest = std::min_element(m_pixelSizes.begin(), m_pixelSizes.end(),
                                           [](QSize a, QSize b) { return a.width() < b.width(); });
    return QSizeF(*smallest);
}

int Image::representationFor(qreal devicePixelRatio) const {
    // The smallest page at least as dense as the device; else the densest.
    const qreal wanted = std::ceil(QSizeF(m_pixelSizes.front()).width() * devicePixelRatio - 0.5);
    int best = -1;
    int densest = 0;
    for (int page = 0; page < static_cast<int>(m_pixelSizes.size()); ++page) {
        const int width = m_pixelSizes[static_cast<size_t>(page)].width();
        if (width > m_pixelSizes[static_cast<size_t>(densest)].width()) {
            densest = page;
        }
        if (width >= wanted && (best < 0 || width < m_pixelSizes[static_cast<size_t>(best)].width())) {
            best = page;
        }
    }
    return best >= 0 ? best : densest;
}

void Image::drawInRect(QPainter& painter, const QRectF& target, const QRectF& source) {
    const QSizeF natural = size();
    if (natural.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const int page = representationFor(ratio);
    if (page != m_loadedPage) {
        QImageReader reader(m_path);
        if (page > 0) {
            reader.jumpToImage(page);
        }
        m_loaded = QPixmap::fromImage(reader.read());
        m_loadedPage = page;
        m_scaled = QPixmap();
    }
    if (m_loaded.isNull()) {
        return;
    }
    const qreal scale = m_loaded.width() / natural.width();
    const QRectF pixels(source.x() * scale, source.y() * scale, source.width() * scale,
                        source.height() * scale);
    const QSize device = (target.size() * ratio).toSize();
    if (pixels == QRectF(m_loaded.rect()) && device != m_loaded.size()) {
        // The whole picture at another size: scale once per target size, not per paint.
        if (m_scaled.size() != device) {
            m_scaled = m_loaded.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.drawPixmap(target, m_scaled, QRectF(m_scaled.rect()));
        return;
    }
    painter.drawPixmap(target, m_loaded, pixels);
}

}  // namespace ui
