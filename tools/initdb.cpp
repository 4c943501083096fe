// huidantong-initdb PATH [--password P]: creates a fresh store.
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "store/Schema.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    auto usage = [&err] {
        err << "usage: huidantong-initdb PATH [--password P]\n"
            << "Creates a new store at PATH with its tables, reference rows and the\n"
            << "initial login password (default " << schema::kDefaultPassword << ").\n"
            << "An existing file is never touched.\n";
    };
    QString path;
    QString password = schema::kDefaultPassword;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            usage();
            return 0;
        }
        if (args[i] == QLatin1String("--password") && i + 1 < args.size()) {
            password = args[++i];
        } else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            path = args[i];
        } else {
            usage();
            return 2;
        }
    }
    if (path.isEmpty()) {
        usage();
        return 2;
    }
    QString error;
    if (!schema::createStore(path, password, &error)) {
        err << "huidantong-initdb: " << error << "\n";
        return 1;
    }
    return 0;
}
