// Many small, distinct JPEGs for the memory benchmark: windows of real photos at random
// places, sizes and brightness, written into 100 sub-folders.
// Usage: manyimages PHOTO_FOLDER OUT_FOLDER COUNT
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <random>
#include <vector>

// Cuts small windows out of up to 40 shrunken photos, shifts their brightness and saves them as
// JPEGs. The photos are used in turn, and the random generator has a fixed seed, so the same
// photos and count give the same windows again. The first failed write ends the run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: manyimages PHOTO_FOLDER OUT_FOLDER COUNT\n");
        return 2;
    }
    const QDir photos(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const int count = std::atoi(argv[3]);
    std::vector<QImage> sources;
    for (const QString& name : photos.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        QImageReader reader(photos.filePath(name));
        reader.setScaledSize(reader.size() / 4);
        // A failed read stays null through the conversion and is skipped below. Three bytes per
        // pixel is what the brightness loop relies on.
        QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
        if (!image.isNull())
            sources.push_back(std::move(image));
        if (sources.size() == 40)
            break;
    }
    if (sources.empty()) {
        std::fprintf(stderr, "no photos in %s\n", argv[1]);
        return 1;
    }
    std::mt19937 random(4242);
    for (int folder = 0; folder < 100; ++folder)
        out.mkpath(QStringLiteral("m%1").arg(folder, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < count; ++i) {
        const QImage& source = sources[std::size_t(i) % sources.size()];
        // Sides run from 64 to 160. The offsets below need a source larger than the window both
        // ways, so shrunken photos must exceed 160 pixels on each side.
        const int w = 64 + int(random() % 97);
        const int h = 64 + int(random() % 97);
        const int x = int(random() % unsigned(source.width() - w));
        const int y = int(random() % unsigned(source.height() - h));
        QImage window = source.copy(x, y, w, h);
        // One shift from -20 to 20 for the whole window; clamping stops wrap-around, so 250 + 20
        // gives 255.
        const int shift = int(random() % 41) - 20;
        for (int row = 0; row < h; ++row) {
            uchar* line = window.scanLine(row);
            // Counts 3 * w bytes, leaving out any padding at the end of the row.
            for (int b = 0; b < 3 * w; ++b)
                line[b] = uchar(std::clamp(int(line[b]) + shift, 0, 255));
        }
        // Image 1234 becomes m34/s001234.jpg; the remainder by 100 matches the folders made above.
        const QString name = out.filePath(QStringLiteral("m%1/s%2.jpg")
                                              .arg(i % 100, 2, 10, QLatin1Char('0'))
                                              .arg(i, 6, 10, QLatin1Char('0')));
        if (!window.save(name, "JPEG", 85)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    std::printf("%d images in %s\n", count, argv[2]);
    return 0;
}
