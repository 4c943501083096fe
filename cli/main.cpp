// huidantong-cli: the batch rules of the desktop program without clicking, over
// the same operations, for staff who prepare batches from other systems.
#include <QCoreApplication>
#include <QTextStream>

#include "BillCommands.h"
#include "CliSupport.h"
#include "MasterDataCommands.h"
#include "PayrollCommands.h"
#include "TerminalUi.h"
#include "TransferCommands.h"
#include "common/AppContext.h"
#include "common/ListData.h"
#include "masterdata/Employees.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/PayeeAccounts.h"
#include "masterdata/UserRemarks.h"
#include "signing/UploadFileCheck.h"
#include "store/DBAccess.h"
#include "store/StoreLocation.h"

namespace {

using namespace cli;

const char* const kProgramHelp =
    "用法: huidantong-cli [--db PATH] [--yes] COMMAND [ARGS]\n"
    "\n"
    "汇单通命令行工具：与桌面程序相同的批量规则。\n"
    "\n"
    "Commands:\n"
    "  import-transfers FILE.csv --payer ACCOUNT     导入批量转账清单\n"
    "  load-transfers FILE.plz                       上传文件导入\n"
    "  write-transfers OUT.plz [signing options]     生成上传文件\n"
    "  import-payroll FILE.csv                       导入工资清单\n"
    "  load-payroll FILE.dfz                         代发工资上传文件导入\n"
    "  write-payroll OUT.dfz [signing options]       生成代发工资上传文件\n"
    "  import-bills-received FILE.csv                票据池托管/质押：上传文件导入\n"
    "  import-bills-issued FILE.csv                  票据池出票：上传文件导入\n"
    "  write-bills-received OUT.pjz [signing options]  票据池托管/质押：生成上传文件\n"
    "  write-bills-issued OUT.pjz [signing options]  票据池出票：生成上传文件\n"
    "  list transfers|payroll|bills-received|bills-issued|payers|payees|\n"
    "       employees|purposes [--kind 0|1]\n"
    "  export-payers FILE | import-payers FILE\n"
    "  export-purposes FILE | import-purposes FILE\n"
    "  verify FILE                                   检查上传文件 (plz, dfz, pjz)\n"
    "\n"
    "Options:\n"
    "  --db PATH   the store (default: userdb.mdb beside this program when it\n"
    "              exists, else the user's own in $XDG_DATA_HOME/huidantong,\n"
    "              made on first use)\n"
    "  --yes       answer OK to the questions the desktop program would ask;\n"
    "              without it a question stops the command as on Cancel\n"
    "  --help      this text; COMMAND --help describes one command\n"
    "\n"
    "Messages go to standard error. Exit codes: 0 success, 1 failure,\n"
    "2 usage error, 3 stopped at a question (no --yes).\n";

struct Command {
    const char* name;
    const char* help;
};

const Command kCommands[] = {
    {"import-transfers",
     "import-transfers FILE.csv --payer ACCOUNT\n"
     "Replaces the batch with the records of a transfer list (7 fields a line, a\n"
     "heading line, at most 199 records), paid from the maintained payer account\n"
     "ACCOUNT, in one transaction. The payer gets the checks of the payer choice\n"
     "(a personal account cannot pay other-bank payees) before the batch is\n"
     "touched: a refused payer leaves the batch as it was.\n"},
    {"load-transfers",
     "load-transfers FILE.plz\n"
     "Replaces the batch with the records of a transfer upload file, in one\n"
     "transaction; payer accounts not yet maintained are added.\n"},
    {"write-transfers",
     "write-transfers OUT.plz [--cert FILE.p12 | --token LABEL [--module PATH]]\n"
     "                [--pin-file FILE]\n"
     "Writes the batch as a signed upload file. Without --cert or --token the\n"
     "certificates of the certs/ folders (beside this program and in\n"
     "$XDG_DATA_HOME/huidantong) and of the USB keys are offered. The PIN or\n"
     "password is read from the first line of --pin-file, or from the terminal\n"
     "without echo; never from an argument.\n"},
    {"import-payroll",
     "import-payroll FILE.csv\n"
     "Replaces the payroll batch with the records of a payroll list (account,\n"
     "name, certificate type code, certificate number, amount; a heading line; at\n"
     "most 500 records), in one transaction; employees not yet registered are\n"
     "added, registered ones must agree.\n"},
    {"load-payroll",
     "load-payroll FILE.dfz\n"
     "Replaces the payroll batch with the records of a payroll upload file, in\n"
     "one transaction; employees not yet registered are added.\n"},
    {"write-payroll",
     "write-payroll OUT.dfz [--cert FILE.p12 | --token LABEL [--module PATH]]\n"
     "              [--pin-file FILE]\n"
     "Writes the payroll batch as a signed upload file, with the signing options\n"
     "of write-transfers.\n"},
    {"import-bills-received",
     "import-bills-received FILE.csv\n"
     "Replaces the bills received (票据池托管/质押) with the records of a list (4\n"
     "fields a line: bill number, issue date, due date, amount; a heading line;\n"
     "at most 200 records), in one transaction. The bills issued stay as they are.\n"},
    {"import-bills-issued",
     "import-bills-issued FILE.csv\n"
     "Replaces the bills issued (票据池出票) with the records of a list (6 fields a\n"
     "line: issue date, due date, amount, payee name, payee account, payee bank;\n"
     "a heading line; at most 200 records), in one transaction. The bills\n"
     "received stay as they are.\n"},
    {"write-bills-received",
     "write-bills-received OUT.pjz [--cert FILE.p12 | --token LABEL [--module PATH]]\n"
     "                [--pin-file FILE]\n"
     "Writes the bills received as a signed upload file; signing as for\n"
     "write-transfers.\n"},
    {"write-bills-issued",
     "write-bills-issued OUT.pjz [--cert FILE.p12 | --token LABEL [--module PATH]]\n"
     "                [--pin-file FILE]\n"
     "Writes the bills issued as a signed upload file; signing as for\n"
     "write-transfers.\n"},
    {"list",
     "list transfers|payroll|bills-received|bills-issued|payers|payees|employees|\n"
     "     purposes [--kind 0|1]\n"
     "Prints what the tab shows, tab-separated: the column headers, one line per\n"
     "row (running number first), and the six status-bar panels. For payees\n"
     "--kind chooses the in-bank (0, default) or other-bank (1) list.\n"},
    {"export-payers", "export-payers FILE\nWrites the payer accounts as an AccountSet XML file.\n"},
    {"import-payers", "import-payers FILE\nReads payer accounts from an AccountSet XML file.\n"},
    {"export-purposes",
     "export-purposes FILE\nWrites the payment purposes as UserRemark XML files of at most\n"
     "ten purposes (FILE, or FILE-1.xml, FILE-2.xml ... without its extension).\n"},
    {"import-purposes",
     "import-purposes FILE\nReads payment purposes from a UserRemark XML file.\n"},
    {"verify",
     "verify FILE\n"
     "Checks a written upload file: well-formed, signature valid, the signer\n"
     "one the writer chooses (subject with OU=KWN, valid at the signing time),\n"
     "the signed digest equal to the digest of the upload document rebuilt from\n"
     "the file, the certificate code that of the signer, the summary's count and\n"
     "total equal to the records. Prints the signer's subject and serial number;\n"
     "exits 0 only when all of that holds, naming the first thing that does not.\n"
     "The certificate chain is not checked against the bank's root, which is\n"
     "not available offline: the bank's own check is still to come.\n"},
};

const Command* findCommand(const QString& name) {
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

int runList(AppContext& ctx, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    const QString what = args.positional[1];
    if (!args.kind.isEmpty() && what != QLatin1String("payees")) return kUsage;
    if (what == QLatin1String("transfers")) {
        printList(reloadTransfers(ctx));
    } else if (what == QLatin1String("payroll")) {
        printList(reloadPayroll(ctx));
    } else if (const auto bills = billListKind(what)) {
        printList(reloadBills(ctx, *bills));
    } else if (what == QLatin1String("payers")) {
        printList(payAccList(ctx.db));
    } else if (what == QLatin1String("payees")) {
        if (!args.kind.isEmpty() && args.kind != QLatin1String("0") &&
            args.kind != QLatin1String("1"))
            return kUsage;
        printList(payeeAccList(ctx.db, args.kind == QLatin1String("1") ? PayeeKind::OtherBank
                                                                       : PayeeKind::InBank));
    } else if (what == QLatin1String("employees")) {
        printList(employeeList(ctx.db));
    } else if (what == QLatin1String("purposes")) {
        printList(userRemarkList(ctx.db));
    } else {
        return kUsage;
    }
    return kOk;
}

int runVerify(const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    const UploadFileCheck check = checkUploadFile(args.positional[1]);
    if (!check.signerSubject.isEmpty()) {
        out() << "签名证书\t" << check.signerSubject << '\n';
        out() << "证书序列号\t" << check.signerSerialHex << '\n';
        // Only the bank holds the root its certificates chain to.
        out() << "证书链\t未检查（离线时没有银行的根证书，本检查不能代替银行的验证）" << '\n';
    }
    if (check.ok) {
        out() << "总笔数\t" << check.records << '\n';
        out() << "总金额\t" << check.total << '\n';
    }
    out().flush();
    if (!check.ok) {
        err() << check.failure << Qt::endl;
        return kFailed;
    }
    err() << "文件检查通过" << Qt::endl;
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Args args;
    QString error;
    if (!parseArgs(app.arguments().mid(1), &args, &error)) {
        err() << "huidantong-cli: " << error << "\n" << kProgramHelp << Qt::flush;
        return kUsage;
    }
    if (args.positional.isEmpty()) {
        (args.help ? out() : err()) << kProgramHelp << Qt::flush;
        return args.help ? kOk : kUsage;
    }
    const QString name = args.positional[0];
    const Command* command = findCommand(name);
    if (!command) {
        err() << "huidantong-cli: unknown command " << name << "\n" << kProgramHelp << Qt::flush;
        return kUsage;
    }
    if (args.help) {
        out() << "用法: huidantong-cli [--db PATH] [--yes] " << command->help << Qt::flush;
        return kOk;
    }
    auto usage = [&] {
        err() << "用法: huidantong-cli [--db PATH] [--yes] " << command->help << Qt::flush;
        return kUsage;
    };

    if (name == QLatin1String("verify")) {
        const int rc = runVerify(args);
        return rc == kUsage ? usage() : rc;
    }

    const QString appDir = QCoreApplication::applicationDirPath();
    const StoreLocation where = storeLocation(appDir, args.db);
    TerminalUi ui(args.yes);
    if (!prepareStore(where, ui)) return kFailed;
    DBAccess db(where.storePath, &ui);
    db.setFatalHandler([] { std::exit(kFailed); });
    if (!db.connect()) return kFailed;
    AppContext ctx(db, ui, appDir);

    int rc = kUsage;
    if (const auto transfers = runTransferCommand(ctx, ui, args)) {
        rc = *transfers;
    } else if (name == QLatin1String("import-payroll")) {
        rc = runImportPayroll(ctx, ui, args);
    } else if (name == QLatin1String("load-payroll")) {
        rc = runLoadPayroll(ctx, ui, args);
    } else if (name == QLatin1String("write-payroll")) {
        rc = runWritePayroll(ctx, ui, args);
    } else if (const auto bills = runBillCommand(ctx, ui, args)) {
        rc = *bills;
    } else if (const auto masterData = runMasterDataCommand(db, ui, args)) {
        rc = *masterData;
    } else if (name == QLatin1String("list")) {
        rc = runList(ctx, args);
    }
    if (rc == kUsage) return usage();
    // Every failure says why on standard error; a path that gave none still
    // says which command failed.
    if (rc != kOk && ui.messageCount() == 0 && !ui.declined())
        err() << "huidantong-cli: " << name << " failed" << Qt::endl;
    return rc;
}
