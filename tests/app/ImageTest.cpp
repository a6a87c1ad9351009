// An image of several representations draws the one that suits the device, unscaled when
// the target has that representation's size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "WizardFixture.h"
#include "ui/Image.h"

namespace {

QString background() {
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../resources/mac_uninstall.tiff");
}

QImage page(int number) {
    QImageReader reader(background());
    if (number > 0) {
        reader.jumpToImage(number);
    }
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

QImage drawnAt(qreal ratio) {
    ui::Image image = ui::Image::byReferencingFile(background());
    const QSizeF natural = image.size();
    QImage target((natural * ratio).toSize(), QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::magenta);
    QPainter painter(&target);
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

TEST_F(ImageTest, ADenseScreenGetsTheDensePageAsItIs) {
    EXPECT_EQ(drawnAt(2.0), page(1));
}

}  // namespace
