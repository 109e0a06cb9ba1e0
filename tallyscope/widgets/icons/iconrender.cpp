// Build-time tool: renders one SVG icon to PNG files of the given square sizes.
//   cv-iconrender <icon.svg> <output dir> <name> <size>...
// writes <output dir>/<size>x<size>/<name>.png for every size.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The tool runs inside the build, where no display is to be had.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: cv-iconrender <icon.svg> <output dir> <name> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cv-iconrender: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    for (int i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "cv-iconrender: bad size %s\n", qPrintable(args.at(i)));
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2").arg(args.at(2), QString::number(size));
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "cv-iconrender: cannot create %s\n", qPrintable(dir));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString file = QStringLiteral("%1/%2.png").arg(dir, args.at(3));
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "cv-iconrender: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
