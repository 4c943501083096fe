#pragma once

#include <QString>

// Title, version and the help documents of the program.

inline const QString kAppTitle = QStringLiteral("恒川银行汇单通");

// "1.0.0": major, minor and revision of the project version, in decimal.
QString appVersionText();

// The help start page and the user guide, both in the application directory.
inline const QString kHelpFileName = QStringLiteral("help.html");
inline const QString kUserGuideFileName = QStringLiteral("汇单通使用指南.html");
QString helpFilePath(const QString& appDir);
QString userGuidePath(const QString& appDir);
