/*
 * Reads one worksheet of a zipped XML workbook and hands its rows to a callback as they are
 * parsed, so the sheet is never held whole. readWorksheet() follows the package's relationships
 * from the root to the workbook part and from there to the sheet, the shared strings and the
 * styles. Each part goes through a PartParser, which inflates it piece by piece into libxml2's
 * push parser and passes the elements to a subclass. Strings and styles must be complete before
 * the sheet is read, because its cells refer to them by index. The functions at the end turn cell
 * numbers into text or dates.
 */
#include "batch/XlsxReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace xlsx {

namespace {

// How much inflated data goes to the XML parser in one round.
constexpr qint64 kChunkBytes = 64 * 1024;
// The sheet limits of the file format.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

bool sameName(const xmlChar* name, const char* wanted) {
    return std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

// Relationship types are compared by their tail, because the URI in front of it differs between
// the two flavours of the format.
bool endsWith(const QString& text, const char* tail) { return text.endsWith(QLatin1String(tail)); }

// A part's name inside the zip for a relationship target: relative to the
// folder of the part that names it, or absolute from the package root.
QString resolvePart(const QString& sourceFolder, const QString& target) {
    // With the folder "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and
    // "/xl/styles.xml" becomes "xl/styles.xml".
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : sourceFolder + target;
    QStringList kept;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".")) continue;
        if (piece == QLatin1String("..")) {
            // A ".." above the root is dropped: "xl/" with "../../x" gives "x".
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept << piece;
    }
    return kept.join(QLatin1Char('/'));
}

// Keeps the trailing slash, which resolvePart() relies on when it joins folder and target; a part
// at the root gives an empty folder.
QString folderOf(const QString& part) {
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". Without a slash, lastIndexOf() is -1 and
// the name starts with "_rels/".
QString relsOf(const QString& part) {
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

// zip_discard() closes the archive without writing anything back, which suits one opened
// read-only.
struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Sorts libzip's codes into three answers: a password is needed, the bytes could not be fetched
// (or memory ran out), or the archive itself is broken. Codes not listed, such as a checksum
// error, count as Corrupt.
Failure zipFailure(int code) {
    switch (code) {
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_ENCRNOTSUPP:
            return Failure::Encrypted;
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_MEMORY:
            return Failure::CannotRead;
        default:
            return Failure::Corrupt;
    }
}

// One XML part of the workbook, parsed as it is inflated. Subclasses see the
// elements by local name (namespaces are not told apart: the transitional and
// the strict flavour of the format use different ones for the same names).
class PartParser {
public:
    virtual ~PartParser() = default;

    // Parses the member `name`; `missing` is what an absent member means.
    Failure parse(zip_t* zip, const QString& name, Failure missing) {
        const QByteArray encoded = name.toUtf8();
        // Part names in a package do not depend on case, so a relationship may spell one
        // differently from the zip directory.
        const zip_int64_t index = zip_name_locate(zip, encoded.constData(), ZIP_FL_NOCASE);
        if (index < 0) return missing;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0) return Failure::Corrupt;
        // Asked before the member is opened, so a protected file is reported as Encrypted and not
        // as a failed open. Each stat field counts only when its bit in `valid` is set.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return Failure::Encrypted;
        // Turns away an oversized part before inflating it. The declared size may be absent or
        // untrue, so the loop below counts the real bytes as well.
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(kMaxPartBytes))
            return Failure::TooLarge;
        std::unique_ptr<zip_file_t, ZipFileCloser> file(
            zip_fopen_index(zip, zip_uint64_t(index), 0));
        if (!file) return zipFailure(zip_error_code_zip(zip_get_error(zip)));

        xmlSAXHandler sax;
        // Callbacks left at null are not called, so only the events assigned below arrive.
        std::memset(&sax, 0, sizeof sax);
        // Without this mark libxml2 would use the older element callbacks and never call the two
        // Ns ones.
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &PartParser::onStart;
        sax.endElementNs = &PartParser::onEnd;
        sax.characters = &PartParser::onText;
        sax.cdataBlock = &PartParser::onText;
        // Blanks that the parser takes for ignorable go the same way as other text, so a string
        // made of spaces keeps them.
        sax.ignorableWhitespace = &PartParser::onText;
        sax.internalSubset = &PartParser::onDoctype;
        sax.serror = &PartParser::onError;
        // `this` comes back as `ctx` in each callback. The context is a member so that stop(),
        // fail() and onDoctype() can halt the parser from inside a callback.
        m_ctxt = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
        if (!m_ctxt) return Failure::CannotRead;
        // No network, no entities from a DTD (a DOCTYPE is refused), no
        // lifted size limits, no recovery from errors.
        xmlCtxtUseOptions(m_ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);

        Failure failure = Failure::None;
        qint64 total = 0;
        std::vector<char> chunk(kChunkBytes);
        // The ways out of this loop are breaks, not returns, so that the context is freed below.
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
            if (got < 0) {
                failure = zipFailure(zip_error_code_zip(zip_file_get_error(file.get())));
                break;
            }
            total += got;
            if (total > kMaxPartBytes) {
                failure = Failure::TooLarge;
                break;
            }
            // The empty last read is passed on too, with the terminate flag set: only then does
            // libxml2 report a document that ends too early.
            const int status = xmlParseChunk(m_ctxt, chunk.data(), int(got), got == 0);
            // The order of these checks matters. Stopping the parser also makes xmlParseChunk()
            // return an error, so a failure set by a subclass and a wanted stop must be looked at
            // before `status`; otherwise a sheet ended early on purpose would be called Corrupt.
            if (m_failure != Failure::None) {
                failure = m_failure;
                break;
            }
            if (m_stopped) break;
            if (status != 0 || m_doctype) {
                failure = Failure::Corrupt;
                break;
            }
            if (got == 0) break;
        }
        xmlFreeParserCtxt(m_ctxt);
        m_ctxt = nullptr;
        return failure;
    }

protected:
    virtual void start(const xmlChar* name, const xmlChar** attributes, int count) {}
    virtual void end(const xmlChar* name) {}
    // One text may arrive in several calls, for instance across a chunk border, so an override
    // must append and not assign.
    virtual void text(const char* chars, int length) {}

    // Ends the reading without a failure: nothing more is wanted.
    void stop() {
        m_stopped = true;
        xmlStopParser(m_ctxt);
    }
    // Ends the reading with `failure`.
    void fail(Failure failure) {
        // The first failure is kept; a later one would only be a consequence.
        if (m_failure == Failure::None) m_failure = failure;
        xmlStopParser(m_ctxt);
    }

    // Matches the local name only, so "r:id" is found as "id". An absent attribute gives an empty
    // text, which callers treat like an empty value.
    static QString attribute(const xmlChar** attributes, int count, const char* name) {
        // Five pointers per attribute: local name, prefix, URI, value, value end.
        for (int i = 0; i < count; ++i) {
            const xmlChar** a = attributes + 5 * i;
            // The value is not zero-terminated; its length is the distance between the two
            // pointers.
            if (sameName(a[0], name))
                return QString::fromUtf8(reinterpret_cast<const char*>(a[3]), int(a[4] - a[3]));
        }
        return QString();
    }

private:
    static PartParser* self(void* ctx) { return static_cast<PartParser*>(ctx); }
    static void onStart(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                        const xmlChar**, int count, int, const xmlChar** attributes) {
        self(ctx)->start(name, attributes, count);
    }
    static void onEnd(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*) {
        self(ctx)->end(name);
    }
    static void onText(void* ctx, const xmlChar* chars, int length) {
        self(ctx)->text(reinterpret_cast<const char*>(chars), length);
    }
    // A DOCTYPE is where entity declarations come in: stop before its
    // declarations are read.
    static void onDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        PartParser* parser = self(ctx);
        parser->m_doctype = true;
        xmlStopParser(parser->m_ctxt);
    }
    // Nothing is printed or kept here: an XML error reaches parse() through the status of
    // xmlParseChunk().
    static void onError(void*, xmlErrorPtr) {}

    // Set only while parse() runs, so stop() and fail() belong in callbacks.
    xmlParserCtxtPtr m_ctxt = nullptr;
    // parse() does not reset these flags, so a parser object serves for one part.
    bool m_stopped = false;
    bool m_doctype = false;
    Failure m_failure = Failure::None;
};

// A relationship part: the targets by id, with their types.
class RelationshipsParser final : public PartParser {
public:
    struct Relationship {
        QString type;
        QString target;
    };
    // Of two relationships with the same id the later one wins here, while inOrder keeps both.
    QHash<QString, Relationship> byId;
    QList<Relationship> inOrder;

protected:
    void start(const xmlChar* name, const xmlChar** attributes, int count) override {
        if (!sameName(name, "Relationship")) return;
        // External targets (links to other files) are no parts of this one.
        if (attribute(attributes, count, "TargetMode") == QLatin1String("External")) return;
        const Relationship r{attribute(attributes, count, "Type"),
                             attribute(attributes, count, "Target")};
        byId.insert(attribute(attributes, count, "Id"), r);
        inOrder << r;
    }
};

// The workbook part: its date system and the relationship ids of its sheets
// in the order the workbook shows them.
class WorkbookParser final : public PartParser {
public:
    bool date1904 = false;
    // Both lists grow by one for each sheet element, even when an attribute is absent, so their
    // indexes stay in step.
    QStringList sheetIds;
    QStringList sheetNames;  // as the sheet tabs show them, by the same index

protected:
    void start(const xmlChar* name, const xmlChar** attributes, int count) override {
        if (sameName(name, "workbookPr")) {
            const QString value = attribute(attributes, count, "date1904");
            // XML allows both spellings of a true value; an absent attribute means the 1900
            // system.
            date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (sameName(name, "sheet")) {
            // This is the relationship id ("r:id"), which leads to the part, not the sheetId
            // attribute.
            sheetIds << attribute(attributes, count, "id");
            sheetNames << attribute(attributes, count, "name");
        }
    }
};

// A spreadsheet writes the characters XML cannot hold (a CR, other controls)
// as "_xHHHH_", and a text that looks like such an escape with its "_"
// escaped ("_x005F_x0041_").
QString unescaped(const QString& text) {
    // Most texts have no escape and are returned without a copy being built.
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // An escape takes seven characters, from i to i + 6. "_x000D_" becomes a CR.
        // "_x005F_x0041_" becomes "_x0041_": the first seven characters give "_", and the
        // remaining "x0041_" no longer starts with an underscore, so it is not decoded again.
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() &&
            text.at(i + 1) == QLatin1Char('x') && text.at(i + 6) == QLatin1Char('_')) {
            const QString hex = text.mid(i + 2, 4);
            // toUShort() alone would also accept a sign, blanks or a "0x" prefix, so "_x0x1F_"
            // would be taken for an escape.
            bool ok = std::all_of(hex.begin(), hex.end(), [](QChar c) {
                return c.isDigit() ||
                       (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
            });
            const ushort code = ok ? hex.toUShort(&ok, 16) : 0;
            if (ok) {
                out += QChar(code);
                // Together with the loop's own step this moves past all seven characters.
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// Collects the text of `t` elements, leaving out phonetic runs (`rPh`), which
// a spreadsheet does not show in the cell.
class RichText {
public:
    void start(const xmlChar* name) {
        if (sameName(name, "rPh")) ++m_phonetic;
        if (sameName(name, "t")) m_inText = true;
    }
    void end(const xmlChar* name) {
        if (sameName(name, "rPh")) --m_phonetic;
        if (sameName(name, "t")) m_inText = false;
    }
    void text(const char* chars, int length) {
        // Bytes are gathered here and decoded only in take(), so a character or an escape split
        // over two calls comes out whole.
        if (m_inText && m_phonetic == 0) m_bytes.append(chars, length);
    }
    // Empties the buffer, so the next text starts afresh.
    QString take() {
        const QString text = unescaped(QString::fromUtf8(m_bytes));
        m_bytes.clear();
        return text;
    }
    qsizetype size() const { return m_bytes.size(); }

private:
    int m_phonetic = 0;
    bool m_inText = false;
    QByteArray m_bytes;
};

// The shared-string table, kept compact: one text and where each string
// starts in it, so that many short strings cost little more than their
// characters.
class SharedStringsParser final : public PartParser {
public:
    int size() const { return int(m_starts.size()); }
    // `index` must lie between 0 and size() - 1; endCell() checks that. For "ab", "" and "c" the
    // text is "abc" with the starts 0, 2 and 2, so string 1 is empty and string 2 runs from 2 to
    // the end.
    QString at(int index) const {
        const qsizetype start = m_starts[size_t(index)];
        const qsizetype end =
            size_t(index) + 1 < m_starts.size() ? m_starts[size_t(index) + 1] : m_all.size();
        return m_all.mid(start, end - start);
    }

protected:
    void start(const xmlChar* name, const xmlChar**, int) override {
        if (sameName(name, "si")) m_inItem = true;
        if (m_inItem) m_text.start(name);
    }
    void end(const xmlChar* name) override {
        if (!m_inItem) return;
        m_text.end(name);
        if (!sameName(name, "si")) return;
        m_inItem = false;
        // The start is noted even for an empty string; skipping one would shift the index of those
        // after it.
        m_starts.push_back(m_all.size());
        m_all += m_text.take();
        // Limits the table as a whole, checked after each string is added.
        if (m_all.size() > kMaxSharedStringChars) fail(Failure::TooLarge);
    }
    void text(const char* chars, int length) override {
        if (m_inItem) m_text.text(chars, length);
    }

private:
    bool m_inItem = false;
    RichText m_text;
    QString m_all;
    std::vector<qsizetype> m_starts;
};

// The styles part: which cell formats (by index) show numbers as dates.
class StylesParser final : public PartParser {
public:
    // The index is the format's position in cellXfs, which is what a cell's `s` attribute holds.
    std::vector<bool> dateStyles;

protected:
    void start(const xmlChar* name, const xmlChar** attributes, int count) override {
        if (sameName(name, "numFmt")) {
            // The custom codes come before cellXfs in a styles part, so they are known when the
            // formats are judged.
            m_codes.insert(attribute(attributes, count, "numFmtId").toInt(),
                           attribute(attributes, count, "formatCode"));
        } else if (sameName(name, "cellXfs")) {
            // `xf` elements also occur in cellStyleXfs; counting those would shift the indexes.
            m_inCellFormats = true;
        } else if (m_inCellFormats && sameName(name, "xf")) {
            const int id = attribute(attributes, count, "numFmtId").toInt();
            // A format id without a code of its own gives an empty text, and isDateFormat() then
            // goes by the id.
            dateStyles.push_back(isDateFormat(id, m_codes.value(id)));
        }
    }
    void end(const xmlChar* name) override {
        if (sameName(name, "cellXfs")) m_inCellFormats = false;
    }

private:
    QHash<int, QString> m_codes;
    bool m_inCellFormats = false;
};

// The column of a cell reference such as "AB12", from 0; -1 when it has none.
int referenceColumn(const QString& reference) {
    // The letters are digits to base 26 with A as 1: "AB12" gives 1 * 26 + 2 = 28, so column 27
    // from 0.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') break;
        column = column * 26 + (u - u'A' + 1);
        // -2 is kept apart from -1: the caller puts a cell without a reference after the last one,
        // but refuses this one as corrupt.
        if (++letters > 3) return -2;
    }
    return letters == 0 ? -1 : column - 1;
}

// Builds one row at a time from the element events and hands it over at the row's end. Between the
// start and end of a `c` element, the events go to the value or inline-text buffers, and endCell()
// turns these into a Cell. The flags tell which buffer receives text.
class WorksheetParser final : public PartParser {
public:
    WorksheetParser(const SharedStringsParser& strings, const std::vector<bool>& dateStyles,
                    const std::function<bool(const Row&)>& handRow)
        : m_strings(strings), m_dateStyles(dateStyles), m_handRow(handRow) {}

protected:
    void start(const xmlChar* name, const xmlChar** attributes, int count) override {
        // Inside a cell only its own children matter; the row and cell branches below are not
        // reached until the cell ends.
        if (m_inCell) {
            if (sameName(name, "v")) m_inValue = true;
            if (sameName(name, "f")) m_formula = true;
            if (sameName(name, "is")) m_inInline = true;
            if (m_inInline) m_inline.start(name);
            return;
        }
        if (sameName(name, "row")) {
            const QString r = attribute(attributes, count, "r");
            // The row number is optional: after row 5, a row without one is row 6.
            const int rowNo = r.isEmpty() ? m_row.rowNo + 1 : r.toInt();
            // Rows come in ascending order; anything else is no sheet a
            // spreadsheet wrote.
            if (rowNo <= m_row.rowNo || rowNo > kMaxRows) return fail(Failure::Corrupt);
            m_row.rowNo = rowNo;
            m_row.cells.clear();
            // Makes a first cell without a reference land in column 0.
            m_lastColumn = -1;
        } else if (sameName(name, "c")) {
            const QString reference = attribute(attributes, count, "r");
            int column = referenceColumn(reference);
            if (column == -1) column = m_lastColumn + 1;
            // Columns must rise within a row, so a repeated or backward reference is refused. The
            // last column allowed is XFD, which is 16383 from 0.
            if (column < 0 || column >= kMaxColumns || column <= m_lastColumn)
                return fail(Failure::Corrupt);
            m_lastColumn = column;
            m_inCell = true;
            m_cellColumn = column;
            m_cellType = attribute(attributes, count, "t");
            const QString style = attribute(attributes, count, "s");
            // A cell without a style uses format 0.
            m_cellStyle = style.isEmpty() ? 0 : style.toInt();
            m_formula = false;
            m_value.clear();
            // Drops inline text left by an earlier cell whose type made endCell() ignore it.
            m_inline.take();
        }
    }

    void end(const xmlChar* name) override {
        if (m_inCell && !sameName(name, "c")) {
            if (sameName(name, "v")) m_inValue = false;
            // The end tag is passed on before the flag is cleared, so RichText sees the same
            // nesting on the way out as on the way in.
            if (m_inInline) m_inline.end(name);
            if (sameName(name, "is")) m_inInline = false;
            return;
        }
        if (sameName(name, "c")) {
            m_inCell = false;
            endCell();
        } else if (sameName(name, "row")) {
            // A row without kept cells is not handed over, so row numbers may jump. m_row is
            // reused, so a callback that needs the cells later must copy them. Returning false
            // ends the reading without a failure.
            if (!m_row.cells.isEmpty() && !m_handRow(m_row)) stop();
        } else if (sameName(name, "sheetData")) {
            // Nothing after the cells matters to a list.
            stop();
        }
    }

    void text(const char* chars, int length) override {
        // Text outside a value or an inline string, such as the formula itself, is dropped.
        if (m_inValue) {
            if (m_value.size() + length > kMaxPartBytes) return fail(Failure::TooLarge);
            m_value.append(chars, length);
        } else if (m_inInline) {
            m_inline.text(chars, length);
        }
    }

private:
    void endCell() {
        Cell cell;
        cell.column = m_cellColumn;
        const QString& type = m_cellType;
        const bool hasValue = !m_value.isEmpty();
        // Tested first because an inline string has its text in `is` and not in `v`; the check for
        // a missing value would discard it.
        if (type == QLatin1String("inlineStr")) {
            cell.kind = Cell::Kind::Text;
            cell.text = m_inline.take();
        } else if (!hasValue) {
            // An empty cell that only carries a format holds nothing; a
            // formula without its saved result holds an unknown value.
            if (!m_formula) return;
            cell.kind = Cell::Kind::NoValue;
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            bool ok = false;
            cell.number = QString::fromLatin1(m_value).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(cell.number)) return fail(Failure::Corrupt);
            cell.kind = Cell::Kind::Number;
            // A style index outside the table makes the cell a plain number, not a failure.
            cell.dateFormat = m_cellStyle >= 0 && size_t(m_cellStyle) < m_dateStyles.size() &&
                              m_dateStyles[size_t(m_cellStyle)];
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = QString::fromLatin1(m_value).trimmed().toInt(&ok);
            // Guards SharedStringsParser::at(), which does not check. Without a shared-string part
            // the size is 0, so any such cell is refused.
            if (!ok || index < 0 || index >= m_strings.size()) return fail(Failure::Corrupt);
            cell.kind = Cell::Kind::Text;
            cell.text = m_strings.at(index);
        } else if (type == QLatin1String("str")) {
            cell.kind = Cell::Kind::Text;
            cell.text = QString::fromUtf8(m_value);
        } else if (type == QLatin1String("b")) {
            cell.kind = Cell::Kind::Boolean;
            cell.text = QString::fromUtf8(m_value);
        } else if (type == QLatin1String("e")) {
            cell.kind = Cell::Kind::Error;
            cell.text = QString::fromUtf8(m_value);
        } else if (type == QLatin1String("d")) {
            cell.kind = Cell::Kind::IsoDate;
            cell.text = QString::fromUtf8(m_value).trimmed();
        } else {
            return fail(Failure::Corrupt);
        }
        m_value.clear();
        m_row.cells << cell;
    }

    // These three are references: the objects in readWorksheet() must outlive the parser.
    const SharedStringsParser& m_strings;
    const std::vector<bool>& m_dateStyles;
    const std::function<bool(const Row&)>& m_handRow;

    Row m_row;
    int m_lastColumn = -1;
    bool m_inCell = false;
    int m_cellColumn = 0;
    QString m_cellType;
    int m_cellStyle = 0;
    // Only tells that the cell has a formula, so endCell() can tell a missing result from an empty
    // cell.
    bool m_formula = false;
    bool m_inValue = false;
    bool m_inInline = false;
    QByteArray m_value;
    RichText m_inline;
};

}  // namespace

Failure readFirstWorksheet(const QString& path, bool* date1904,
                           const std::function<bool(const Row&)>& row) {
    return readWorksheet(path, 0, date1904, nullptr, row);
}

// `date1904` must not be null, while `names` may be. `index` counts from 0 over the worksheets
// only.
Failure readWorksheet(const QString& path, int index, bool* date1904, QStringList* names,
                      const std::function<bool(const Row&)>& row) {
    // Tried first because zipFailure() would turn libzip's code for a missing file into Corrupt.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) return Failure::CannotRead;
    probe.close();
    int code = 0;
    ZipHandle zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        // The caller saw a zip signature: a file that libzip still cannot
        // take as a zip is a broken one (cut short, overwritten).
        const Failure failure = zipFailure(code);
        return failure == Failure::CannotRead  ? failure
               : failure == Failure::Encrypted ? failure
                                               : Failure::Corrupt;
    }

    // A zip without this part is some other kind of archive, hence NotWorkbook.
    RelationshipsParser packageRels;
    if (Failure f =
            packageRels.parse(zip.get(), QStringLiteral("_rels/.rels"), Failure::NotWorkbook);
        f != Failure::None)
        return f;
    QString workbookPart;
    for (const auto& r : packageRels.inOrder)
        if (endsWith(r.type, "/officeDocument")) {
            workbookPart = resolvePart(QString(), r.target);
            break;
        }
    if (workbookPart.isEmpty()) return Failure::NotWorkbook;

    WorkbookParser workbook;
    if (Failure f = workbook.parse(zip.get(), workbookPart, Failure::NotWorkbook);
        f != Failure::None)
        return f;
    RelationshipsParser workbookRels;
    if (Failure f = workbookRels.parse(zip.get(), relsOf(workbookPart), Failure::NotWorkbook);
        f != Failure::None)
        return f;

    const QString folder = folderOf(workbookPart);
    QString sheetPart, stringsPart, stylesPart;
    QStringList worksheetNames;
    for (int i = 0; i < workbook.sheetIds.size(); ++i) {
        const auto r = workbookRels.byId.constFind(workbook.sheetIds[i]);
        // Chart sheets and dialog sheets come in the same list: they hold no
        // cells and count as no worksheet.
        if (r == workbookRels.byId.constEnd() || !endsWith(r->type, "/worksheet")) continue;
        // The names gathered so far serve as the counter. With the tabs Data, a chart and Notes,
        // index 1 picks Notes, because the chart added no name.
        if (worksheetNames.size() == index) sheetPart = resolvePart(folder, r->target);
        worksheetNames << workbook.sheetNames.value(i);
    }
    // Filled in before the check below, so the caller gets the names even when `index` matches no
    // worksheet.
    if (names) *names = worksheetNames;
    if (sheetPart.isEmpty()) return Failure::NotWorkbook;
    // Both parts are optional, but one that is named and then absent from the zip makes the file
    // Corrupt.
    for (const auto& r : workbookRels.inOrder) {
        if (endsWith(r.type, "/sharedStrings")) stringsPart = resolvePart(folder, r.target);
        if (endsWith(r.type, "/styles")) stylesPart = resolvePart(folder, r.target);
    }

    SharedStringsParser strings;
    if (!stringsPart.isEmpty()) {
        if (Failure f = strings.parse(zip.get(), stringsPart, Failure::Corrupt); f != Failure::None)
            return f;
    }
    StylesParser styles;
    if (!stylesPart.isEmpty()) {
        if (Failure f = styles.parse(zip.get(), stylesPart, Failure::Corrupt); f != Failure::None)
            return f;
    }
    *date1904 = workbook.date1904;
    // *date1904 is set by now, so the callback can already use it to convert dates.
    WorksheetParser sheet(strings, styles.dateStyles, row);
    // A failure may come after some rows were handed over; the caller then holds only part of the
    // sheet.
    return sheet.parse(zip.get(), sheetPart, Failure::Corrupt);
}

QString generalNumberText(double value) {
    if (value == 0) return QStringLiteral("0");  // also -0
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", and
    // 123456789012345678 gives "1.23456789012346E+17".
    QString text = QString::number(value, 'g', 15);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) text[e] = QLatin1Char('E');
    return text;
}

// The fraction of the serial, its time of day, is dropped. The range check is written as a
// negation so that NaN is refused too.
std::optional<QDate> serialDate(double serial, bool date1904) {
    // 9999-12-31 is the last day a spreadsheet shows.
    if (!(serial >= 0) || serial >= 2958466) return std::nullopt;
    const qint64 day = qint64(std::floor(serial));
    if (date1904) return QDate(1904, 1, 1).addDays(day);
    // Day 0 shows as "1900-01-00" and day 60 as "1900-02-29": no days at all.
    if (day == 0 || day == 60) return std::nullopt;
    // Serial 60 is a day that never was, so the base moves by one after it: 59 gives 1900-02-28
    // and 61 gives 1900-03-01. In the same way 45292 gives 2024-01-01.
    if (day < 60) return QDate(1899, 12, 31).addDays(day);
    return QDate(1899, 12, 30).addDays(day);
}

// A format code, when there is one, decides alone; the id counts only without it.
bool isDateFormat(int numFmtId, const QString& formatCode) {
    if (formatCode.isEmpty()) {
        // The built-in date and time formats, the East Asian ones included.
        return (numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 27 && numFmtId <= 36) ||
               (numFmtId >= 45 && numFmtId <= 47) || (numFmtId >= 50 && numFmtId <= 58) ||
               (numFmtId >= 71 && numFmtId <= 81);
    }
    // Only the first section (positive numbers) decides; quoted text, escaped
    // characters, fill and padding characters and [colour] or [locale] parts
    // show no date.
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode.at(i);
        if (quoted) {
            // The closing quote ends the quoted part and is itself skipped.
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // Skips the character that belongs to the mark, so the "d" in "0\d" is not read as a
            // day.
            ++i;
        } else if (c == QLatin1Char('[')) {
            // Without this the "d" in "[Red]0.00" would make a number format look like a date.
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            if (bracket > 0) --bracket;
        } else if (c == QLatin1Char(';')) {
            // In "0;yyyy" the date letters stand in the second section, so the answer is false.
            break;
        } else if (bracket == 0) {
            const char16_t u = c.toLower().unicode();
            // One letter is enough, and it need not be told whether "m" stands for months or
            // minutes.
            if (u == u'y' || u == u'm' || u == u'd' || u == u'h' || u == u's') return true;
        }
    }
    return false;
}

}  // namespace xlsx
