#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What the platform can tell about itself, for the About box: operating
// system, kernel, processor, memory and the versions of the libraries the
// program runs on.
struct SystemFact {
    QString name;  // "操作系统", "内存", ...
    QString value;
};

// Facts that cannot be read are left out. `procDir` is where the kernel's
// process information is mounted.
QList<SystemFact> systemInfo(const QString& procDir = QStringLiteral("/proc"));

// Where the program's data is: the store in use and the folders searched for
// certificate files (StoreLocation), for the same window.
QList<SystemFact> dataFacts(const QString& storePath, const QString& appDir);

// The processor from the text of cpuinfo: model and number of logical
// processors; empty when the text names neither.
QString processorDescription(const QByteArray& cpuinfo);
// Total and available memory from the text of meminfo; empty without a total.
QString memoryDescription(const QByteArray& meminfo);
// "20914" -> "2.9.14", the form in which libxml2 reports its version.
QString libxmlVersionText(const QString& number);
