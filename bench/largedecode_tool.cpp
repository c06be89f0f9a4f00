// One large picture decoded at the scan's size, as the preprocessing job decodes it: the file
// read whole, then decoded at 64 x 64 (Normal precision). The picture is written first, in
// another run, so that writing it leaves nothing in this process's peak.
// Usage: largedecode make FORMAT FILE WIDTH HEIGHT    (FORMAT: bmp, psd, tiff)
//        largedecode decode FILE ROUNDS
// decode prints: ms_per_decode N start_kib N peak_kib N (resident memory at the start and the
// process's peak, from the kernel).
#include "bench/residentmemory.h"
#include "platform/imageloader.h"
#include "tests/largepictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "make") == 0) {
        const QString format = QString::fromLocal8Bit(argv[2]);
        const QString file = QString::fromLocal8Bit(argv[3]);
        const int width = std::atoi(argv[4]);
        const int height = std::atoi(argv[5]);
        // Photo-like grain: run-length encodings pack it no better than a photograph.
        const largepictures::TRows rows = largepictures::Cells(width, height, 11, true);
        bool written = false;
        if (format == QLatin1String("bmp"))
            written = largepictures::WriteBmp(file, width, height, rows);
        else if (format == QLatin1String("psd"))
            written = largepictures::WritePsd(file, width, height, rows);
        else if (format == QLatin1String("tiff"))
            written = largepictures::WriteTiff(file, width, height, rows);
        if (!written) {
            std::fprintf(stderr, "cannot write the %s picture %s\n", argv[2], argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc < 4 || std::strcmp(argv[1], "decode") != 0) {
        std::fprintf(stderr,
                     "usage: largedecode make FORMAT FILE WIDTH HEIGHT | largedecode decode FILE ROUNDS\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    InitImaging();
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int rounds = std::max(1, std::atoi(argv[3]));
    const std::int64_t start = ResidentKiB();
    TImageLoadOptions options;
    options.Width = 64;
    options.Height = 64;
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        const TImageLoadResult result = LoadImage(file, options);
        if (!result.Ok || result.Image.isNull()) {
            std::fprintf(stderr, "%s: %s\n", argv[2], result.Error.toUtf8().constData());
            return 1;
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / rounds;
    std::printf("ms_per_decode %.3f start_kib %lld peak_kib %lld\n", ms, static_cast<long long>(start),
                static_cast<long long>(PeakResidentKiB()));
    return 0;
}
