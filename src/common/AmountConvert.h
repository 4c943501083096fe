#pragma once

#include <QString>

// An amount in Chinese capital numerals (大写金额), display only:
// "1234567.89" -> "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分". The argument has no ","
// (callers use removeCommas) and at most one "."; "0.00" gives the empty text.
QString toChineseAmount(const QString& amountText);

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
