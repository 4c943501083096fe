#include "common/Identifiers.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUuid>
#include <cmath>
#include <random>

namespace {

// The process-wide generator of the drawn numbers. Seeded once from the
// system's entropy so that two runs do not walk the same sequence.
struct SerialState {
    QMutex mutex;
    std::mt19937 generator{std::random_device{}()};
    // Serial numbers handed out during the second named by `second`, keyed
    // by the digits drawn after it.
    QString second;
    QSet<qint64> handedOut;
};

SerialState& state() {
    static SerialState s;
    return s;
}

// A single-precision draw in [0, 1): 24 random bits, exact in a float.
float drawUnit(std::mt19937& generator) {
    return static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f);
}

int drawnNumber(std::mt19937& generator) {
    const float a = drawUnit(generator) * 10000.0f;
    const float b = drawUnit(generator) * 10000.0f;
    // nearbyint rounds halves to even in the default rounding mode.
    const auto product = static_cast<long long>(std::nearbyint(double(a) * double(b)));
    return static_cast<int>(product % 10000);
}

QString timeDigits(const QDateTime& now) { return now.toString(QStringLiteral("yyyyMMddHHmmss")); }

// The digits of the present local time. Converting to local time makes the C
// library look at the time zone file on every call, and a load numbers tens of
// thousands of rows a second: the digits are converted once per second.
QString currentTimeDigits() {
    static QMutex mutex;
    static qint64 second = -1;
    static QString digits;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 thisSecond = now >= 0 ? now / 1000 : (now - 999) / 1000;
    QMutexLocker lock(&mutex);
    if (thisSecond != second) {
        second = thisSecond;
        digits = timeDigits(QDateTime::fromSecsSinceEpoch(thisSecond));
    }
    return digits;
}

// Writes `number` (not negative) in decimal at `out`, as QString::number
// writes it; gives the count of digits.
int writeDecimal(char* out, int number) {
    char reversed[10];
    int n = 0;
    do {
        reversed[n++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0);
    for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

// One candidate for `prefix` that this run has not handed out yet; it counts as
// handed out from now on.
QString nextCandidate(const QString& prefix) {
    SerialState& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.second != prefix) {
        s.second = prefix;
        s.handedOut.clear();
    }
    for (;;) {
        const int first = drawnNumber(s.generator);
        const int second = drawnNumber(s.generator);
        char digits[20];
        int count = writeDecimal(digits, first);
        count += writeDecimal(digits + count, second);
        // The digits as one number, with their count: the same digits give
        // the same key, however the two draws split them.
        qint64 key = 0;
        for (int i = 0; i < count; ++i) key = key * 10 + (digits[i] - '0');
        key = key * 32 + count;
        if (s.handedOut.contains(key)) continue;
        s.handedOut.insert(key);
        QString candidate;
        candidate.reserve(prefix.size() + count);
        candidate.append(prefix);
        candidate.append(QLatin1String(digits, count));
        return candidate;
    }
}

}  // namespace

QString newSerialNoAt(const QDateTime& now) { return nextCandidate(timeDigits(now)); }

QString newSerialNo() { return nextCandidate(currentTimeDigits()); }

void restartSerialGenerator(quint32 seed) {
    SerialState& s = state();
    QMutexLocker lock(&s.mutex);
    s.generator.seed(seed);
    s.second.clear();
    s.handedOut.clear();
}

QString createGuid() {
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull()) return QString();
    return uuid.toString(QUuid::Id128).toUpper();
}
