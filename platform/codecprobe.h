// Decoding of the small sample images that tell whether a codec works on this computer.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

enum TProbeFormat : unsigned char
{
    pfWebP = 0,
    pfHEIF, // HEIC and AVIF alike: the HEIF container
};

// The sample image stored in the program under that name ("TEST_WEBP", "TEST_HEIC",
// "TEST_AVIF"); empty when there is none.
QByteArray CodecSampleResource(const QString& name);

// Decodes an encoded image held in memory, read as the given format only, into a 24-bit RGB
// image; a null image when the bytes cannot be decoded as that format. Never throws.
QImage DecodeProbeImage(const QByteArray& data, TProbeFormat format);

// The red component of the decoded image's top-left pixel; nullopt when decoding fails or the
// image is empty.
std::optional<int> DecodedTopLeftRed(const QByteArray& data, TProbeFormat format);
