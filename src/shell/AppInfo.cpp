/*
 * Formats the version numbers as text and joins document names to the caller's directory, without
 * checking that the files exist.
 */
#include "shell/AppInfo.h"

QString appVersionText() {
    return QStringLiteral("%1.%2.%3")
        .arg(HDT_VERSION_MAJOR)
        .arg(HDT_VERSION_MINOR)
        .arg(HDT_VERSION_PATCH);
}

QString helpFilePath(const QString& appDir) { return appDir + QLatin1Char('/') + kHelpFileName; }

QString userGuidePath(const QString& appDir) {
    return appDir + QLatin1Char('/') + kUserGuideFileName;
}
