// The decode limit that preprocessing is measured against: every JPEG of a folder read
// and decoded by TurboJPEG at a fixed DCT scale on N threads, nothing else.
// Usage: jpegdecode FOLDER [THREADS] [SCALE_DENOMINATOR]
#include <turbojpeg.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

// Finds how many JPEGs per second the machine can read and decode when nothing else is done with
// the pixels. The file list is built before the clock starts; the workers then take indexes from a
// shared counter until it passes the end of the list. Files that cannot be opened or decoded are
// counted, and any such failure makes the exit code 1.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: jpegdecode FOLDER [THREADS] [SCALE_DENOMINATOR]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int threads = argc > 2 ? std::atoi(argv[2]) : int(std::thread::hardware_concurrency());
    const int denominator = argc > 3 ? std::atoi(argv[3]) : 8;
    QStringList files;
    for (const QString& name : folder.entryList({"*.jpg", "*.jpeg"}, QDir::Files, QDir::Name))
        files << folder.filePath(name);

    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // Each worker has its own handle, since a TurboJPEG handle must not be used by two
            // threads at once. The pixel buffer is kept across files, so it is reallocated only
            // when a larger picture comes.
            tjhandle handle = tjInitDecompress();
            std::vector<unsigned char> pixels;
            for (int i = next++; i < files.size(); i = next++) {
                QFile file(files[i]);
                if (!file.open(QIODevice::ReadOnly)) {
                    ++failed;
                    continue;
                }
                const QByteArray bytes = file.readAll();
                int width = 0, height = 0, subsampling = 0, colourspace = 0;
                const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
                if (tjDecompressHeader3(handle, data, bytes.size(), &width, &height, &subsampling,
                                        &colourspace) != 0) {
                    ++failed;
                    continue;
                }
                const tjscalingfactor factor{1, denominator};
                // TJSCALED rounds up, as the decoder does: at 1/8, 4000 becomes 500 and 3001
                // becomes 376. The denominator must be one that TurboJPEG supports.
                const int scaledWidth = TJSCALED(width, factor);
                const int scaledHeight = TJSCALED(height, factor);
                pixels.resize(size_t(scaledWidth) * scaledHeight * 3);
                // A pitch of 0 means rows without padding, which matches the buffer size of width
                // * height * 3.
                if (tjDecompress2(handle, data, bytes.size(), pixels.data(), scaledWidth, 0, scaledHeight,
                                  TJPF_RGB, TJFLAG_FASTDCT) != 0)
                    ++failed;
            }
            tjDestroy(handle);
        });
    for (auto& worker : workers)
        worker.join();
    // Read after the joins, so it covers the slowest worker as well.
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("files %lld failed %d threads %d seconds %.3f images_per_second %.1f\n",
                static_cast<long long>(files.size()), failed.load(), threads, seconds,
                files.size() / seconds);
    return failed.load() == 0 ? 0 : 1;
}
