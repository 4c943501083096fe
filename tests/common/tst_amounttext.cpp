/*
 * Checks the functions that judge, format and convert what a user types or the store holds: field
 * checks, grouped amount text, amounts in fen and amounts in Chinese capitals. A _data slot fills
 * a table, and the slot of the same name runs once per row and compares the results with it. The
 * class has no fields, so rows share nothing through it. The conversions meet in
 * chineseAmountOfFormattedTotals, where a total is formatted, freed of separators and put into
 * words. What one check lets through another may refuse, so the tables also mark the borders
 * between them.
 */
#include <QtTest/QTest>
#include <climits>

#include "common/Amount.h"
#include "common/PublicSub.h"

// Field checks, amount text and amounts in Chinese capitals.
class TestAmountText : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: the _data suffix has to follow the exact name
    // of the test, or the QFETCH calls find no data.
    void amountValues_data();
    void amountValues();
    void charCounts();
    void numericText_data();
    void numericText();
    void digitText_data();
    void digitText();
    void accountNo_data();
    void accountNo();
    void digitsOrDash_data();
    void digitsOrDash();
    void amountText_data();
    void amountText();
    void loginPassword_data();
    void loginPassword();

    void formatAmount_data();
    void formatAmount();
    void groupThousands_data();
    void groupThousands();
    void removeCommas_data();
    void removeCommas();

    void chineseAmount_data();
    void chineseAmount();
    void chineseAmountOfFormattedTotals_data();
    void chineseAmountOfFormattedTotals();
    void chineseInnerRoutines();
};

// What passes: digits with at most one point and commas between digits of the integer part, with
// blanks allowed at the ends. A sign is refused.
void TestAmountText::numericText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::newRow("digits") << "123" << true;
    QTest::newRow("29 digits") << QString(29, QLatin1Char('7')) << true;
    QTest::newRow("grouped with decimals") << "1,234.56" << true;
    QTest::newRow("trailing point") << "12." << true;
    QTest::newRow("leading point") << ".5" << true;
    QTest::newRow("blanks around") << "  12  " << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("point only") << "." << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("digit and letter") << "12a" << false;
    QTest::newRow("two points") << "1.2.3" << false;
    QTest::newRow("sign") << "-5" << false;
    QTest::newRow("inner blank") << "12 3" << false;
    // A comma needs a digit on both sides and must come before the point; this row and the next
    // two break the rule at the start, at the point and in the decimals.
    QTest::newRow("leading comma") << ",123" << false;
    QTest::newRow("comma before point") << "1,.5" << false;
    QTest::newRow("comma in decimals") << "1.2,3" << false;
    // Unicode counts these as digits and QChar::isDigit accepts them, so the check has to compare
    // with 0 to 9 itself.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false;
}

void TestAmountText::numericText() {
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QCOMPARE(isNumericText(text), numeric);
}

void TestAmountText::digitText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("digits") << "123" << true;
    QTest::newRow("decimal") << "12.5" << false;
    QTest::newRow("trailing point") << "12." << false;
    // Blanks at the ends pass, so a true result does not mean the text is free of them; a caller
    // to whom they matter has to trim.
    QTest::newRow("blank before") << " 12" << true;
    QTest::newRow("blank after") << "12 " << true;
    QTest::newRow("letters") << "1a" << false;
}

void TestAmountText::digitText() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(isDigitText(text), ok);
}

// Two shapes pass: digits alone, or 22 digits, a dash and 6 digits, 29 characters in all.
void TestAmountText::accountNo_data() {
    const QString d22(22, QLatin1Char('1'));
    const QString d6(6, QLatin1Char('2'));
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("22 digits") << d22 << true;
    QTest::newRow("19 digits") << QString(19, QLatin1Char('3')) << true;
    QTest::newRow("cash management form") << d22 + QLatin1Char('-') + d6 << true;
    // 21 + 1 + 1 + 6 characters: the length is 29, but the dash is the 22nd character instead of
    // the 23rd. The next row has it as the 24th, after 23 digits.
    QTest::newRow("dash at 22") << d22.left(21) + QLatin1Char('-') + d22.right(1) + d6 << false;
    QTest::newRow("dash at 24") << d22 + d6.left(1) + QLatin1Char('-') + d6.right(5) << false;
    QTest::newRow("29 digits") << QString(29, QLatin1Char('4')) << false;
    QTest::newRow("29 with a point") << d22 + QLatin1Char('-') + QStringLiteral("12.456") << false;
    QTest::newRow("decimal") << "12.34" << false;
    QTest::newRow("letters") << "6222abc" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dash, other length") << "123-456" << false;
}

void TestAmountText::accountNo() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(isAccountNo(text), ok);
}

// A check of single characters, with no view of length or order: an empty text and dashes alone
// pass. Where a value is required, emptiness has to be checked apart.
void TestAmountText::digitsOrDash_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("digits and dash") << "123-456" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("dashes only") << "--" << true;
    QTest::newRow("inner blank") << "12 3" << false;
    QTest::newRow("letter") << "12a" << false;
    QTest::newRow("point") << "1.2" << false;
    QTest::newRow("full-width digit") << QStringLiteral("１") << false;
}

void TestAmountText::digitsOrDash() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(isDigitsOrDash(text), ok);
}

// Separators and a point at the end are accepted here, while amountTextToFen refuses a separator:
// 1,234.56 passes this check but has to lose its comma before it is converted.
void TestAmountText::amountText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("integer") << "100" << true;
    QTest::newRow("one decimal") << "100.5" << true;
    QTest::newRow("two decimals") << "100.50" << true;
    QTest::newRow("grouped") << "1,234.56" << true;
    QTest::newRow("trailing point") << "100." << true;
    QTest::newRow("three decimals") << "100.505" << false;
    QTest::newRow("negative") << "-5" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAmountText::amountText() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(isAmountText(text), ok);
}

void TestAmountText::loginPassword_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("eight mixed") << "aB3dE6gH" << true;
    QTest::newRow("one digit") << "7" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("nine") << "aB3dE6gH9" << false;
    QTest::newRow("underscore") << "ab_1" << false;
    QTest::newRow("blank") << "ab 1" << false;
    QTest::newRow("blanks only") << "   " << false;
    // Chinese characters, full-width and accented letters count as letters for QChar, so a test
    // with isLetterOrNumber would let these three rows through.
    QTest::newRow("chinese") << QStringLiteral("密码12") << false;
    QTest::newRow("full-width letter") << QStringLiteral("ａb1") << false;
    QTest::newRow("accented letter") << QStringLiteral("é1") << false;
}

void TestAmountText::loginPassword() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(isLoginPassword(text), ok);
}

// shown is the result of formatAmount, with two decimals; typed is that of formatAmountInput,
// which groups the digits but adds no decimals.
void TestAmountText::formatAmount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::newRow("leading zeros") << "0012.5"
                                   << "12.50"
                                   << "12.5";
    QTest::newRow("millions") << "1234567"
                              << "1,234,567.00"
                              << "1,234,567";
    // Further decimals are cut, not rounded: 1234.567 would otherwise end in .57.
    QTest::newRow("three decimals") << "1234.567"
                                    << "1,234.56"
                                    << "1,234.56";
    // The input form keeps the point at the end; without that, a user could not type past it to
    // the decimals.
    QTest::newRow("trailing point") << "12345."
                                    << "12,345.00"
                                    << "12,345.";
    QTest::newRow("already grouped") << "1,234.5"
                                     << "1,234.50"
                                     << "1,234.5";
    QTest::newRow("leading point") << ".5"
                                   << "0.50"
                                   << "0.5";
    QTest::newRow("fen only") << "0.05"
                              << "0.05"
                              << "0.05";
    QTest::newRow("zeros then digit") << "007"
                                      << "7.00"
                                      << "7";
    QTest::newRow("hundred") << "100"
                             << "100.00"
                             << "100";
    QTest::newRow("six digits") << "123456"
                                << "123,456.00"
                                << "123,456";
    QTest::newRow("largest amount") << "100000000000"
                                    << "100,000,000,000.00"
                                    << "100,000,000,000";
    QTest::newRow("empty") << ""
                           << "0.00"
                           << "0";
    QTest::newRow("zeros") << "000"
                           << "0.00"
                           << "0";
    QTest::newRow("dropped, not carried") << "0.999"
                                          << "0.99"
                                          << "0.99";
    QTest::newRow("just under a thousand") << "999.99"
                                           << "999.99"
                                           << "999.99";
    QTest::newRow("a thousand") << "1000"
                                << "1,000.00"
                                << "1,000";
    // The store's own form, as the lists read it.
    QTest::newRow("stored: zero") << "0.00"
                                  << "0.00"
                                  << "0.00";
    QTest::newRow("stored: a thousand") << "1000.00"
                                        << "1,000.00"
                                        << "1,000.00";
    QTest::newRow("stored: six digits") << "123456.78"
                                        << "123,456.78"
                                        << "123,456.78";
    QTest::newRow("stored: seven digits") << "1234567.05"
                                          << "1,234,567.05"
                                          << "1,234,567.05";
    QTest::newRow("stored: largest") << "100000000000.00"
                                     << "100,000,000,000.00"
                                     << "100,000,000,000.00";
    QTest::newRow("stored with a leading zero") << "01234.50"
                                                << "1,234.50"
                                                << "1,234.50";
    // The field checks refuse a sign, but formatting keeps one and does not count it as a digit
    // when grouping.
    QTest::newRow("stored with a sign") << "-1234.50"
                                        << "-1,234.50"
                                        << "-1,234.50";
    QTest::newRow("stored, already grouped") << "1,234.50"
                                             << "1,234.50"
                                             << "1,234.50";
}

void TestAmountText::formatAmount() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    // The leading colons are needed: inside the class, formatAmount names the test slot, which
    // hides the global function.
    QCOMPARE(::formatAmount(text), shown);
    QCOMPARE(::formatAmountInput(text), typed);
    // Upload files carry the shown amount without its separators.
    QCOMPARE(::fileAmount(text), ::removeCommas(shown));
}

// Grouping alone: no decimals are added, and an empty text stays empty where formatAmount gives
// 0.00.
void TestAmountText::groupThousands_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("grouped");
    QTest::newRow("six integer digits") << "123456.78"
                                        << "123,456.78";
    QTest::newRow("already grouped") << "1,234,567.00"
                                     << "1,234,567.00";
    QTest::newRow("below a thousand") << "999.99"
                                      << "999.99";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ten digits") << "1234567890.12"
                                << "1,234,567,890.12";
    // A separator in an odd place must not leave a separator without a head.
    QTest::newRow("odd separator") << "1,23.45"
                                   << "123.45";
}

void TestAmountText::groupThousands() {
    QFETCH(QString, text);
    QFETCH(QString, grouped);
    QCOMPARE(::groupThousands(text), grouped);
}

void TestAmountText::removeCommas_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("grouped") << "1,234,567.00"
                             << "1234567.00";
    QTest::newRow("no separator") << "1234.5"
                                  << "1234.5";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAmountText::removeCommas() {
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(::removeCommas(text), plain);
}

// Digits are read in groups of four from the right, with 万 and 亿 after the second and third group;
// a whole amount ends in 元, with no closing word.
void TestAmountText::chineseAmount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");
    // Zero gives an empty text, not 零元, so a caller showing the words shows nothing for it.
    QTest::newRow("zero") << "0.00"
                          << "";
    QTest::newRow("fen") << "0.05" << QStringLiteral("伍分");
    QTest::newRow("jiao") << "0.50" << QStringLiteral("伍角");
    QTest::newRow("leading point") << ".5" << QStringLiteral("伍角");
    QTest::newRow("one") << "1" << QStringLiteral("壹元");
    QTest::newRow("one with decimals") << "1.00" << QStringLiteral("壹元");
    QTest::newRow("ten") << "10" << QStringLiteral("壹拾元");
    QTest::newRow("trailing point") << "12." << QStringLiteral("壹拾贰元");
    QTest::newRow("zero jiao") << "12.05" << QStringLiteral("壹拾贰元零伍分");
    QTest::newRow("zero fen") << "12.50" << QStringLiteral("壹拾贰元伍角");
    QTest::newRow("both") << "12.55" << QStringLiteral("壹拾贰元伍角伍分");
    QTest::newRow("tens and jiao") << "20.30" << QStringLiteral("贰拾元叁角");
    QTest::newRow("ten and a fen") << "10.01" << QStringLiteral("壹拾元零壹分");
    QTest::newRow("hundred") << "100.5" << QStringLiteral("壹佰元伍角");
    // Several zeros in a row become one 零, and zeros at the end are not spoken: 1001 has one 零,
    // 100.5 has none.
    QTest::newRow("inner zeros") << "1001" << QStringLiteral("壹仟零壹元");
    QTest::newRow("inner zero") << "1010" << QStringLiteral("壹仟零壹拾元");
    QTest::newRow("wan") << "10000" << QStringLiteral("壹万元");
    // The groups are 10 and 0100. The zero opening the lower group is spoken; the one closing the
    // upper group and the two at the end are not.
    QTest::newRow("zero across groups") << "100100" << QStringLiteral("壹拾万零壹佰元");
    QTest::newRow("million") << "1000000" << QStringLiteral("壹佰万元");
    QTest::newRow("worked example")
        << "1234567.89" << QStringLiteral("壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分");
    QTest::newRow("yi") << "100000000" << QStringLiteral("壹亿元");
    // The groups are 1, 0001 and 0000: the middle one gives 零壹万, and the last adds nothing but the
    // 元.
    QTest::newRow("yi and wan") << "100010000" << QStringLiteral("壹亿零壹万元");
    QTest::newRow("largest amount") << "100000000000" << QStringLiteral("壹仟亿元");
    // Leading zeros typed by the user leave one 零 in front; formatAmount removes them, so text
    // formatted before does not show it.
    QTest::newRow("typed leading zeros") << "0012.5" << QStringLiteral("零壹拾贰元伍角");
    // With a third decimal the fraction is left out whole, not cut to two places: the result has
    // no 贰角叁分.
    QTest::newRow("three decimals") << "1.234" << QStringLiteral("壹元");
    QTest::newRow("every digit") << "98765432101.23"
                                 << QStringLiteral(
                                        "玖佰捌拾柒亿陆仟伍佰肆拾叁万贰仟壹佰零壹元贰角叁分");
}

void TestAmountText::chineseAmount() {
    QFETCH(QString, text);
    QFETCH(QString, words);
    QCOMPARE(toChineseAmount(text), words);
}

// The status bar converts its formatted total after removing the separators.
void TestAmountText::chineseAmountOfFormattedTotals_data() {
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("words");
    QTest::newRow("zero total") << "0"
                                << "";
    QTest::newRow("grouped total") << "2,000,000.10" << QStringLiteral("贰佰万元壹角");
    QTest::newRow("cents only") << ".07" << QStringLiteral("柒分");
}

void TestAmountText::chineseAmountOfFormattedTotals() {
    QFETCH(QString, total);
    QFETCH(QString, words);
    // Worked through for .07: formatAmount gives 0.07, removeCommas leaves it, and the words are
    // 柒分. The second row goes from 2,000,000.10 to 2000000.10 to 贰佰万元壹角.
    QCOMPARE(toChineseAmount(::removeCommas(::formatAmount(total))), words);
}

void TestAmountText::chineseInnerRoutines() {
    using namespace amount_convert_detail;
    QCOMPARE(integerDigits(QStringLiteral("12.5")), QStringLiteral("12"));
    QCOMPARE(integerDigits(QStringLiteral("12.")), QStringLiteral("12"));
    QCOMPARE(integerDigits(QStringLiteral(".5")), QString());
    QCOMPARE(fractionDigits(QStringLiteral("12")), QString());
    // Groups are counted from the right, starting at 1: 123456789 splits into 1, 2345 and 6789, so
    // group 3 holds the one digit left over.
    QCOMPARE(digitGroup(QStringLiteral("123456789"), 3), QStringLiteral("1"));
    QCOMPARE(digitGroup(QStringLiteral("123456789"), 2), QStringLiteral("2345"));
    QCOMPARE(collapseZeros(QStringLiteral("零零壹零零")), QStringLiteral("零壹"));
    QCOMPARE(collapseZeros(QString()), QString());
    QCOMPARE(dropLeadingZeros(QStringLiteral("零伍分")), QStringLiteral("伍分"));
    QCOMPARE(dropLeadingZeros(QStringLiteral("零零")), QString());
    // The 零 for the missing jiao is kept at this step, as 12.05 needs it; for an amount below one
    // yuan the dropLeadingZeros case above takes it off the same text.
    QCOMPARE(fractionInWords(QStringLiteral("05")), QStringLiteral("零伍分"));
    QCOMPARE(fractionInWords(QStringLiteral("00")), QString());
    // Zeros stay one for one in a single group; collapseZeros is what joins them.
    QCOMPARE(groupInWords(QStringLiteral("0001")), QStringLiteral("零零零壹"));
}

void TestAmountText::amountValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("fen");  // -1: not an amount
    QTest::newRow("plain") << "1234.5" << qint64(123450);
    QTest::newRow("leading zeros beyond twelve digits") << "00000000000001.05" << qint64(105);
    QTest::newRow("point at the end") << "12." << qint64(1200);
    QTest::newRow("point first") << ".5" << qint64(50);
    QTest::newRow("zero") << "000" << qint64(0);
    QTest::newRow("limit") << "100000000000.00" << qint64(10000000000000);
    QTest::newRow("three decimals") << "1.005" << qint64(-1);
    QTest::newRow("point alone") << "." << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("blanks around") << " 7.1 " << qint64(710);
    QTest::newRow("separator") << "1,234" << qint64(-1);
    QTest::newRow("sign") << "-5" << qint64(-1);
    // Too many digits give the largest value of the type instead of wrapping round, so a
    // comparison with the limit still finds the amount too large.
    QTest::newRow("too large for the type") << "99999999999999999999999" << qint64(LLONG_MAX);
}

void TestAmountText::amountValues() {
    QFETCH(QString, text);
    QFETCH(qint64, fen);
    const auto value = amountTextToFen(text);
    // -1 can stand for no value because a sign is refused, so no real result is negative.
    QCOMPARE(value.value_or(-1), fen);
}

void TestAmountText::charCounts() {
    QCOMPARE(charCount(QString()), 0);
    QCOMPARE(charCount(QStringLiteral("汇单通")), 3);
    // U+20000 takes two UTF-16 units, so QString::size would say 4 here.
    QCOMPARE(charCount(QStringLiteral("a") + QString::fromUcs4(U"\U00020000") + "b"),
             3);  // U+20000 counts once
}

// A QCoreApplication is enough, as no window is shown. The .moc include has to follow because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAmountText)
#include "tst_amounttext.moc"
