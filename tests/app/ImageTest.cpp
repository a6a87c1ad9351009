// An image of several representations draws the one that suits the device, unscaled when
// the target has that representation's size. Plain TIFF pages are read by our own reader
// to the pixels Qt's reader gives; any other page, damaged or not, is left to Qt's reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <optional>
#include <span>
#include <vector>

#include "WizardFixture.h"
#include "support/TestSupport.h"
#include "ui/Image.h"
#include "ui/TiffPages.h"

namespace {

// Two groups of tests compare pixels exactly. ImageTest paints the shipped background into an
// in-memory target and expects one of the file's pages back unchanged. ImageReadTest takes shipped
// files, or small ones built by tiffFile(), asks ui::TiffPages whether it can decode a page, then
// checks ui::readImage() against what Qt reads from the same file. The artwork is found relative
// to this source file, so the source tree must be present when the tests run.
QString resource(const char* name) {
    return QFileInfo(QStringLiteral(__FILE__))
        .absoluteDir()
        .filePath(QStringLiteral("../../resources/") + name);
}

// Its two pages are 760 x 520 and 1520 x 1040 pixels, which is what lets one file serve both
// screen densities.
QString background() {
    return resource("mac_uninstall.tiff");
}

// The span only borrows the bytes: the array must stay alive and unchanged for as long as the span
// is in use, so callers keep it in a named variable.
std::span<const unsigned char> bytesOf(const QByteArray& file) {
    return {reinterpret_cast<const unsigned char*>(file.constData()), static_cast<size_t>(file.size())};
}

// A file that cannot be opened comes back as empty bytes, not as an error.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What Qt's own reader makes of page `number`, in `format`; null when it reads nothing.
QImage qtRead(const QString& path, int number, QImage::Format format) {
    QImageReader reader(path);
    // A new reader already stands at page 0, so only later pages need a jump.
    if (number > 0 && !reader.jumpToImage(number)) {
        return {};
    }
    const QImage image = reader.read();
    // Images of different formats compare as unequal even when they look alike, hence the
    // conversion to the caller's format.
    return image.isNull() ? image : image.convertToFormat(format);
}

// The format is that of the target in drawnAt(), so the two can be compared directly.
QImage page(int number) {
    QImageReader reader(background());
    if (number > 0) {
        reader.jumpToImage(number);
    }
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Draws the background at its natural size on a device of the given density. At ratio 2 the target
// has 1520 x 1040 pixels, while the painter still works in 760 x 520 units.
QImage drawnAt(qreal ratio) {
    ui::Image image = ui::Image::byReferencingFile(background());
    const QSizeF natural = image.size();
    QImage target((natural * ratio).toSize(), QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    // A colour to stand out: any pixel the drawing misses stays magenta and breaks the comparison.
    target.fill(Qt::magenta);
    QPainter painter(&target);
    // Source mode replaces the target's pixels, so the magenta cannot blend into the result.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    image.drawInRect(painter, QRectF(QPointF(0, 0), natural), QRectF(QPointF(0, 0), natural));
    painter.end();
    target.setDevicePixelRatio(1);
    return target;
}

// The fixture makes the application object that pixmaps need.
using ImageTest = wizardtest::WizardFixture;

TEST_F(ImageTest, BackgroundHasAPlainAndADenseRepresentationOfOneNaturalSize) {
    QImageReader reader(background());
    ASSERT_EQ(reader.imageCount(), 2);
    EXPECT_EQ(page(1).size(), page(0).size() * 2);
    EXPECT_EQ(ui::Image::byReferencingFile(background()).size(), QSizeF(page(0).size()));
}

TEST_F(ImageTest, APlainScreenGetsTheFirstPageAsItIs) {
    EXPECT_EQ(drawnAt(1.0), page(0));
}

// Scaling the first page up would give the right size but not these pixels, so equality shows that
// the dense page was chosen.
TEST_F(ImageTest, ADenseScreenGetsTheDensePageAsItIs) {
    EXPECT_EQ(drawnAt(2.0), page(1));
}

}  // namespace

namespace {

TEST(ImageReadTest, TheShippedArtworkReadsAsQtReadsIt) {
    struct Row {
        const char* file;
        int page;
        bool ours;  // read by our reader, not Qt's
        QImage::Format format;
        QSize size;
    };
    const Row rows[] = {
        {"DotBlue.tiff", 0, true, QImage::Format_ARGB32_Premultiplied, {28, 28}},
        {"DotGray.tiff", 0, true, QImage::Format_ARGB32_Premultiplied, {28, 28}},
        {"DotGrayDisabled.tiff", 0, true, QImage::Format_ARGB32_Premultiplied, {28, 28}},
        {"mac_uninstall.tiff", 0, true, QImage::Format_RGB32, {760, 520}},
        {"mac_uninstall.tiff", 1, false, QImage::Format_RGB32, {1520, 1040}},  // LZW
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " page " + std::to_string(row.page));
        const QByteArray file = contents(resource(row.file));
        const ui::TiffPages tiff(bytesOf(file));
        // Must stop the test here, since the next line indexes the page list.
        ASSERT_GT(tiff.pages().size(), static_cast<size_t>(row.page));
        EXPECT_EQ(tiff.pages()[static_cast<size_t>(row.page)].decodable, row.ours);
        const QImage image = ui::readImage(resource(row.file), row.page);
        EXPECT_EQ(image.size(), row.size);
        EXPECT_EQ(image.format(), row.format);
        // This holds whichever reader did the work; the decodable check above is what tells the
        // two apart.
        EXPECT_EQ(image, qtRead(resource(row.file), row.page, row.format));
    }
}

// TIFF's own type numbers: a SHORT takes two bytes, a LONG four.
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// A one-page TIFF made byte by byte: header, directory, the values that do not fit in it,
// then the strips, so that cutting the file's end cuts a strip.
struct Layout {
    // The defaults describe a sound page of 2 x 2 RGB pixels, 12 sample bytes in all, so each test
    // row names only what it changes.
    bool bigEndian = false;
    uint32_t width = 2;
    uint32_t height = 2;
    std::vector<uint32_t> bits = {8, 8, 8};  // one per sample
    // 1 means the colours are already multiplied by alpha, 2 that they are not; when absent, the
    // tag is left out.
    std::optional<uint32_t> extraSamples = std::nullopt;
    // Only the tag changes: the samples are written as given, never compressed.
    uint32_t compression = 1;
    std::optional<uint32_t> rowsPerStrip = std::nullopt;  // absent: the whole image is one strip
    uint16_t stripType = kLong;                           // of StripOffsets and StripByteCounts
    // Ways to damage it.
    std::optional<uint32_t> firstStripOffset = std::nullopt;
    // Changes the header's pointer alone; the directory itself is still written at offset 8.
    std::optional<uint32_t> firstDirectory = std::nullopt;
    // Zero ends the chain of pages.
    uint32_t nextDirectory = 0;
    int cut = 0;  // bytes cut from the end
};

// Works in two passes, because the directory precedes the strips yet must hold their offsets:
// sizes are added up first, then the bytes are written in the same order. The samples are not
// checked against the strip sizes or swapped for byte order.
QByteArray tiffFile(const Layout& layout, const std::vector<unsigned char>& samples) {
    struct Field {
        uint16_t tag;
        uint16_t type;
        std::vector<uint32_t> values;
    };
    const auto samplesPerPixel = static_cast<uint32_t>(layout.bits.size());
    // The first sample's depth stands for all of them. Two pixels of three 16-bit samples make 2 *
    // 3 * 2 = 12 bytes.
    const uint32_t rowBytes = layout.width * samplesPerPixel * (layout.bits[0] / 8);
    const uint32_t rows = layout.rowsPerStrip.value_or(layout.height);
    std::vector<uint32_t> counts;
    // The last strip takes the rows that remain: three rows of 3 bytes in strips of two give
    // counts of 6 and 3. A rowsPerStrip of 0 would never end this loop.
    for (uint32_t y = 0; y < layout.height; y += rows) {
        counts.push_back(std::min(rows, layout.height - y) * rowBytes);
    }
    // TIFF wants the tags in ascending order, so the optional ones are pushed in their place
    // below. The strip offsets start as zeros, enough to fix the field's size, and must stay at
    // index 5, where they are filled in later.
    std::vector<Field> fields = {{256, kLong, {layout.width}},
                                 {257, kShort, {layout.height}},
                                 {258, kShort, layout.bits},
                                 {259, kShort, {layout.compression}},
                                 {262, kShort, {2}},
                                 {273, layout.stripType, std::vector<uint32_t>(counts.size())},
                                 {277, kShort, {samplesPerPixel}}};
    if (layout.rowsPerStrip) {
        fields.push_back({278, kShort, {*layout.rowsPerStrip}});
    }
    fields.push_back({279, layout.stripType, counts});
    if (layout.extraSamples) {
        fields.push_back({338, kShort, {*layout.extraSamples}});
    }
    const auto size = [](const Field& f) {
        return static_cast<uint32_t>(f.values.size()) * (f.type == kShort ? 2 : 4);
    };
    // Header, field count, 12 bytes a field and the link to the next page. The default page has 8
    // fields, so this gives 110; its three bit depths take 6 bytes outside the directory, and the
    // strip starts at 116.
    uint32_t data = 8 + 2 + 12 * static_cast<uint32_t>(fields.size()) + 4;
    for (const Field& field : fields) {
        data += size(field) > 4 ? size(field) : 0;
    }
    for (uint32_t i = 0, at = data; i < counts.size(); at += counts[i], ++i) {
        fields[5].values[i] = at;
    }
    if (layout.firstStripOffset) {
        // Only the recorded offset changes; the strip's bytes stay where they were.
        fields[5].values[0] = *layout.firstStripOffset;
    }

    QByteArray out;
    // Writes the low `width` bytes of a value in the file's byte order: 42 in two bytes is 0, 42
    // in a big-endian file and 42, 0 in a little-endian one.
    const auto put = [&](uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (layout.bigEndian ? width - 1 - i : i);
            out.append(static_cast<char>((value >> shift) & 0xff));
        }
    };
    out.append(layout.bigEndian ? "MM" : "II");
    put(42, 2);
    put(layout.firstDirectory.value_or(8), 4);
    put(static_cast<uint32_t>(fields.size()), 2);
    std::vector<const Field*> outside;
    // Starts where the directory ends and advances in field order, the order in which the outside
    // values are written below; the two must stay in step.
    uint32_t next = 8 + 2 + 12 * static_cast<uint32_t>(fields.size()) + 4;
    for (const Field& field : fields) {
        put(field.tag, 2);
        put(field.type, 2);
        put(static_cast<uint32_t>(field.values.size()), 4);
        if (size(field) > 4) {
            put(next, 4);
            next += size(field);
            outside.push_back(&field);
        } else {
            const qsizetype start = out.size();
            for (uint32_t value : field.values) {
                put(value, field.type == kShort ? 2 : 4);
            }
            // Short values sit at the start of the four-byte slot in either byte order, so a
            // single SHORT is followed by two zero bytes.
            out.append(QByteArray(4 - (out.size() - start), '\0'));
        }
    }
    put(layout.nextDirectory, 4);
    for (const Field* field : outside) {
        for (uint32_t value : field->values) {
            put(value, field->type == kShort ? 2 : 4);
        }
    }
    out.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size()));
    out.chop(layout.cut);
    return out;
}

// Reuses one file name, so each call overwrites the previous page. The file is closed on return,
// which puts all its bytes on disk before a reader opens it.
QString saved(const testsupport::TempDir& dir, const QByteArray& file) {
    const QString path = QString::fromStdString(dir / "page.tiff");
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(file);
    return path;
}

// Two rows of two pixels; three samples each, or four with the alpha last.
const std::vector<unsigned char> kRgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 255, 0, 128};
// Not yet multiplied by alpha: 200, 100, 50 at alpha 128 should be stored as 100, 50, 25, since
// 200 * 128 / 255 is about 100.4.
const std::vector<unsigned char> kRgba = {10, 20, 30, 255, 200, 100, 50, 128, 0, 0, 0, 0, 60, 40, 20, 64};

TEST(ImageReadTest, PlainPagesReadToTheirPixels) {
    struct Row {
        const char* name;
        Layout layout;
        std::vector<unsigned char> samples;
        std::vector<QRgb> pixels;  // row by row, as painting takes them
    };
    // qRgb() sets the alpha byte to 255, so the stored words must have it too, although RGB32
    // ignores it.
    const std::vector<QRgb> rgb = {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90), qRgb(255, 0, 128)};
    const std::vector<Row> rows = {
        {"little-endian RGB, one strip, LONG offsets", {}, kRgb, rgb},
        {"big-endian RGB, a strip a row, SHORT offsets",
         {.bigEndian = true, .rowsPerStrip = 1, .stripType = kShort},
         kRgb,
         rgb},
        {"three rows in strips of two, the last one short",
         {.width = 1, .height = 3, .rowsPerStrip = 2},
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)}},
        {"little-endian RGBA, associated alpha: as it is",
         {.bits = {8, 8, 8, 8}, .extraSamples = 1, .rowsPerStrip = 2},
         {10, 20, 30, 255, 100, 50, 25, 128, 0, 0, 0, 0, 15, 10, 5, 64},
         {qRgba(10, 20, 30, 255), qRgba(100, 50, 25, 128), 0, qRgba(15, 10, 5, 64)}},
        {"big-endian RGBA, unassociated alpha: multiplied in",
         {.bigEndian = true, .bits = {8, 8, 8, 8}, .extraSamples = 2, .rowsPerStrip = 1, .stripType = kShort},
         kRgba,
         {qRgba(10, 20, 30, 255), qRgba(100, 50, 25, 128), 0, qRgba(15, 10, 5, 64)}},
        {"RGBA with no ExtraSamples: unassociated",
         {.bits = {8, 8, 8, 8}},
         kRgba,
         {qRgba(10, 20, 30, 255), qRgba(100, 50, 25, 128), 0, qRgba(15, 10, 5, 64)}},
    };
    const testsupport::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray file = tiffFile(row.layout, row.samples);
        const ui::TiffPages tiff(bytesOf(file));
        ASSERT_EQ(tiff.pages().size(), 1U);
        // Without this a page handed to Qt's reader could pass the pixel checks and leave our own
        // reader untested.
        ASSERT_TRUE(tiff.pages()[0].decodable);
        EXPECT_EQ(tiff.pages()[0].width, row.layout.width);
        EXPECT_EQ(tiff.pages()[0].height, row.layout.height);

        const QString path = saved(dir, file);
        const QImage image = ui::readImage(path);
        const QImage::Format format =
            row.layout.bits.size() == 4 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        ASSERT_EQ(image.format(), format);
        ASSERT_EQ(image.size(),
                  QSize(static_cast<int>(row.layout.width), static_cast<int>(row.layout.height)));
        std::vector<QRgb> pixels;  // the stored words: pixel() would unmultiply them
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            pixels.insert(pixels.end(), line, line + image.width());
        }
        EXPECT_EQ(pixels, row.pixels);
        EXPECT_EQ(image, qtRead(path, 0, format)) << "Qt's reader sees other pixels in the same file";
    }
}

TEST(ImageReadTest, OtherOrDamagedPagesAreLeftToQtsReader) {
    struct Row {
        const char* name;
        Layout layout;
        std::vector<unsigned char> samples;
        size_t pages;  // as our reader lists them
    };
    // The wide page and the 16-bit page come with all their samples, 20000 * 3 = 60000 and 12 * 2
    // = 24 bytes, so it is not a short strip that rules them out.
    const std::vector<Row> rows = {
        {"a strip cut short", {.cut = 1}, kRgb, 1},
        {"a strip past the file's end", {.firstStripOffset = 4000}, kRgb, 1},
        {"a huge width", {.width = 20000, .height = 1}, std::vector<unsigned char>(60000, 7), 1},
        {"LZW", {.compression = 5}, kRgb, 1},
        {"16-bit samples", {.bits = {16, 16, 16}}, std::vector<unsigned char>(24, 0x80), 1},
        {"a directory past the file's end", {.firstDirectory = 4000}, kRgb, 0},
    };
    const testsupport::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray file = tiffFile(row.layout, row.samples);
        const ui::TiffPages tiff(bytesOf(file));
        ASSERT_EQ(tiff.pages().size(), row.pages);
        if (row.pages > 0) {
            EXPECT_FALSE(tiff.pages()[0].decodable);
            EXPECT_TRUE(tiff.row(0, 0).empty());
        }
        const QString path = saved(dir, file);
        const QImage image = ui::readImage(path);
        // Qt may refuse the file too. A null image has no usable format to convert to, so RGB32
        // stands in, and the row then passes only if qtRead() also returns null.
        EXPECT_EQ(image, qtRead(path, 0, image.isNull() ? QImage::Format_RGB32 : image.format()));
    }
}

TEST(ImageReadTest, AChainOfPagesEndsWhereItTurnsBack) {
    // 8 is the offset of the only directory, so following the link blindly would list the same
    // page forever.
    const QByteArray file = tiffFile({.nextDirectory = 8}, kRgb);  // the page names itself as the next
    const ui::TiffPages tiff(bytesOf(file));
    ASSERT_EQ(tiff.pages().size(), 1U);
    EXPECT_TRUE(tiff.pages()[0].decodable);
}

}  // namespace
