// Writes the application's icon for the hicolor theme, painted by the same
// code as the window's icon: OUTPUT/hicolor/scalable/apps/ID.svg and, for
// each SIZE, OUTPUT/hicolor/SIZExSIZE/apps/ID.png. Runs at build time,
// without a display.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

#include "app/artwork.h"

namespace {

// The SVG is drawn on a 128-unit square, and its size and view box are both set from this value.
constexpr int kSvgSize = 128;

bool WritePng(const QString& folder, const QString& id, int size)
{
    // Both %2 markers take the one size argument, so a size of 48 gives OUTPUT/hicolor/48x48/apps.
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
    if (!QDir().mkpath(dir))
        return false;
    // A transparent fill on an ARGB image leaves everything outside the painted icon see-through
    // in the PNG.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintAppIcon(painter, size);
    painter.end();
    return image.save(dir + QLatin1Char('/') + id + QStringLiteral(".png"));
}

bool WriteSvg(const QString& folder, const QString& id)
{
    const QString dir = folder + QStringLiteral("/hicolor/scalable/apps");
    if (!QDir().mkpath(dir))
        return false;
    QSvgGenerator svg;
    svg.setFileName(dir + QLatin1Char('/') + id + QStringLiteral(".svg"));
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setResolution(96);  // so that its size reads as 128 pixels
    svg.setTitle(QStringLiteral("Parlando"));
    svg.setDescription(QStringLiteral("A microphone with a recording light"));
    QPainter painter;
    // If begin fails, nothing is drawn and the SVG counts as not written.
    if (!painter.begin(&svg))
        return false;
    PaintAppIcon(painter, kSvgSize);
    return painter.end();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: parlando-make-icons OUTPUT_FOLDER APP_ID SIZE...\n");
        return 2;
    }
    // This is set before the application is built, so that QGuiApplication can start at build time
    // with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString id = QString::fromLocal8Bit(argv[2]);
    // The SVG is written first, and a failure stays in ok without stopping the PNG sizes.
    bool ok = WriteSvg(folder, id);
    for (int i = 3; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        // ok comes last, so each later size is still tried after a failure; toInt gives 0 for text
        // like "abc", which fails without calling WritePng.
        ok = size > 0 && WritePng(folder, id, size) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "parlando-make-icons: cannot write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
