/*
 * Walks the element structure of a DICOM file without decoding values and refuses it when a
 * declared length or a missing end marker would lead a reader out of bounds.
 * CheckDicomElementLengths runs a TScanner, whose Check first reads the meta header to learn the
 * transfer syntax and then walks the data set in that encoding. Elements and Sequence call each
 * other for nested items, and Fragments steps through encapsulated pixel data. They share a
 * position that moves forward through the file, an end that nested walks may not pass, and one
 * error text.
 */
#include "platform/dicomscan.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::uint32_t UndefinedLength = 0xFFFFFFFFu;
// Item and delimiter tags share this group and carry no value representation even in explicit
// encoding, so they are recognised before one is read.
constexpr std::uint16_t ItemGroup = 0xFFFE;
constexpr std::uint16_t Item = 0xE000;
constexpr std::uint16_t ItemEnd = 0xE00D;
constexpr std::uint16_t SequenceEnd = 0xE0DD;
// Deeper nesting than any real file uses; it also bounds the recursion on hostile input.
constexpr int MaxDepth = 64;

// The defaults, explicit little endian, are the encoding of the meta header, so TEncoding{} serves
// to read it.
struct TEncoding
{
    bool Explicit = true;
    bool Big = false;
};

enum class TEnd
{
    Range,
    ItemEnd,
    SequenceEnd
};

class TScanner
{
public:
    explicit TScanner(TBytes file) : File(file) {}

    QString Error;

    // Neither this nor U32 checks bounds: callers first make sure that the header bytes remain.
    std::uint16_t U16(std::size_t at, bool big) const
    {
        const auto b0 = std::uint16_t(File[at]);
        const auto b1 = std::uint16_t(File[at + 1]);
        return big ? std::uint16_t(b0 << 8 | b1) : std::uint16_t(b1 << 8 | b0);
    }
    std::uint32_t U32(std::size_t at, bool big) const
    {
        // The halves change places with the byte order: big-endian 00 01 00 02 has its high half
        // first and gives 0x00010002.
        const std::uint32_t lo = U16(at + (big ? 2 : 0), big);
        const std::uint32_t hi = U16(at + (big ? 0 : 2), big);
        return hi << 16 | lo;
    }

    // These representations have a 12-byte header with a 32-bit length at 8; the short ones have
    // an 8-byte header with a 16-bit length at 6. vr is two characters without a terminator, hence
    // memcmp.
    static bool IsLongVr(const char* vr)
    {
        static constexpr const char* Long[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                               "SV", "UC", "UN", "UR", "UT", "UV"};
        for (const char* v : Long)
            if (std::memcmp(vr, v, 2) == 0)
                return true;
        return false;
    }
    static bool IsShortVr(const char* vr)
    {
        static constexpr const char* Short[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                                "FD", "FL", "IS", "LO", "LT", "PN", "SH",
                                                "SL", "SS", "ST", "TM", "UI", "UL", "US"};
        for (const char* v : Short)
            if (std::memcmp(vr, v, 2) == 0)
                return true;
        return false;
    }

    // Keeps the first reason, and returns false so that a caller can report and leave in one
    // statement.
    bool Fail(const char* why)
    {
        if (Error.isEmpty())
            Error = QString::fromLatin1(why);
        return false;
    }

    // Walks the elements in [*pos, end); stops early at an item end when inItem is set.
    bool Elements(std::size_t* pos, std::size_t end, TEncoding enc, int depth, bool inItem,
                  std::uint16_t stopBeforeGroup = 0, std::string* transferSyntax = nullptr)
    {
        // Elements and Sequence both add to the depth, so one nested sequence costs two levels:
        // from depth 0, 32 nested sequences pass and the 33rd is refused.
        if (depth > MaxDepth)
            return Fail("the DICOM file nests sequences too deeply");
        while (*pos < end) {
            // A few trailing bytes cannot declare anything.
            if (end - *pos < 8)
                return inItem ? Fail("a DICOM item runs past its end") : (*pos = end, true);
            const std::uint16_t group = U16(*pos, enc.Big);
            const std::uint16_t element = U16(*pos + 2, enc.Big);
            // Returns before the position moves, so it stays on the first element of the next
            // group, from where Check continues in the data set's own encoding.
            if (stopBeforeGroup && group != stopBeforeGroup)
                return true;
            if (group == ItemGroup) {
                const std::uint32_t length = U32(*pos + 4, enc.Big);
                *pos += 8;
                // An item end counts only where an undefined-length item is open; elsewhere it is
                // stepped over like other stray tags of this group.
                if (element == ItemEnd && inItem)
                    return true;
                if (length != UndefinedLength && length > end - *pos)
                    return Fail("a DICOM element's length runs past the end of the file");
                // Content of a known length is skipped whole; with an undefined length only the
                // header is passed and the walk goes on inside.
                if (length != UndefinedLength)
                    *pos += length;
                continue;
            }
            std::uint32_t length = 0;
            char vr[2] = {0, 0};
            bool sequence = false;
            bool fragments = false;
            if (enc.Explicit) {
                std::memcpy(vr, File.data() + *pos + 4, 2);
                if (IsLongVr(vr)) {
                    // The loop has ensured 8 bytes, but the 32-bit length ends at byte 12.
                    if (end - *pos < 12)
                        return Fail("a DICOM element header is cut off");
                    length = U32(*pos + 8, enc.Big);
                    *pos += 12;
                } else if (IsShortVr(vr)) {
                    length = U16(*pos + 6, enc.Big);
                    *pos += 8;
                } else {
                    return Fail("a DICOM element has an unknown value representation");
                }
                sequence = std::memcmp(vr, "SQ", 2) == 0;
                // An undefined length leaves three cases: SQ holds items, UN is walked as a
                // sequence, and any other representation, such as OB, is taken as fragments.
                if (length == UndefinedLength && !sequence)
                    fragments = std::memcmp(vr, "UN", 2) != 0;
            } else {
                length = U32(*pos + 4, enc.Big);
                *pos += 8;
                // Implicit encoding writes no representation, so the pixel data tag alone marks
                // fragments; any other undefined length is walked as a sequence.
                if (length == UndefinedLength)
                    fragments = group == 0x7FE0 && element == 0x0010;
            }
            if (length == UndefinedLength) {
                if (fragments) {
                    if (!Fragments(pos, end))
                        return false;
                    continue;
                }
                // An undefined-length UN value is a sequence in implicit little endian.
                TEncoding inner = enc;
                // SQ and the fragment cases are already sorted out, so an explicit element that
                // gets here is UN.
                if (enc.Explicit && !sequence)
                    inner = TEncoding{false, false};
                if (!Sequence(pos, end, inner, depth + 1, true))
                    return false;
                continue;
            }
            // Comparing with the bytes left, instead of adding length to the position, avoids a
            // sum that could wrap where size_t has 32 bits.
            if (length > end - *pos)
                return Fail("a DICOM element's length runs past the end of the file");
            const std::size_t valueEnd = *pos + length;
            // Only the meta header walk passes transferSyntax. The value is copied with its
            // padding, which Check strips.
            if (transferSyntax && group == 0x0002 && element == 0x0010)
                transferSyntax->assign(reinterpret_cast<const char*>(File.data() + *pos), length);
            // A value may be read as a sequence even where its representation is not
            // written (implicit encoding, UN): whatever starts with an item is walked as one.
            const bool startsWithItem =
                length >= 8 && U16(*pos, enc.Big) == ItemGroup && U16(*pos + 2, enc.Big) == Item;
            if (sequence || startsWithItem) {
                // The nested walk uses a copy, because the declared length decides where the next
                // element starts, wherever the items stop.
                std::size_t inner = *pos;
                if (!Sequence(&inner, valueEnd, enc, depth + 1, false))
                    return false;
            }
            *pos = valueEnd;
        }
        // An undefined-length item must return at its item end, so running out of bytes here means
        // the marker is missing.
        return !inItem || Fail("a DICOM item runs past its end");
    }

    // Items of a sequence; an undefined-length one ends with its sequence end.
    bool Sequence(std::size_t* pos, std::size_t end, TEncoding enc, int depth, bool undefined)
    {
        if (depth > MaxDepth)
            return Fail("the DICOM file nests sequences too deeply");
        while (*pos < end) {
            if (end - *pos < 8)
                return Fail("a DICOM sequence is cut off");
            const std::uint16_t group = U16(*pos, enc.Big);
            const std::uint16_t element = U16(*pos + 2, enc.Big);
            const std::uint32_t length = U32(*pos + 4, enc.Big);
            *pos += 8;
            if (group != ItemGroup)
                return Fail("a DICOM sequence holds something other than items");
            // The end marker belongs to undefined-length sequences; one of defined length ends
            // where its bytes do, and an empty one is accepted.
            if (element == SequenceEnd)
                return undefined || Fail("a DICOM sequence ends twice");
            if (element != Item)
                return Fail("a DICOM sequence holds something other than items");
            if (length == UndefinedLength) {
                // Nothing but its end marker shows where this item stops, so Elements moves the
                // shared position itself.
                if (!Elements(pos, end, enc, depth + 1, true))
                    return false;
                continue;
            }
            if (length > end - *pos)
                return Fail("a DICOM item's length runs past the end of the file");
            std::size_t inner = *pos;
            // The item's own end becomes the limit, so an element inside cannot claim bytes of the
            // next item.
            if (!Elements(&inner, *pos + length, enc, depth + 1, false))
                return false;
            *pos += length;
        }
        return !undefined || Fail("a DICOM sequence is cut off");
    }

    // The fragments of encapsulated pixel data, each a defined-length item.
    bool Fragments(std::size_t* pos, std::size_t end)
    {
        // Fragment headers are always little endian.
        while (end - *pos >= 8) {
            const std::uint16_t group = U16(*pos, false);
            const std::uint16_t element = U16(*pos + 2, false);
            const std::uint32_t length = U32(*pos + 4, false);
            *pos += 8;
            if (group != ItemGroup || (element != Item && element != SequenceEnd))
                return Fail("the DICOM pixel data holds something other than fragments");
            // The position is already past this marker, so Elements resumes at the element after
            // the pixel data.
            if (element == SequenceEnd)
                return true;
            if (length > end - *pos)
                return Fail("a DICOM pixel data fragment runs past the end of the file");
            *pos += length;
        }
        return Fail("the DICOM pixel data is cut off");
    }

    // The encoding a reader guesses for a data set without a meta header: explicit when the
    // first element names a representation, big endian when only the swapped group is small.
    TEncoding Guess(std::size_t pos) const
    {
        TEncoding enc;
        // The tag and the representation take 6 bytes; with fewer left the default encoding
        // stands.
        if (File.size() - pos < 6)
            return enc;
        char vr[2];
        std::memcpy(vr, File.data() + pos + 4, 2);
        enc.Explicit = IsLongVr(vr) || IsShortVr(vr);
        // Group 0x0008 stored as 00 08 reads 0x0800 in little endian and 0x0008 in big endian, so
        // it counts as big endian.
        enc.Big = U16(pos, false) > 0xFF && U16(pos, true) <= 0xFF;
        return enc;
    }

    bool Check()
    {
        std::size_t pos = 0;
        // The magic normally follows a 128-byte preamble, but a file that starts with it is
        // accepted too. With neither, pos stays 0 and no meta header is read.
        if (File.size() >= 132 && std::memcmp(File.data() + 128, "DICM", 4) == 0)
            pos = 132;
        else if (File.size() >= 4 && std::memcmp(File.data(), "DICM", 4) == 0)
            pos = 4;
        std::string syntax;
        if (pos != 0 && !Elements(&pos, File.size(), TEncoding{}, 0, false, 0x0002, &syntax))
            return false;
        // Identifiers are padded to an even length, and a trailing NUL or space would defeat the
        // comparisons below.
        while (!syntax.empty() && (syntax.back() == '\0' || syntax.back() == ' '))
            syntax.pop_back();
        // The default also covers transfer syntaxes not named below, such as those with compressed
        // pixel data.
        TEncoding enc;
        if (syntax.empty()) {
            enc = Guess(pos);
            // DCMTK guesses with its tag dictionary and takes little endian when it knows
            // neither reading of the first tag: a big-endian guess must hold either way.
            if (enc.Big) {
                // This trial walk has its own position, so the big-endian walk at the end still
                // starts at pos.
                std::size_t little = pos;
                if (!Elements(&little, File.size(), TEncoding{enc.Explicit, false}, 0, false))
                    return false;
            }
        } else if (syntax == "1.2.840.10008.1.2")
            enc = TEncoding{false, false};
        else if (syntax == "1.2.840.10008.1.2.2")
            enc = TEncoding{true, true};
        else if (syntax == "1.2.840.10008.1.2.1.99")
            return true;
        // A deflated data set has already returned true without a walk, since its compressed bytes
        // show no element headers.
        return Elements(&pos, File.size(), enc, 0, false);
    }

private:
    // A view, not a copy: the bytes must outlive the scanner.
    TBytes File;
};

} // namespace

// error may be null, and it is left untouched when the file passes.
bool CheckDicomElementLengths(TBytes file, QString* error)
{
    TScanner scanner(file);
    if (scanner.Check())
        return true;
    if (error)
        *error = scanner.Error;
    return false;
}
