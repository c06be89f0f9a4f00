// HD Photo / JPEG XR through jxrlib, converted to 24-bit RGB by its format converter.
#include "platform/decoder.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// jxrlib defines min and max as macros; it comes after every standard header.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

constexpr std::array<const char*, 3> Suffixes = {".hdp", ".wdp", ".jxr"};

// jxrlib makes no promise about parallel use; the header reads in this process run one at
// a time.
std::mutex JxrLock;

bool Sniff(TBytes head)
{
    return head.size() >= 4 && head[0] == std::byte('I') && head[1] == std::byte('I') &&
           head[2] == std::byte(0xBC);
}

// Owns the stream, decoder and converter of one decode.
struct TJxrSession
{
    WMPStream* Stream = nullptr;
    PKImageDecode* Decoder = nullptr;
    PKFormatConverter* Converter = nullptr;
    ~TJxrSession()
    {
        if (Converter)
            Converter->Release(&Converter);
        if (Decoder)
            Decoder->Release(&Decoder);
        if (Stream)
            Stream->Close(&Stream);
    }
    bool Open(TBytes file, int* width, int* height)
    {
        // The memory stream only reads from the buffer.
        if (Failed(CreateWS_Memory(&Stream, const_cast<std::byte*>(file.data()), file.size())) ||
            Failed(PKImageDecode_Create_WMP(&Decoder)) || Failed(Decoder->Initialize(Decoder, Stream)))
            return false;
        I32 w = 0;
        I32 h = 0;
        if (Failed(Decoder->GetSize(Decoder, &w, &h)))
            return false;
        *width = w;
        *height = h;
        return true;
    }
};

std::optional<QSize> ReadHeader(TBytes file, const QString&, QString* error)
{
    const std::scoped_lock lock(JxrLock);
    TJxrSession session;
    int width = 0;
    int height = 0;
    if (file.empty() || !session.Open(file, &width, &height)) {
        if (error)
            *error = QStringLiteral("not a readable JPEG XR file");
        return std::nullopt;
    }
    return QSize(width, height);
}

// Decodes into out (width x height x 3 bytes, rows packed); true on success.
bool DecodeRgb(TBytes file, int width, int height, unsigned char* out)
{
    TJxrSession session;
    int w = 0;
    int h = 0;
    if (!session.Open(file, &w, &h) || w != width || h != height)
        return false;
    char extension[] = ".tif"; // RGB order; ".bmp" would ask for BGR
    if (Failed(PKCodecFactory_CreateFormatConverter(&session.Converter)) ||
        Failed(session.Converter->Initialize(session.Converter, session.Decoder, extension,
                                             GUID_PKPixelFormat24bppRGB)))
        return false;
    // The decoder writes whole 16-pixel macroblocks; room for the padding keeps it inside
    // the buffer.
    const std::size_t stride = (std::size_t(width) + 16) * 3;
    std::vector<U8> pixels(stride * (std::size_t(height) + 16));
    const PKRect rect = {0, 0, width, height};
    if (Failed(session.Converter->Copy(session.Converter, &rect, pixels.data(), U32(stride))))
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(out + std::size_t(y) * width * 3, pixels.data() + stride * std::size_t(y),
                    std::size_t(width) * 3);
    return true;
}

// jxrlib's entropy decoder reads out of bounds on damaged data (a flipped byte is enough
// to crash it), so the pixels are decoded in a child process that writes them into shared
// memory; a crash or a hang of the child is a damaged file, not the end of the scan.
constexpr int ChildTimeoutMs = 20000;

struct TSharedResult
{
    std::atomic<int> Status{0}; // 1: pixels written
};

TDecodeResult Decode(TBytes file, const TDecodeRequest& request)
{
    if (file.empty())
        return DecodeFailure("the file is empty");
    int width = 0;
    int height = 0;
    {
        const std::scoped_lock lock(JxrLock);
        TJxrSession session;
        if (!session.Open(file, &width, &height))
            return DecodeFailure("not a readable JPEG XR file");
    }
    QString error;
    if (!CheckClaimedSize(width, height, &error))
        return DecodeFailure(error);
    const std::size_t pixelBytes = std::size_t(width) * std::size_t(height) * 3;
    const std::size_t mapBytes = sizeof(TSharedResult) + pixelBytes;
    void* map = mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return DecodeFailure("not enough memory for the image");
    auto* shared = new (map) TSharedResult;
    auto* pixels = static_cast<unsigned char*>(map) + sizeof(TSharedResult);

    const pid_t child = fork();
    if (child == 0) {
        // The child touches only jxrlib, malloc and the shared block, then leaves without
        // running the parent's exit handlers.
        const bool ok = DecodeRgb(file, width, height, pixels);
        shared->Status.store(ok ? 1 : 2);
        _exit(ok ? 0 : 1);
    }
    bool decoded = false;
    if (child > 0) {
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; waited < ChildTimeoutMs; ++waited) {
            done = waitpid(child, &status, WNOHANG);
            if (done != 0)
                break;
            usleep(1000);
        }
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        decoded =
            done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && shared->Status.load() == 1;
    }
    TDecodeResult result;
    if (decoded) {
        result.Image = NewRgbImage(width, height, &error);
        if (!result.Image.isNull())
            for (int y = 0; y < height; ++y)
                std::memcpy(result.Image.scanLine(y), pixels + std::size_t(y) * width * 3,
                            std::size_t(width) * 3);
    }
    shared->~TSharedResult();
    munmap(map, mapBytes);
    if (child < 0)
        return DecodeFailure("cannot start the JPEG XR decoder");
    if (!decoded)
        return DecodeFailure("the JPEG XR data is damaged");
    if (result.Image.isNull())
        return DecodeFailure(error);
    result.FullSize = QSize(width, height);
    ShrinkToCover(result.Image, request.Width, request.Height);
    result.Ok = true;
    return result;
}

} // namespace

const TDecoder JxrDecoder = {"jxrlib", Suffixes, Sniff, ReadHeader, Decode};
