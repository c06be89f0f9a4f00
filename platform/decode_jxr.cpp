// HD Photo / JPEG XR through jxrlib, converted to 24-bit RGB by its format converter.
#include "platform/decoder.h"

#include <array>
#include <csignal>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// jxrlib defines min and max as macros; it comes after every standard header.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

constexpr std::array<const char*, 3> Suffixes = {".hdp", ".wdp", ".jxr"};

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

// jxrlib fails asserts on a damaged container and its entropy decoder reads out of bounds
// on damaged data (a flipped byte is enough to crash it), so everything it parses is parsed
// in a child process that writes its results into shared memory; a crash or a hang of the
// child is a damaged file, not the end of the scan. The child also keeps jxrlib's state out
// of this process, so decodes may run in parallel.
constexpr int ChildTimeoutMs = 20000;

// Runs job in a child process; true when it returned true and the child ended in time.
enum TChildResult
{
    crOk,
    crFailed,
    crTimedOut,
};

TChildResult RunChildOnce(const std::function<bool()>& job, bool* started)
{
    const pid_t child = fork();
    if (child == 0) {
        // The child touches only jxrlib, malloc and the shared block, then leaves without
        // running the parent's exit handlers; a failed assert ends it without the parent's
        // crash handlers.
        std::signal(SIGABRT, SIG_DFL);
        // jxrlib prints its complaints about damaged files; they must not reach this
        // program's output, and neither may what the parent had buffered for it.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        _exit(job() ? 0 : 1);
    }
    *started = child > 0;
    if (child < 0)
        return crFailed;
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
        return crTimedOut;
    }
    return done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? crOk : crFailed;
}

bool RunInChild(const std::function<bool()>& job, bool* started)
{
    // A child forked while another thread held a lock that the child then needs (an allocator
    // lock of a sanitizer runtime, for one) hangs through no fault of the file; one more try
    // tells that apart from a file that really makes the decoder hang.
    TChildResult result = RunChildOnce(job, started);
    if (result == crTimedOut)
        result = RunChildOnce(job, started);
    return result == crOk;
}

// A block of memory shared with the child processes.
class TSharedBlock
{
public:
    explicit TSharedBlock(std::size_t bytes) : Bytes(bytes)
    {
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        Data = map == MAP_FAILED ? nullptr : static_cast<unsigned char*>(map);
    }
    ~TSharedBlock()
    {
        if (Data)
            munmap(Data, Bytes);
    }
    TSharedBlock(const TSharedBlock&) = delete;
    TSharedBlock& operator=(const TSharedBlock&) = delete;
    unsigned char* Data = nullptr;

private:
    std::size_t Bytes;
};

struct TSharedSize
{
    I32 Width = 0;
    I32 Height = 0;
};

// The size from the container, read in a child process.
std::optional<QSize> ReadSize(TBytes file, QString* error)
{
    if (file.empty()) {
        *error = QStringLiteral("the file is empty");
        return std::nullopt;
    }
    TSharedBlock block(sizeof(TSharedSize));
    if (!block.Data) {
        *error = QStringLiteral("not enough memory for the image");
        return std::nullopt;
    }
    auto* shared = new (block.Data) TSharedSize;
    bool started = false;
    const bool ok = RunInChild(
        [&] {
            TJxrSession session;
            int width = 0;
            int height = 0;
            if (!session.Open(file, &width, &height))
                return false;
            shared->Width = width;
            shared->Height = height;
            return true;
        },
        &started);
    if (!started) {
        *error = QStringLiteral("cannot start the JPEG XR decoder");
        return std::nullopt;
    }
    if (!ok) {
        *error = QStringLiteral("not a readable JPEG XR file");
        return std::nullopt;
    }
    return QSize(shared->Width, shared->Height);
}

std::optional<QSize> ReadHeader(TBytes file, const QString&, QString* error)
{
    QString message;
    const auto size = ReadSize(file, &message);
    if (!size && error)
        *error = message;
    return size;
}

TDecodeResult Decode(TBytes file, const TDecodeRequest& request)
{
    QString error;
    const auto size = ReadSize(file, &error);
    if (!size)
        return DecodeFailure(error);
    const int width = size->width();
    const int height = size->height();
    if (!CheckClaimedSize(width, height, &error))
        return DecodeFailure(error);
    const std::size_t pixelBytes = std::size_t(width) * std::size_t(height) * 3;
    TSharedBlock block(pixelBytes);
    if (!block.Data)
        return DecodeFailure("not enough memory for the image");
    unsigned char* pixels = block.Data;
    bool started = false;
    const bool decoded = RunInChild([&] { return DecodeRgb(file, width, height, pixels); }, &started);
    if (!started)
        return DecodeFailure("cannot start the JPEG XR decoder");
    if (!decoded)
        return DecodeFailure("the JPEG XR data is damaged");
    TDecodeResult result;
    result.Image = NewRgbImage(width, height, &error);
    if (result.Image.isNull())
        return DecodeFailure(error);
    for (int y = 0; y < height; ++y)
        std::memcpy(result.Image.scanLine(y), pixels + std::size_t(y) * width * 3, std::size_t(width) * 3);
    result.FullSize = QSize(width, height);
    ShrinkToCover(result.Image, request.Width, request.Height);
    result.Ok = true;
    return result;
}

} // namespace

const TDecoder JxrDecoder = {"jxrlib", Suffixes, Sniff, ReadHeader, Decode};
