#include "batch/CsvList.h"

#include <QFile>
#include <cstring>

#include "common/TextCodec.h"
#include "common/XmlEscape.h"

namespace batchimport {

QList<ListLine> splitListLines(const QString& text) {
    QList<ListLine> lines;
    int start = 0;
    int lineNo = 1;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        if (text.at(i) != QLatin1Char('\r')) continue;
        lines.append({lineNo++, text.mid(start, i - start)});
        if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < n) lines.append({lineNo, text.mid(start)});
    return lines;
}

namespace {

constexpr qint64 kListChunkBytes = 64 * 1024;

// Whether the bytes of a line clean to nothing but empty fields: commas,
// quotes, blanks and the characters cleaning deletes. A spreadsheet writes its
// empty rows so (",,,,,,"). All of them are ASCII and no byte of a GBK or
// UTF-8 character, so the bytes tell before the encoding is known.
bool isBlankLine(const char* data, qint64 size) {
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != ',' && c != '"' && c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

// Splits the bytes of a list into lines at one line end, CR (with CR LF as
// one) or LF. The heading is passed over, never held, whatever it holds;
// empty and blank lines are only counted; record lines are kept as bytes.
// When `countBeyond` is set, the lines after the first record beyond the
// last line are read on to the end and their records counted, never held.
class LineSplitter {
public:
    LineSplitter(char lineEnd, int lastRecordLine, bool countBeyond)
        : m_lineEnd(lineEnd), m_lastRecordLine(lastRecordLine), m_countBeyond(countBeyond) {}

    // Takes the next bytes of the file; false once no more are wanted.
    bool take(const char* data, qint64 size) {
        qint64 i = 0;
        while (i < size && !m_done) {
            if (m_afterCr) {
                m_afterCr = false;
                if (data[i] == '\n') {
                    ++i;
                    continue;
                }
            }
            const auto* found =
                static_cast<const char*>(memchr(data + i, m_lineEnd, size_t(size - i)));
            const qint64 end = found ? found - data : size;
            if (m_lineNo > 1) {
                if (m_counting) {
                    m_lineBlank = m_lineBlank && isBlankLine(data + i, end - i);
                } else {
                    if (m_line.size() + (end - i) > kMaxListLineBytes) {
                        stopAtLongLine();
                        return false;
                    }
                    m_line.append(data + i, end - i);
                }
            }
            if (!found) return true;
            i = end + 1;
            m_afterCr = m_lineEnd == '\r';
            endLine();
        }
        return !m_done;
    }

    // The file has ended: a last line without a line end is a line.
    void finish() {
        if (m_done) return;
        if (m_counting ? !m_lineBlank : !m_line.isEmpty()) endLine();
    }

    // The file goes on beyond what a list may hold: it ends in the line
    // being read, unless reading had already ended. Only counted lines go
    // uncounted then.
    void stopAtLongLine() {
        if (m_done) return;
        if (!m_counting) m_tooLongLine = m_lineNo;
        m_done = true;
    }

    const QList<QByteArray>& lines() const { return m_lines; }
    const QList<int>& lineNos() const { return m_lineNos; }
    int tooLongLine() const { return m_tooLongLine; }
    int countedBeyond() const { return m_beyond; }

private:
    void endLine() {
        const int lineNo = m_lineNo++;
        if (lineNo > 1 && m_counting) {
            if (!m_lineBlank) ++m_beyond;
        } else if (lineNo > 1 && !isBlankLine(m_line.constData(), m_line.size())) {
            m_lines.append(m_line);
            m_lineNos.append(lineNo);
            // The first record beyond the last line is kept: the import
            // refuses it by name.
            if (lineNo > m_lastRecordLine) (m_countBeyond ? m_counting : m_done) = true;
        }
        m_line.clear();
        m_lineBlank = true;
    }

    char m_lineEnd;
    int m_lastRecordLine;
    bool m_countBeyond;
    int m_lineNo = 1;
    bool m_afterCr = false;
    bool m_done = false;
    bool m_counting = false;
    bool m_lineBlank = true;  // while counting: the line read so far is blank
    int m_beyond = 0;
    int m_tooLongLine = 0;
    QByteArray m_line;
    QList<QByteArray> m_lines;
    QList<int> m_lineNos;
};

// Reads a list's lines while the file is read. Lines end at CR (CR LF as
// one, a lone LF staying inside its line, as a spreadsheet's in-cell break
// does); a list without any CR has LF line ends. Both splittings run until
// the first CR decides.
class ListLineCollector {
public:
    ListLineCollector(int lastRecordLine, bool countBeyond)
        : m_byCr('\r', lastRecordLine, countBeyond), m_byLf('\n', lastRecordLine, countBeyond) {}

    // Takes the next bytes of the file; false once no more are wanted.
    bool take(const char* data, qint64 size) {
        if (m_start.size() < 3) m_start.append(data, qMin<qint64>(size, 3 - m_start.size()));
        m_bytesRead += size;
        if (!m_sawCr) {
            m_sawCr = memchr(data, '\r', size_t(size)) != nullptr;
            // Up to its first CR, a file is its heading to the CR splitting.
            if (!m_sawCr) {
                m_byLf.take(data, size);
                return withinBound();
            }
        }
        return m_byCr.take(data, size) && withinBound();
    }

    // The file has ended.
    void finish() {
        m_byCr.finish();
        m_byLf.finish();
    }

    // The record lines as text, read in the encoding their bytes decide (a
    // byte-order mark at the start of the file decides alone). A line whose
    // bytes do not read so is marked, for the import to refuse in its turn.
    QList<ListLine> lines() const {
        const LineSplitter& split = m_sawCr ? m_byCr : m_byLf;
        const QByteArray mark("\xEF\xBB\xBF");
        QByteArray all = m_start.startsWith(mark) ? mark : QByteArray();
        for (const QByteArray& line : split.lines()) all += line + '\n';
        const textcodec::ListEncoding encoding =
            textcodec::detectListEncoding(all) == textcodec::ListEncoding::Gb18030
                ? textcodec::ListEncoding::Gb18030
                : textcodec::ListEncoding::Utf8;
        QList<ListLine> out;
        out.reserve(split.lines().size() + 1);
        for (int i = 0; i < split.lines().size(); ++i) {
            bool decoded = true;
            const QString text = textcodec::decodeListAs(split.lines()[i], encoding, &decoded);
            // Replacement characters would end up in names and accounts.
            out.append({split.lineNos()[i], decoded ? text : QString(), false, !decoded});
        }
        if (split.tooLongLine()) out.append({split.tooLongLine(), QString(), true, false});
        return out;
    }

    // The records of the file: those held and those counted beyond them.
    int recordCount() const {
        const LineSplitter& split = m_sawCr ? m_byCr : m_byLf;
        return int(split.lines().size()) + (split.tooLongLine() ? 1 : 0) + split.countedBeyond();
    }

private:
    // A list is read to its end to learn whether it holds a CR, and its
    // heading is passed over whatever its length; only a device without end
    // is stopped, where no list can go on.
    bool withinBound() {
        if (m_bytesRead <= kMaxListBytes) return true;
        m_byCr.stopAtLongLine();
        if (!m_sawCr) m_byLf.stopAtLongLine();
        return false;
    }

    LineSplitter m_byCr;
    LineSplitter m_byLf;
    bool m_sawCr = false;
    qint64 m_bytesRead = 0;
    QByteArray m_start;  // the first bytes of the file, for a byte-order mark
};

}  // namespace

std::optional<QList<ListLine>> readListRecords(const QString& path, int lastRecordLine,
                                               int* recordsInFile) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return readListRecords(file, lastRecordLine, recordsInFile);
}

std::optional<QList<ListLine>> readListRecords(QIODevice& device, int lastRecordLine,
                                               int* recordsInFile) {
    ListLineCollector collector(lastRecordLine, recordsInFile != nullptr);
    QByteArray chunk(kListChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device.read(chunk.data(), kListChunkBytes);
        if (got < 0) return std::nullopt;
        if (got == 0) {
            collector.finish();
            break;
        }
        if (!collector.take(chunk.constData(), got)) break;
    }
    if (recordsInFile) *recordsInFile = collector.recordCount();
    return collector.lines();
}

QString cleanField(const QString& field) {
    QString text = field;
    text.replace(QLatin1Char('"'), QLatin1Char(' '));
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' ')) ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' ')) --end;
    text = text.mid(begin, end - begin);
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

QStringList splitFields(const QString& line) {
    QStringList fields = line.split(QLatin1Char(','));
    for (QString& field : fields) field = cleanField(field);
    return fields;
}

std::optional<QStringList> recordFields(const ListLine& line, int fieldCount) {
    if (line.tooLong || line.undecodable) return std::nullopt;
    QStringList fields = splitFields(line.text);
    if (!isRecordOfFields(fields, fieldCount)) return std::nullopt;
    return fields;
}

bool isRecordOfFields(const QStringList& fields, int fieldCount) {
    if (fields.size() != fieldCount) return false;
    // Each field ends up in a signed XML file.
    for (const QString& field : fields)
        if (!isXmlText(field)) return false;
    return true;
}

}  // namespace batchimport
