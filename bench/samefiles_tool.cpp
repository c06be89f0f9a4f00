// The floor the identical-files scan is measured against: the tree walked, its files grouped
// by size, and every file of a size shared by two or more read whole and hashed with CRC-32C,
// on one thread. Usage: samefiles FOLDER
#include "core/contenthash.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: samefiles FOLDER\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    std::map<qint64, std::vector<QString>> bySize;
    QDirIterator walk(QString::fromLocal8Bit(argv[1]), {QStringLiteral("*.jpg")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        bySize[walk.fileInfo().size()].push_back(walk.filePath());
    }
    std::vector<char> buffer;
    std::size_t groups = 0, inGroups = 0, read = 0;
    for (const auto& [size, names] : bySize) {
        if (names.size() < 2)
            continue;
        std::map<std::uint32_t, std::size_t> byCrc;
        buffer.resize(static_cast<std::size_t>(size));
        for (const QString& name : names) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly) || file.read(buffer.data(), size) != size)
                continue;
            ++read;
            ++byCrc[CRC32C(0, buffer.data(), buffer.size())];
        }
        for (const auto& [crc, members] : byCrc)
            if (members > 1) {
                ++groups;
                inGroups += members;
            }
    }
    std::printf("files_read %zu groups %zu in_groups %zu seconds %.4f\n", read, groups, inGroups,
                double(timer.nsecsElapsed()) / 1e9);
    return 0;
}
