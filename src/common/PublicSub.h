#pragma once

#include <QString>
#include <optional>

// Field checks and amount text: pure functions of a text. Callers choose the
// message and the field to focus; callers that want blanks ignored trim first.

// Numeric in the sense the checks rely on: optional blanks, digits with
// optional "," group separators, optionally one "." followed by digits,
// optional blanks. "12." and ".5" are numeric; "", "abc", "1.2.3" are not.
bool isNumericText(const QString& text);

bool isDigitText(const QString& text);     // not blank, numeric, no "."
bool isAccountNo(const QString& text);     // 29 chars: 22 digits "-" 6 digits; else numeric, no "."
bool isDigitsOrDash(const QString& text);  // only "0"-"9" and "-"; "" is accepted
bool isAmountText(const QString& text);    // numeric, no "-", at most 2 decimals

// The login form check: 1 to 8 characters, each an ASCII digit or letter.
bool isLoginPassword(const QString& text);

// Amount text. Digits beyond the second decimal are dropped, never carried.
QString formatAmount(const QString& text);       // "0012.5" -> "12.50", "1234567" -> "1,234,567.00"
QString formatAmountInput(const QString& text);  // keeps the decimals typed: "12345." -> "12,345."
QString groupThousands(const QString& text);     // "123456.78" -> "123,456.78"
QString removeCommas(const QString& text);
// As an upload file writes an amount: formatAmount's text without separators.
QString fileAmount(const QString& text);  // "0012.5" -> "12.50", "1234567" -> "1234567.00"

// Length in characters (code points), as every length rule counts it: a
// character outside the Basic Multilingual Plane counts once.
int charCount(const QString& text);
