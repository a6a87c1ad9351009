// Draws the uninstaller's artwork at twice its on-screen size, so that it stays sharp on
// dense screens: the three step dots, the window background and the application icon.
// The background holds two representations, as an image for both kinds of screen does:
// page 0 at its on-screen size, page 1 at twice that, so that a plain screen decodes a
// quarter of the pixels and scales nothing. Run once; the files are kept in resources/.
//   ts_artwork <resources folder>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kScale = 2;
constexpr int kWindowWidth = 760;
constexpr int kWindowHeight = 520;
constexpr int kSidebarWidth = 220;
constexpr int kButtonBarHeight = 64;
constexpr int kDotSize = 14;

const QColor kAccent(0x3d, 0x8b, 0xfd);

QImage canvas(int width, int height) {
    QImage image(width * kScale, height * kScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool save(const QImage& image, const QString& path, int compression) {
    QImageWriter writer(path);
    writer.setCompression(compression);
    if (!writer.write(image)) {
        std::fprintf(stderr, "ts_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QByteArray tiffBytes(const QImage& image, int compression) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(compression);
    return writer.write(image) ? bytes : QByteArray();
}

uint32_t get32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t get16(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void put32(QByteArray& b, qsizetype at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// Appends the single-page little-endian TIFF `second` to `first` as its next page: every
// offset of the second file moves by where it now starts.
QByteArray joinTiffPages(QByteArray first, const QByteArray& second) {
    constexpr uint16_t kStripOffsets = 273;
    constexpr uint16_t kTileOffsets = 324;
    static const int kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    if (!first.startsWith("II*") || !second.startsWith("II*")) {
        return {};
    }
    if (first.size() % 2 != 0) {
        first.append('\0');
    }
    const auto base = static_cast<uint32_t>(first.size());
    QByteArray moved = second;
    const uint32_t ifd = get32(moved, 4);
    const uint16_t entries = get16(moved, ifd);
    for (uint16_t i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const uint16_t tag = get16(moved, entry);
        const uint16_t type = get16(moved, entry + 2);
        const uint32_t count = get32(moved, entry + 4);
        if (type == 0 || type > 12) {
            return {};
        }
        const bool inlineValue = count * static_cast<uint32_t>(kTypeSize[type]) <= 4;
        if (tag == kStripOffsets || tag == kTileOffsets) {
            if (type != 4) {
                return {};  // offsets written as LONG only; anything else is not rebased here
            }
            const qsizetype values = inlineValue ? entry + 8 : get32(moved, entry + 8);
            for (uint32_t k = 0; k < count; ++k) {
                put32(moved, values + 4 * k, get32(second, values + 4 * k) + base);
            }
        }
        if (!inlineValue) {
            put32(moved, entry + 8, get32(second, entry + 8) + base);
        }
    }
    // The last page of the first file points on to the second's page.
    qsizetype link = 4;
    while (get32(first, link) != 0) {
        const uint32_t at = get32(first, link);
        link = at + 2 + 12 * get16(first, at);
    }
    put32(first, link, ifd + base);
    return first + moved;  // the second header stays, unreferenced
}

// An opaque picture: no alpha channel to store or to check when drawn. The page for plain
// screens is kept uncompressed, since it is read at every start (by the wizard's own
// reader); the dense one is LZW, a fraction of the size, decoded by Qt's TIFF plugin.
bool saveTwoRepresentations(const QImage& picture, const QString& path) {
    const QImage twice = picture.convertToFormat(QImage::Format_RGB32);
    const QImage once = twice.scaled(twice.size() / kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray joined = joinTiffPages(tiffBytes(once, 0), tiffBytes(twice, 1));
    QFile file(path);
    if (joined.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(joined) != joined.size()) {
        std::fprintf(stderr, "ts_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The product's mark: two nested squares joined at their corners, a cube of four
// dimensions seen flat.
void drawMark(QPainter& p, const QRectF& box, const QColor& outer, const QColor& inner, qreal width) {
    const QRectF in =
        box.adjusted(box.width() * 0.27, box.height() * 0.27, -box.width() * 0.27, -box.height() * 0.27);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outer, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(box, box.width() * 0.08, box.width() * 0.08);
    p.setPen(QPen(inner, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(in, in.width() * 0.08, in.width() * 0.08);
    QColor joint = outer;
    joint.setAlphaF(outer.alphaF() * 0.7f);
    p.setPen(QPen(joint, width * 0.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(box.topLeft(), in.topLeft());
    p.drawLine(box.topRight(), in.topRight());
    p.drawLine(box.bottomLeft(), in.bottomLeft());
    p.drawLine(box.bottomRight(), in.bottomRight());
}

QImage dot(int kind) {
    QImage image = canvas(kDotSize, kDotSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    const QRectF box(0.5, 0.5, kDotSize - 1.0, kDotSize - 1.0);
    switch (kind) {
        case 0: {  // the page shown: a bright dot in a soft ring
            QColor halo = kAccent;
            halo.setAlphaF(0.35f);
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(box);
            p.setBrush(kAccent.lighter(112));
            p.drawEllipse(box.adjusted(2.5, 2.5, -2.5, -2.5));
            p.setBrush(Qt::white);
            p.drawEllipse(box.center(), 1.6, 1.6);
            break;
        }
        case 1: {  // a page done: a filled dot with a check mark
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x9d, 0xb2, 0xcf));
            p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            QPainterPath check;
            check.moveTo(4.2, 7.3);
            check.lineTo(6.1, 9.2);
            check.lineTo(9.9, 5.2);
            p.setPen(QPen(QColor(0x15, 0x22, 0x3b), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(check);
            break;
        }
        default: {  // a page not reached: a quiet ring
            p.setPen(QPen(QColor(255, 255, 255, 105), 1.4));
            p.setBrush(QColor(255, 255, 255, 18));
            p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
            break;
        }
    }
    return image;
}

QImage background() {
    QImage image = canvas(kWindowWidth, kWindowHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);

    // Content side: a calm light surface, a hairline above the button bar.
    p.fillRect(QRectF(0, 0, kWindowWidth, kWindowHeight), QColor(0xf7, 0xf8, 0xfa));
    p.fillRect(QRectF(kSidebarWidth, kWindowHeight - kButtonBarHeight, kWindowWidth - kSidebarWidth,
                      kButtonBarHeight),
               QColor(0xef, 0xf1, 0xf5));
    p.fillRect(QRectF(kSidebarWidth, kWindowHeight - kButtonBarHeight, kWindowWidth - kSidebarWidth, 0.5),
               QColor(0xd9, 0xde, 0xe6));

    // Sidebar: deep blue, lighter towards the top, with the mark large and faint below.
    QLinearGradient side(0, 0, 0, kWindowHeight);
    side.setColorAt(0.0, QColor(0x22, 0x33, 0x56));
    side.setColorAt(1.0, QColor(0x12, 0x1b, 0x31));
    p.fillRect(QRectF(0, 0, kSidebarWidth, kWindowHeight), side);
    QRadialGradient glow(QPointF(40, 30), 220);
    glow.setColorAt(0.0, QColor(0x3d, 0x8b, 0xfd, 60));
    glow.setColorAt(1.0, QColor(0x3d, 0x8b, 0xfd, 0));
    p.fillRect(QRectF(0, 0, kSidebarWidth, kWindowHeight), glow);
    p.save();
    p.setClipRect(QRectF(0, 0, kSidebarWidth, kWindowHeight));
    drawMark(p, QRectF(92, 340, 210, 210), QColor(255, 255, 255, 16), QColor(255, 255, 255, 22), 2.0);
    p.restore();
    p.fillRect(QRectF(kSidebarWidth - 0.5, 0, 0.5, kWindowHeight), QColor(0, 0, 0, 60));

    // The small mark beside the product name at the top of the sidebar.
    drawMark(p, QRectF(28, 30, 26, 26), QColor(255, 255, 255, 235), kAccent.lighter(125), 1.8);
    return image;
}

QImage icon() {
    constexpr int side = 256;
    QImage image = canvas(side, side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    const QRectF tile(16, 16, side - 32, side - 32);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, QColor(0x2a, 0x40, 0x6b));
    fill.setColorAt(1.0, QColor(0x10, 0x19, 0x2e));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, 48, 48);
    drawMark(p, tile.adjusted(46, 46, -46, -46), QColor(255, 255, 255, 240), kAccent.lighter(125), 9.0);
    // A small minus badge: this program takes the product away.
    const QRectF badge(side - 88, side - 88, 56, 56);
    p.setPen(QPen(QColor(0x10, 0x19, 0x2e), 6));
    p.setBrush(QColor(0xe5, 0x48, 0x4d));
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(badge.left() + 16, badge.center().y()),
               QPointF(badge.right() - 16, badge.center().y()));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ts_artwork <resources folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The dots are read at every start, by the wizard's own reader of plain TIFF pages:
    // uncompressed, a few kilobytes each.
    bool ok = save(dot(0), out.filePath("DotBlue.tiff"), 0);
    ok = save(dot(1), out.filePath("DotGray.tiff"), 0) && ok;
    ok = save(dot(2), out.filePath("DotGrayDisabled.tiff"), 0) && ok;
    ok = saveTwoRepresentations(background(), out.filePath("mac_uninstall.tiff")) && ok;
    ok = save(icon(), out.filePath("TsUninstall.png"), 1) && ok;
    return ok ? 0 : 1;
}
