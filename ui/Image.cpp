/*
 * Measures and draws pictures held in files, and decodes single pages of them. readSizes lists the
 * pages with their pixel sizes, size() takes the narrowest as the natural size, and
 * representationFor picks a page from the same list for the painter's device. drawInRect goes
 * through these in that order and keeps two pixmaps between paints: the page last loaded and a
 * copy of it scaled to a size in device pixels. Both measuring and decoding try the file as a
 * mapped TIFF first and turn to QImageReader when that yields nothing.
 */
#include "ui/Image.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "ui/TiffPages.h"

namespace ui {
namespace {

// A file's bytes, mapped rather than read: a page is read from them where it lies.
// Empty when the file cannot be mapped.
class MappedFile {
public:
    // An unopened, empty or unmappable file raises no error here: the span stays empty, and the
    // callers go on to Qt's reader when no pages come of it.
    explicit MappedFile(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly) || m_file.size() <= 0) {
            return;
        }
        if (const uchar* data = m_file.map(0, m_file.size())) {
            m_bytes = {data, static_cast<size_t>(m_file.size())};
        }
    }
    std::span<const unsigned char> bytes() const { return m_bytes; }

private:
    QFile m_file;  // unmaps when closed
    // Points into the mapping that m_file owns, so neither the span nor any row taken from it may
    // be used after this object is gone.
    std::span<const unsigned char> m_bytes;
};

QImage forPainting(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

// A decodable page in the format painting takes, converted here once: the colour is
// multiplied by the alpha where the file keeps them apart.
QImage decode(const TiffPages& tiff, size_t page) {
    const TiffPage& p = tiff.pages()[page];
    const bool alpha = p.samplesPerPixel == 4;
    QImage image(static_cast<int>(p.width), static_cast<int>(p.height),
                 alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // A QImage is null when its memory cannot be had; readImage takes the null as a sign to try
    // Qt's reader.
    if (image.isNull()) {
        return {};
    }
    for (uint32_t y = 0; y < p.height; ++y) {
        const std::span<const unsigned char> row = tiff.row(page, y);
        // The loops below step through the row without checking bounds, so its length must be
        // exact: 100 pixels of 3 samples need 300 bytes. One bad row gives up the whole page
        // rather than returning half a picture.
        if (row.size() != size_t{p.width} * p.samplesPerPixel) {
            return {};
        }
        const unsigned char* in = row.data();
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        if (!alpha) {
            for (uint32_t x = 0; x < p.width; ++x, in += 3) {
                out[x] = qRgb(in[0], in[1], in[2]);
            }
        } else if (p.associatedAlpha) {
            // These colours are multiplied by their alpha already; doing it again would darken the
            // translucent pixels.
            for (uint32_t x = 0; x < p.width; ++x, in += 4) {
                out[x] = qRgba(in[0], in[1], in[2], in[3]);
            }
        } else {
            for (uint32_t x = 0; x < p.width; ++x, in += 4) {
                // A colour of 200, 100, 0 with alpha 128 is stored as 100, 50, 0 with alpha 128.
                out[x] = qPremultiply(qRgba(in[0], in[1], in[2], in[3]));
            }
        }
    }
    return image;
}

}  // namespace

QImage readImage(const QString& path, int page) {
    {
        // The inner scope ends the mapping before Qt's reader opens the same path.
        const MappedFile file(path);
        const TiffPages tiff(file.bytes());
        if (page >= 0 && static_cast<size_t>(page) < tiff.pages().size() &&
            tiff.pages()[static_cast<size_t>(page)].decodable) {
            QImage image = decode(tiff, static_cast<size_t>(page));
            if (!image.isNull()) {
                return image;
            }
        }
    }
    QImageReader reader(path);
    // Page 0 is where a reader starts, so it needs no jump, and formats that cannot jump still
    // give their first picture.
    if (page > 0 && !reader.jumpToImage(page)) {
        return {};
    }
    return forPainting(reader.read());
}

Image Image::byReferencingFile(const QString& path) {
    Image image;
    image.m_path = path;
    return image;
}

void Image::readSizes() {
    if (m_sized) {
        return;
    }
    // Set before anything is read, so a file that yields no sizes is not opened again at every
    // measurement.
    m_sized = true;
    // Only the headers: a page is decoded when it is drawn.
    {
        const MappedFile file(m_path);
        const TiffPages tiff(file.bytes());
        for (size_t page = 0; page < tiff.pages().size(); ++page) {
            // Every page that has a size, as Qt's reader would list it: a page that ours
            // does not decode is drawn through Qt's.
            const TiffPage& p = tiff.pages()[page];
            constexpr auto kLargest = static_cast<uint32_t>(std::numeric_limits<int>::max());
            if (p.width > 0 && p.height > 0 && p.width <= kLargest && p.height <= kLargest) {
                // The page number is kept with the size, because a skipped page makes positions in
                // this list differ from page numbers in the file.
                m_representations.push_back(
                    {static_cast<int>(page), QSize(static_cast<int>(p.width), static_cast<int>(p.height))});
            }
        }
        // Asks whether the file had TIFF pages, not whether any were listed; going on after
        // listing some would list them twice.
        if (!tiff.pages().empty()) {
            return;
        }
    }
    QImageReader reader(m_path);
    // imageCount() is 0 when the format cannot tell, and the first page is still worth trying
    // then.
    const int pages = std::max(1, reader.imageCount());
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !reader.jumpToImage(page)) {
            break;
        }
        const QSize pixels = reader.size();
        if (pixels.isValid()) {
            m_representations.push_back({page, pixels});
        }
    }
}

QSizeF Image::size() {
    readSizes();
    if (m_representations.empty()) {
        return {};
    }
    // Only widths are compared, and of equal widths the earliest page wins.
    const auto smallest = std::min_element(
        m_representations.begin(), m_representations.end(),
        [](const Representation& a, const Representation& b) { return a.pixels.width() < b.pixels.width(); });
    return QSizeF(smallest->pixels);
}

// Needs a non-empty list, which drawInRect makes sure of by measuring first. With pages 100 and
// 200 pixels wide, in that order, a ratio of 1.25 wants ceil(124.5) = 125 and gets the 200 page; a
// ratio of 3 wants 300, which no page reaches, and gets the densest, again 200.
int Image::representationFor(qreal devicePixelRatio) const {
    // The smallest page at least as dense as the device; else the densest.
    const qreal wanted = std::ceil(QSizeF(m_representations.front().pixels).width() * devicePixelRatio - 0.5);
    const Representation* best = nullptr;
    const Representation* densest = &m_representations.front();
    for (const Representation& representation : m_representations) {
        const int width = representation.pixels.width();
        if (width > densest->pixels.width()) {
            densest = &representation;
        }
        if (width >= wanted && (best == nullptr || width < best->pixels.width())) {
            best = &representation;
        }
    }
    return best != nullptr ? best->page : densest->page;
}

void Image::drawInRect(QPainter& painter, const QRectF& target, const QRectF& source) {
    const QSizeF natural = size();
    if (natural.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const int page = representationFor(ratio);
    if (page != m_loadedPage) {
        m_loaded = QPixmap::fromImage(readImage(m_path, page));
        // Recorded even when the load failed, so a broken page is not read again at each paint.
        m_loadedPage = page;
        // The scaled copy shows the page loaded before; were it kept, a target of the same size
        // would go on drawing that page.
        m_scaled = QPixmap();
    }
    if (m_loaded.isNull()) {
        return;
    }
    // Turns points into pixels of the loaded page: 200 pixels over a natural width of 100 give 2,
    // so a source at x 10, 50 wide, becomes x 20, 100 wide. The widths set the scale for both
    // axes.
    const qreal scale = m_loaded.width() / natural.width();
    const QRectF pixels(source.x() * scale, source.y() * scale, source.width() * scale,
                        source.height() * scale);
    const QSize device = (target.size() * ratio).toSize();
    // A target of 50 by 50 points at ratio 2 is 100 by 100 device pixels; a page of just that size
    // needs no scaled copy and is drawn directly, as is a source that covers only part of the
    // page.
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
