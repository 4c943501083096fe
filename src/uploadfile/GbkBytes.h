#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// Code page 936 bytes built in place. Text is encoded with one table lookup
// per character, characters code page 936 cannot hold as numeric character
// references: the same bytes as textcodec::toGbk(text, true), which decides
// every mapping. An upload file of 32,767 records runs to some 20 million
// bytes, so appending is a store into spare capacity and nothing more.
class GbkBuffer {
public:
    explicit GbkBuffer(qsizetype capacity = 0);
    // A copy would point into the buffer it was copied from.
    GbkBuffer(const GbkBuffer&) = delete;
    GbkBuffer& operator=(const GbkBuffer&) = delete;

    void addText(QStringView text);
    // Element content: the text with "&", "<" and ">" as entity references, as
    // xmlEscape writes them, and tabs and line breaks as character references,
    // so that an element always stays on its own line of the file and the
    // document rebuilt from the file's lines is the one that was digested.
    void addContent(QStringView text);
    // Bytes as they are: code page 936 already, or ASCII.
    void addBytes(QByteArrayView bytes);
    void addByte(char c) {
        reserve(m_used + 1);
        m_data[m_used++] = c;
    }

    qsizetype size() const { return m_used; }
    QByteArrayView view(qsizetype from = 0) const {
        return QByteArrayView(m_data + from, m_used - from);
    }
    // Empties the buffer; its capacity is kept for what follows.
    void clear() { m_used = 0; }
    // The bytes; the buffer is empty afterwards.
    QByteArray take();

private:
    template <bool content>
    void add(QStringView text);
    // Room for `needed` bytes in all; `p` points into the buffer and is kept
    // pointing at the same place.
    void reserve(qsizetype needed, char*& p) {
        m_used = p - m_data;
        reserve(needed);
        p = m_data + m_used;
    }
    void reserve(qsizetype needed) {
        if (needed > m_bytes.size()) grow(needed);
    }
    void grow(qsizetype needed);

    QByteArray m_bytes;  // sized to the capacity; the first m_used bytes count
    char* m_data = nullptr;
    qsizetype m_used = 0;
};

// The code page 936 bytes of `text`, as GbkBuffer writes them.
QByteArray gbkBytes(QStringView text);
