#pragma once

#include <QString>
#include <optional>

// Amounts as the program holds them: integer fen, read from and written as
// yuan text, and read out in capitals. The store's SQL functions yuan_to_fen
// and fen_to_yuan convert with these, so that a list, an editor, a total and
// an upload file agree on every amount.

// The largest single amount the system accepts, 100,000,000,000 yuan, in fen.
constexpr qint64 kMaxAmountFen = 100000000000LL * 100;

// The value in fen of a plain amount text (no ","): blanks around, leading
// zeros and at most two decimals are allowed ("12." and ".5" too). Nothing for
// any other text; an amount too large for the type gives the largest value, so
// range checks still see it as too large.
std::optional<qint64> amountTextToFen(const QString& text);

// What yuan_to_fen accepts: amountTextToFen within 0 to kMaxAmountFen; nothing
// for any other text.
std::optional<qint64> yuanTextToFen(const QString& text);

// Text of an amount in fen as "1234.50"; for totals computed in C++.
QString fenToYuanText(qint64 fen);

// The room fenToYuanText's text takes at most: any 64-bit amount.
constexpr int kYuanTextChars = 24;
// Writes the text of `fen` as fenToYuanText gives it backwards from `end`,
// into at most kYuanTextChars characters before it; returns where it starts.
// For callers that make the text of every amount a query reads without
// allocating (fen_to_yuan).
char* writeYuanText(qint64 fen, char* end);

// An amount in Chinese capital numerals (大写金额), display only:
// "1234567.89" -> "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分". The argument has no ","
// (callers use removeCommas) and at most one "."; "0.00" gives the empty text.
QString toChineseAmount(const QString& amountText);

// The steps of toChineseAmount, each checked on its own.
namespace amount_convert_detail {
QString fractionDigits(const QString& text);
QString integerDigits(const QString& text);
QString integerInWords(const QString& digits);
QString fractionInWords(const QString& digits);
QString groupInWords(const QString& group);
QString digitGroup(const QString& digits, int group);
QString collapseZeros(const QString& text);
QString dropLeadingZeros(const QString& text);
}  // namespace amount_convert_detail
