/*
 * Takes a PostgreSQL connection URI apart into user, host, port and database name, and masks
 * passwords in one that is to be shown. The parser cuts pieces off in a fixed order: scheme, user
 * part, query, then path and server. It splits on delimiters while the text is still
 * percent-encoded and decodes names afterwards, so an encoded delimiter stays part of its name.
 * The masking works on the raw text without parsing it, so it also handles URIs the parser
 * refuses.
 */
#include "store/PgUri.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace {

const QString kForm = QStringLiteral("postgresql://用户名@服务器[:端口]/数据库名");

QString decoded(const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

// Always gives false, so a caller can set the message and leave in one return; a null `error` is
// allowed.
bool refuse(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

QString malformed(const QString& what) {
    return QStringLiteral("数据库地址不正确：%1。数据库地址应写作 %2").arg(what, kForm);
}

}  // namespace

bool isPgUri(const QString& store) {
    return store.startsWith(QLatin1String("postgresql://")) ||
           store.startsWith(QLatin1String("postgres://"));
}

bool parsePgUri(const QString& uri, PgUri* out, QString* error) {
    if (!isPgUri(uri)) return refuse(error, malformed(QStringLiteral("应以 postgresql:// 开头")));
    QString rest = uri.mid(uri.indexOf(QLatin1String("://")) + 3);

    // The user part ends at the first "@" before any "/", as libpq reads it:
    // whatever libpq would take for a password is refused here.
    const int at = rest.indexOf(QLatin1Char('@'));
    const int slash = rest.indexOf(QLatin1Char('/'));
    QString userInfo;
    if (at >= 0 && (slash < 0 || at < slash)) {
        userInfo = rest.left(at);
        rest = rest.mid(at + 1);
    }
    const QString kNoPassword = QStringLiteral(
        "数据库地址中不能写密码：命令行上的密码，本机的其他用户也能看到。"
        "请把密码写在 PostgreSQL 的密码文件（~/.pgpass）中，或在连接时按提示输入");
    // Tested before decoding: a user name holding an encoded colon (%3A) passes, a literal one is
    // refused.
    if (userInfo.contains(QLatin1Char(':'))) return refuse(error, kNoPassword);

    QString query;
    const int question = rest.indexOf(QLatin1Char('?'));
    // The query goes before the path is looked for, since a socket folder in it (host=/tmp) has
    // slashes of its own.
    if (question >= 0) {
        query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    PgUri parsed;
    QString socketHost;
    QString portParameter;
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        // Keys are decoded before they are compared, so an encoded spelling such as %70assword is
        // refused too.
        const QString key = decoded(eq < 0 ? pair : pair.left(eq));
        if (key == QLatin1String("password")) return refuse(error, kNoPassword);
        if (key == QLatin1String("host")) socketHost = decoded(pair.mid(eq + 1));
        if (key == QLatin1String("port")) portParameter = decoded(pair.mid(eq + 1));
    }

    const int pathStart = rest.indexOf(QLatin1Char('/'));
    const QString hostPort = pathStart < 0 ? rest : rest.left(pathStart);
    const QString path = pathStart < 0 ? QString() : rest.mid(pathStart + 1);

    parsed.user = decoded(userInfo);
    if (parsed.user.isEmpty()) return refuse(error, malformed(QStringLiteral("缺少用户名")));
    parsed.dbName = decoded(path);
    if (parsed.dbName.isEmpty()) return refuse(error, malformed(QStringLiteral("缺少数据库名")));

    QString host = hostPort;
    QString port;
    // The address has colons itself, so the port is what follows the bracket: "[::1]:5433" gives
    // host "::1" and port "5433".
    if (host.startsWith(QLatin1Char('['))) {  // an IPv6 address
        const int close = host.indexOf(QLatin1Char(']'));
        if (close < 0) return refuse(error, malformed(QStringLiteral("服务器地址不完整")));
        port = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!port.isEmpty() && !port.startsWith(QLatin1Char(':')))
            return refuse(error, malformed(QStringLiteral("服务器地址不完整")));
        port = port.mid(1);
    } else {
        const int colon = host.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
        }
        host = decoded(host);
    }
    // Several servers in one URI would leave it open which one holds the store.
    if (host.contains(QLatin1Char(',')) || socketHost.contains(QLatin1Char(',')))
        return refuse(error, malformed(QStringLiteral("只能写一个服务器")));
    // A port parameter wins over the one written after the server, and passes the same check.
    if (!portParameter.isEmpty()) port = portParameter;
    if (!port.isEmpty()) {
        // Checked digit by digit because toInt would also take a sign or spaces; anything else
        // becomes 0 and fails the range test below.
        const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](QChar c) {
                                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                            });
        const int number = digits ? port.toInt() : 0;
        if (number < 1 || number > 65535)
            return refuse(error, malformed(QStringLiteral("端口应为 1 至 65535 之间的数字")));
        parsed.port = number;
    }
    parsed.host = socketHost.isEmpty() ? host : socketHost;
    // Written only on success: after a refusal the caller's `out` is unchanged.
    if (out) *out = parsed;
    return true;
}

QString shownPgUri(const QString& uri) {
    QString shown = uri;
    const int scheme = shown.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        const int start = scheme + 3;
        const int slash = shown.indexOf(QLatin1Char('/'), start);
        // The last "@" before the path, unlike the parser's first, so a password containing "@" is
        // masked whole: "u:p@q@h/db" becomes "u:***@h/db".
        const int at = shown.lastIndexOf(QLatin1Char('@'), slash < 0 ? -1 : slash);
        if (at >= start) {
            const int colon = shown.indexOf(QLatin1Char(':'), start);
            if (colon >= 0 && colon < at)
                shown.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
        }
    }
    // The value ends at the next "&", so later parameters stay readable.
    static const QRegularExpression password(QStringLiteral("([?&](?:password|%70assword)=)[^&]*"),
                                             QRegularExpression::CaseInsensitiveOption);
    shown.replace(password, QStringLiteral("\\1***"));
    return shown;
}
