#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtTest/QTest>

#include "common/TextCodec.h"

// Upload-file fixtures for the load tests.
namespace uploadfixtures {

// One record as a writer lays it out (two tabs before <Record>, three before
// each element, CR LF, GBK): `elements` in order with their default values,
// changed by `overrides` ("Element=value;Element=value"); "-" as a value
// leaves the element out. An unknown element in `overrides` fails the test
// run, as a fixture typo would otherwise test nothing.
inline QByteArray record(QList<QPair<QString, QString>> elements, const QString& overrides) {
    for (const QString& pair : overrides.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        bool found = false;
        for (auto& element : elements) {
            if (element.first == name) {
                element.second = value;
                found = true;
            }
        }
        if (!found) qFatal("unknown element in fixture: %s", qPrintable(name));
    }
    QString text = QStringLiteral("\t\t<Record>\r\n");
    for (const auto& element : elements) {
        if (element.second == QLatin1String("-")) continue;
        text += QStringLiteral("\t\t\t<%1>%2</%1>\r\n").arg(element.first, element.second);
    }
    text += QStringLiteral("\t\t</Record>\r\n");
    return textcodec::toGbk(text, true);
}

}  // namespace uploadfixtures
