// The stored codec samples and the red-pixel reading of a decoded sample.
#include "platform/codecprobe.h"

#include <QFile>

// Resources of a static library must be registered by name; at global scope, as Qt requires.
static bool registerCodecSamples()
{
    Q_INIT_RESOURCE(codecprobes);
    return true;
}

namespace {
const bool CodecSamplesRegistered = registerCodecSamples();
} // namespace

QByteArray CodecSampleResource(const QString& name)
{
    if (!CodecSamplesRegistered || name.isEmpty())
        return {};
    QFile file(QStringLiteral(":/codecprobes/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<int> DecodedTopLeftRed(const QByteArray& data, TProbeFormat format)
{
    const QImage image = DecodeProbeImage(data, format);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return qRed(image.pixel(0, 0));
}
