// Reads a saved project file back into the engine and the project.
#include "core/projectreader.h"

#include "core/apptexts.h"
#include "core/filetimehelper.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// The writer nests four levels; anything deeper is not a project.
constexpr int MaxDepth = 8;

// One parsed element. Text gathers all character data directly inside it, joined across any child
// elements, and Attributes keeps the order of the file.
struct TXmlNode
{
    QString Name;
    std::vector<std::pair<QString, QString>> Attributes;
    QString Text;
    std::vector<TXmlNode> Children;

    // Returns null when the attribute is absent, and the first one when a name occurs twice. The
    // pointer leads into this node, so it must not outlive the node or a change to Attributes.
    const QString* Attribute(const char* name) const
    {
        for (const auto& [key, value] : Attributes) {
            if (key == QLatin1String(name))
                return &value;
        }
        return nullptr;
    }
};

// Carries a format fault from the parser or from Interpret up to LoadProjectBytes, which puts
// Message into its error text and adds the full stop, so messages are written without one.
class TProjectFormatError
{
public:
    explicit TProjectFormatError(QString message) : Message(std::move(message)) {}
    QString Message;
};

// Thrown when the reader is asked to stop; no fault of the file.
struct TProjectReadAborted
{};

// A parser for the one-line XML the writer makes: elements, attributes in double quotes, text,
// the five named entities and numeric character references (which may name control
// characters, as the writer uses them for characters XML cannot carry directly).
class TXmlParser
{
public:
    // The parser keeps a reference, not a copy: text must outlive it, so a temporary string must
    // not be passed.
    explicit TXmlParser(const QString& text) : m_text(text) {}

    TXmlNode ParseDocument()
    {
        // Compared character for character with what ProjectXml writes; other spacing, quotes or
        // another encoding name is refused.
        const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        if (!m_text.startsWith(declaration))
            Fail(QStringLiteral("the XML declaration is missing"));
        m_pos = declaration.size();
        SkipBlanks();
        TXmlNode root = ParseElement(0);
        SkipBlanks();
        if (m_pos != m_text.size())
            Fail(QStringLiteral("text follows the project element"));
        return root;
    }

private:
    // The position is where the parser stands when it gives up, counted from 0 in UTF-16 units of
    // the unscrambled XML. For a reference it is already past the semicolon if the fault lies in
    // its content.
    [[noreturn]] void Fail(const QString& what) const
    {
        throw TProjectFormatError(what + QStringLiteral(" (at character ") + QString::number(m_pos) +
                                  QLatin1Char(')'));
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Gives a NUL at the end of the text, so comparisons with a real character simply fail there
    // and Expect reports the fault instead of reading too far. A NUL within the text looks the
    // same, which is why loops that copy characters ask AtEnd too.
    QChar Peek() const { return AtEnd() ? QChar() : m_text.at(m_pos); }

    void Expect(QChar c)
    {
        if (Peek() != c)
            Fail(QStringLiteral("'%1' expected").arg(c));
        ++m_pos;
    }

    void SkipBlanks()
    {
        while (!AtEnd() && (Peek() == QLatin1Char(' ') || Peek() == QLatin1Char('\t') ||
                            Peek() == QLatin1Char('\r') || Peek() == QLatin1Char('\n')))
            ++m_pos;
    }

    // Letters, digits and underscore are accepted. An empty name is a fault, and this is also how
    // a stray character inside a tag gets reported.
    QString ParseName()
    {
        const qsizetype start = m_pos;
        while (!AtEnd() && (Peek().isLetterOrNumber() || Peek() == QLatin1Char('_')))
            ++m_pos;
        if (m_pos == start)
            Fail(QStringLiteral("a name is expected"));
        return m_text.mid(start, m_pos - start);
    }

    // Called with m_pos on the "&" and leaves it just after the ";". It serves attribute values
    // and element text alike.
    void AppendReference(QString& out)
    {
        const qsizetype end = m_text.indexOf(QLatin1Char(';'), m_pos);
        // The distance runs from "&" to ";". The longest reference the writer can make has four
        // hexadecimal digits, and even "&#x10FFFF;" measures only 9, so 12 leaves room while a
        // stray "&" cannot swallow a long stretch of text.
        if (end < 0 || end - m_pos > 12)
            Fail(QStringLiteral("an unterminated entity"));
        const QString name = m_text.mid(m_pos + 1, end - m_pos - 1);
        m_pos = end + 1;
        static const std::pair<const char*, char16_t> named[] = {
            {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}};
        for (const auto& [entity, c] : named) {
            if (name == QLatin1String(entity)) {
                out += QChar(c);
                return;
            }
        }
        if (!name.startsWith(QLatin1Char('#')))
            Fail(QStringLiteral("an unknown entity"));
        bool ok = false;
        // "#x1F" drops two characters and is read as hexadecimal, "#31" drops one and is read as
        // decimal; both give 31.
        const uint code =
            name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        // Zero is refused so that no reference can put a NUL into a name; 0x10FFFF is the last
        // Unicode code point.
        if (!ok || code == 0 || code > 0x10FFFF)
            Fail(QStringLiteral("an invalid character reference"));
        // Such a code takes two UTF-16 units: 0x1F600 becomes D83D DE00.
        if (code >= 0x10000) {
            const char32_t c = code;
            out += QString::fromUcs4(&c, 1);
        } else {
            // Codes from 0xD800 to 0xDFFF pass here as single units on purpose: EncodeEntities
            // writes an unpaired surrogate that way, and a file name holding one must come back
            // unchanged.
            out += QChar(static_cast<char16_t>(code));
        }
    }

    QString ParseAttributeValue()
    {
        Expect(QLatin1Char('"'));
        QString value;
        while (Peek() != QLatin1Char('"')) {
            // At the end of the text Peek never equals the closing quote, so without the AtEnd
            // test this loop would not stop properly.
            if (AtEnd() || Peek() == QLatin1Char('<'))
                Fail(QStringLiteral("an unterminated attribute value"));
            if (Peek() == QLatin1Char('&'))
                AppendReference(value);
            else
                value += m_text.at(m_pos++);
        }
        ++m_pos;
        return value;
    }

    // Parses one element from its "<" to the end of its closing tag, calling itself for the
    // children. The root has depth 0, so depths 0 to 8 pass; the limit keeps a crafted or damaged
    // file from exhausting the stack.
    TXmlNode ParseElement(int depth)
    {
        if (depth > MaxDepth)
            Fail(QStringLiteral("elements nest too deeply"));
        TXmlNode node;
        Expect(QLatin1Char('<'));
        node.Name = ParseName();
        for (;;) {
            SkipBlanks();
            // An element closed by "/>", as the writer makes for images, ends here with neither
            // text nor children.
            if (Peek() == QLatin1Char('/')) {
                ++m_pos;
                Expect(QLatin1Char('>'));
                return node;
            }
            if (Peek() == QLatin1Char('>')) {
                ++m_pos;
                break;
            }
            QString name = ParseName();
            SkipBlanks();
            Expect(QLatin1Char('='));
            SkipBlanks();
            node.Attributes.emplace_back(std::move(name), ParseAttributeValue());
        }
        for (;;) {
            if (AtEnd())
                Fail(QStringLiteral("the element <%1> is not closed").arg(node.Name));
            if (Peek() == QLatin1Char('<')) {
                // Looks one character ahead: "</" ends this element, while "<" before anything
                // else starts a child, with m_pos still on the "<" that the recursive call
                // expects.
                if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char('/')) {
                    m_pos += 2;
                    if (ParseName() != node.Name)
                        Fail(QStringLiteral("a mismatched closing tag"));
                    SkipBlanks();
                    Expect(QLatin1Char('>'));
                    return node;
                }
                node.Children.push_back(ParseElement(depth + 1));
            } else if (Peek() == QLatin1Char('&')) {
                AppendReference(node.Text);
            } else {
                node.Text += m_text.at(m_pos++);
            }
        }
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

// A missing attribute counts as 0, but one that is present and empty or not a number is a fault.
// The parameter what serves the message alone.
std::int64_t ToInt64(const QString* text, const char* what)
{
    if (text == nullptr)
        return 0;
    bool ok = false;
    const qlonglong value = text->toLongLong(&ok);
    if (!ok)
        throw TProjectFormatError(QStringLiteral("the value of %1 is not a number").arg(QLatin1String(what)));
    return value;
}

std::int32_t ToInt32(const QString* text, const char* what)
{
    const std::int64_t value = ToInt64(text, what);
    // Checked before narrowing, since the cast would otherwise turn 4294967296 into 0 without
    // notice.
    if (value < INT32_MIN || value > INT32_MAX)
        throw TProjectFormatError(QStringLiteral("the value of %1 is out of range").arg(QLatin1String(what)));
    return static_cast<std::int32_t>(value);
}

// The text is "low,high", two signed 32-bit halves of one 64-bit time. A missing attribute gives
// 0.
TFileTime ToFileTime(const QString* text, const char* what)
{
    if (text == nullptr)
        return 0;
    const QStringList halves = text->split(QLatin1Char(','));
    if (halves.size() != 2)
        throw TProjectFormatError(QStringLiteral("the file time %1 is malformed").arg(QLatin1String(what)));
    const std::int32_t low = ToInt32(&halves[0], what);
    const std::int32_t high = ToInt32(&halves[1], what);
    // The low half goes through an unsigned type first, or a negative one would fill the high half
    // with ones: "-2,1" must give 0x1FFFFFFFE.
    return static_cast<TFileTime>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                  static_cast<std::uint32_t>(low));
}

double ToDouble(const QString* text, const char* what)
{
    if (text == nullptr)
        return 0.0;
    bool ok = false;
    const double value = text->toDouble(&ok); // "." as decimal separator whatever the locale
    if (!ok)
        throw TProjectFormatError(QStringLiteral("the value of %1 is not a number").arg(QLatin1String(what)));
    return value;
}

// The loaded state, built apart so that a fault midway changes nothing.
struct TLoadedProject
{
    QString CacheName;
    // Groups point to their images without owning them; Images owns them. Both lists must
    // therefore go to the engine together.
    TPyxGroupList Groups;
    TPyxImageList Images;
    std::vector<TFolderEntry> Folders;
    QStringList SearchImages;
};

// The file behind a saved record, or nullptr when it no longer exists as a regular file.
std::unique_ptr<TPyxImage> ImageFromElement(const TXmlNode& node)
{
    const QString* fullName = node.Attribute("FN");
    if (fullName == nullptr)
        throw TProjectFormatError(QStringLiteral("an image without a file name"));
    const std::int64_t savedSize = ToInt64(node.Attribute("FS"), "FS");
    const std::int32_t width = ToInt32(node.Attribute("W"), "W");
    const std::int32_t height = ToInt32(node.Attribute("H"), "H");
    const std::int32_t checkState = ToInt32(node.Attribute("C"), "C");
    const double similarity = ToDouble(node.Attribute("S"), "S");
    const TFileTime creation = ToFileTime(node.Attribute("CFD64"), "CFD64");
    const TFileTime lastWrite = ToFileTime(node.Attribute("FD64"), "FD64");
    const TFileTime lastAccess = ToFileTime(node.Attribute("AFD64"), "AFD64");
    if (checkState < icsUnchecked || checkState > icsUserChecked)
        throw TProjectFormatError(QStringLiteral("an image with an unknown check state"));

    // Only absolute names of regular files come back: a file action may later act on them.
    if (fullName->isEmpty() || !QDir::isAbsolutePath(*fullName) || fullName->contains(QChar(0)))
        return nullptr;
    // One look-up per file: a project lists every result.
    const std::optional<TFileTimes> now = ReadFileTimes(*fullName);
    if (!now || !now->Regular)
        return nullptr;

    // The record keeps what the scan saw, so that a file action can tell a file changed since.
    auto image = std::make_unique<TPyxImage>(*fullName, savedSize, lastWrite);
    image->FileSize = savedSize;
    image->LastWriteTime = lastWrite;
    image->CreationTime = creation;
    image->LastAccessTime = lastAccess;
    image->Width = width;
    image->Height = height;
    image->Similarity = static_cast<float>(similarity);
    // A file that changed since the save is no longer the file its check was meant for.
    const bool unchanged = now->Size == savedSize && TFileTimeHelper::Compare(now->LastWrite, lastWrite) == 0;
    image->CheckState = static_cast<std::uint8_t>(unchanged ? checkState : icsUnchecked);
    return image;
}

TLoadedProject Interpret(const TXmlNode& root, TProjectReadProgress* progress)
{
    if (root.Name != QLatin1String("Project"))
        throw TProjectFormatError(QStringLiteral("the root element is not <Project>"));
    if (progress) {
        std::int64_t total = 0;
        for (const TXmlNode& part : root.Children)
            if (part.Name == QLatin1String("G"))
                total += static_cast<std::int64_t>(part.Children.size());
        progress->Total.store(static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX)));
    }
    TLoadedProject loaded;
    std::unordered_map<QString, TPyxImage*> byName;
    for (const TXmlNode& part : root.Children) {
        if (part.Name == QLatin1String("CacheName")) {
            loaded.CacheName = part.Text;
            if (!loaded.CacheName.isEmpty() && !IsValidCacheName(loaded.CacheName))
                throw TProjectFormatError(QStringLiteral("the cache name is not a plain file name"));
        } else if (part.Name == QLatin1String("G")) {
            auto group = std::make_unique<TPyxGroup>();
            group->ID = ToInt32(part.Attribute("ID"), "ID");
            for (const TXmlNode& element : part.Children) {
                if (element.Name != QLatin1String("I"))
                    throw TProjectFormatError(QStringLiteral("a group holds an element other than an image"));
                if (progress) {
                    if (progress->Abort.load(std::memory_order_relaxed))
                        throw TProjectReadAborted();
                    progress->Done.fetch_add(1, std::memory_order_relaxed);
                }
                std::unique_ptr<TPyxImage> image = ImageFromElement(element);
                if (!image)
                    continue;
                // One record per file, even when the file stands in several groups.
                TPyxImage*& known = byName[image->FullName()];
                if (known == nullptr) {
                    known = image.get();
                    image->Group.store(group.get());
                    loaded.Images.push_back(std::move(image));
                }
                group->Add(known);
            }
            if (group->Count() > 0)
                loaded.Groups.push_back(std::move(group));
        } else if (part.Name == QLatin1String("Folders")) {
            for (const TXmlNode& folder : part.Children) {
                if (folder.Name != QLatin1String("Folder"))
                    throw TProjectFormatError(
                        QStringLiteral("the folder list holds an element other than a folder"));
                if (folder.Text.isEmpty())
                    continue;
                TFolderEntry entry;
                entry.Path =
                    folder.Text.endsWith(QLatin1Char('/')) ? folder.Text : folder.Text + QLatin1Char('/');
                entry.Flags = static_cast<std::uint32_t>(ToInt32(folder.Attribute("V"), "V"));
                loaded.Folders.push_back(entry);
            }
        } else if (part.Name == QLatin1String("SearchImages")) {
            for (const TXmlNode& sample : part.Children) {
                if (sample.Name != QLatin1String("SearchImage"))
                    throw TProjectFormatError(
                        QStringLiteral("the sample list holds an element other than a sample image"));
                if (QFileInfo(sample.Text).isFile())
                    loaded.SearchImages.append(sample.Text);
            }
        } else {
            throw TProjectFormatError(QStringLiteral("an unknown element <%1>").arg(part.Name));
        }
    }
    return loaded;
}

// Undoes ProjectFileBytes: checks the length, decodes the UTF-8, checks the prefix and removes the
// scramble. ScrambleText puts the prefix in front of its result here too, so it has to be cut off
// a second time at the end.
QString UnscrambleBody(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        throw TProjectFormatError(QStringLiteral("the file is too short"));
    std::uint32_t n = 0;
    // Each byte passes through unsigned char, because a signed 0x80 would widen to 0xFFFFFF80 and
    // spoil the higher bytes.
    for (int k = 0; k < 4; ++k)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(k))) << (8 * k);
    // An exact match is required, so both a truncated file and one with extra bytes are refused: a
    // file of 100 bytes must state 96.
    if (static_cast<std::uint64_t>(n) != static_cast<std::uint64_t>(bytes.size() - 4))
        throw TProjectFormatError(QStringLiteral("the length field does not match the file's size"));

    // The stateless mode makes a sequence cut off at the end count as an error, instead of being
    // held back for a further call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes.mid(4));
    if (decoder.hasError())
        throw TProjectFormatError(QStringLiteral("the text is not valid UTF-8"));
    if (!text.startsWith(ScramblePrefix))
        throw TProjectFormatError(QStringLiteral("the file does not begin as a project file does"));
    // The scramble is its own inverse: applying it again to the part after the prefix restores
    // the XML.
    return ScrambleText(text.mid(ScramblePrefix.size())).mid(ScramblePrefix.size());
}

} // namespace

bool LoadProjectBytes(const QByteArray& bytes, const QString& fileName, TPyxFinder& finder, TProject& project,
                      QString& errorText, TProjectReadProgress* progress)
{
    errorText.clear();
    TLoadedProject loaded;
    try {
        const QString xml = UnscrambleBody(bytes);
        TXmlParser parser(xml);
        loaded = Interpret(parser.ParseDocument(), progress);
    } catch (const TProjectReadAborted&) {
        return false;
    } catch (const TProjectFormatError& e) {
        errorText = QStringLiteral("Error while reading ") + fileName + QStringLiteral("\r\n") +
                    QStringLiteral("This is not a valid project file: ") + e.Message + QLatin1Char('.');
        return false;
    }

    finder.FreeMemberSimilarities.clear();
    finder.Groups.clear();
    finder.SizeIndex.clear();
    finder.Images = std::move(loaded.Images);
    finder.Groups = std::move(loaded.Groups);
    finder.Folders = std::move(loaded.Folders);
    finder.SearchImages = loaded.SearchImages;
    finder.ImageCount.store(static_cast<std::int32_t>(finder.Images.size()));
    project.FileName = fileName;
    project.CacheName = loaded.CacheName;
    project.Modified = false;
    return true;
}

bool LoadProject(const QString& fileName, TPyxFinder& finder, TProject& project, QString& errorText,
                 TProjectReadProgress* progress)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        errorText =
            QStringLiteral("Error while reading ") + fileName + QStringLiteral("\r\n") + file.errorString();
        return false;
    }
    return LoadProjectBytes(file.readAll(), fileName, finder, project, errorText, progress);
}
