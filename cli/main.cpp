// huidantong-cli: the batch rules of the desktop program without clicking, over
// the same operations, for staff who prepare batches from other systems.
#include <QCoreApplication>
#include <QTextStream>

#include "BillCommands.h"
#include "CliSupport.h"
#include "ListCommands.h"
#include "MasterDataCommands.h"
#include "PayrollCommands.h"
#include "ReviewCommands.h"
#include "StoreCommands.h"
#include "TeamCommands.h"
#include "TerminalUi.h"
#include "TransferCommands.h"
#include "common/AppContext.h"
#include "common/ListData.h"
#include "masterdata/Employees.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/PayeeAccounts.h"
#include "masterdata/UserRemarks.h"
#include "shell/AppInfo.h"
#include "store/DBAccess.h"
#include "store/StoreLocation.h"
#include "uploadfile/UploadFileCheck.h"

namespace {

using namespace cli;

// Printed whole when no command is given, when the arguments cannot be parsed and when the command
// is unknown; standard output gets it only for --help. These lines are plain text that nothing
// here checks against kCommands, so a command that is added, renamed or given other options has to
// be changed in both places. The exit codes listed at the end are a promise to scripts and must
// stay in step with the constants the handlers return.
const char* const kProgramHelp =
    "用法: huidantong-cli [--db PATH|URI] [--yes] [--user NAME [--user-password-file F]]\n"
    "                     COMMAND [ARGS]\n"
    "\n"
    "汇单通命令行工具：与桌面程序相同的批量规则。\n"
    "\n"
    "Commands:\n"
    "  import-transfers LIST --payer ACCOUNT         导入批量转账清单\n"
    "  load-transfers FILE.plz                       上传文件导入\n"
    "  write-transfers OUT.plz [signing options]     生成上传文件\n"
    "  import-payroll LIST                           导入工资清单\n"
    "  load-payroll FILE.dfz                         代发工资上传文件导入\n"
    "  write-payroll OUT.dfz [signing options]       生成代发工资上传文件\n"
    "  import-bills-received LIST                    票据池托管/质押：上传文件导入\n"
    "  import-bills-issued LIST                      票据池出票：上传文件导入\n"
    "  write-bills-received OUT.pjz [signing options]  票据池托管/质押：生成上传文件\n"
    "  write-bills-issued OUT.pjz [signing options]  票据池出票：生成上传文件\n"
    "  export-list transfers|payroll|bills-received|bills-issued OUT.csv|OUT.xlsx\n"
    "                                                导出清单\n"
    "  list transfers|payroll|bills-received|bills-issued|payers|payees|\n"
    "       employees|purposes [--kind 0|1] [--find TEXT]\n"
    "  add-payer ACCOUNT NAME | delete-payer ACCOUNT  付款人账户维护\n"
    "  add-payee ACCOUNT NAME [--kind 1 --net-no N [--area-no A]]\n"
    "  delete-payee ACCOUNT [--kind 1]               收款人账户维护\n"
    "  add-employee ACCOUNT NAME CERT_TYPE CERT_NO\n"
    "  delete-employee ACCOUNT                       代发工资名册维护\n"
    "  add-purpose TEXT | delete-purpose TEXT        用途维护\n"
    "  export-payers FILE | import-payers FILE\n"
    "  export-purposes FILE | import-purposes FILE\n"
    "  verify FILE                                   检查上传文件 (plz, dfz, pjz)\n"
    "  review transfers|payroll|bills-received|bills-issued OUT.pdf  打印审核单\n"
    "  batches SET | restore-batch SET N             恢复以前的批次\n"
    "  history [--check] [transfers|payroll|bills-received|bills-issued]  生成记录\n"
    "  check-list transfers|payroll|bills-received|bills-issued LIST      检查清单\n"
    "  backup FILE | restore FILE                    备份、恢复数据库\n"
    "  copy-store FROM TO                            复制整个数据库（SQLite文件、PostgreSQL）\n"
    "  backups                                       桌面程序的自动备份\n"
    "  demo-cert                                     生成演示证书\n"
    "  store-info                                    数据库位置（仍为初始密码时一并提示）\n"
    "  enable-team NAME --password-file F [--approvals 2]  启用多用户（不可撤销）\n"
    "  add-user NAME ROLES --password-file F [--display 显示名]  添加用户\n"
    "  disable-user NAME | enable-user NAME          停用、启用用户\n"
    "  set-password NAME --password-file F           修改用户密码\n"
    "  list-users                                    用户列表\n"
    "  submit SET | approve SET | reject SET --reason TEXT  提交复核、复核通过、退回\n"
    "  status [SET]                                  批量状态\n"
    "  audit [--verify] [--since DATE]               审计日志\n"
    "\n"
    "LIST is a comma-separated list (.csv) or an Excel workbook (.xlsx, its first\n"
    "worksheet), told apart by content.\n"
    "\n"
    "Options:\n"
    "  --db PATH   the store: a SQLite file, or a team's store on a PostgreSQL\n"
    "              server, postgresql://USER@HOST[:PORT]/DBNAME (a URI with a\n"
    "              password is refused: libpq's password file ~/.pgpass gives\n"
    "              it, or it is asked for on the terminal without echo).\n"
    "              Default: the store named on one line of\n"
    "              $XDG_CONFIG_HOME/huidantong/store, else userdb.mdb beside this\n"
    "              program when it exists, else the user's own in\n"
    "              $XDG_DATA_HOME/huidantong, made on first use\n"
    "  --yes       answer OK to the questions the desktop program would ask;\n"
    "              without it a question stops the command as on Cancel\n"
    "  --user NAME the user on a team store, which every command but verify,\n"
    "              demo-cert and store-info needs there; the password is read\n"
    "              from the first line of --user-password-file F (- for standard\n"
    "              input) or from the terminal without echo\n"
    "  --help      this text; COMMAND --help describes one command\n"
    "  --version   the version of this program\n"
    "\n"
    "SET is transfers, payroll, bills-received or bills-issued.\n"
    "\n"
    "Messages go to standard error. Exit codes: 0 success, 1 failure (also a\n"
    "refused login), 2 usage error (also a team store without --user), 3 stopped\n"
    "at a question (no --yes).\n";

// One entry of the table below. Both pointers lead to string literals, which last for the whole
// run, so nothing is owned or freed. `name` must equal the word the user types, letter for letter,
// and the same word is compared again where the command is dispatched.
struct Command {
    const char* name;
    // Starts with the command's syntax, because main prints it straight after the program name and
    // common options, on the same line. It also ends with a line break of its own: the printing
    // code adds none, and a text without one would leave the shell's prompt behind its last word.
    const char* help;
};

// The gate for command names: main refuses a word that is missing here before it prepares or opens
// a store, even if a handler further down knows it. A new command therefore needs an entry here as
// well as a branch or handler. An entry that no handler claims runs through the whole chain in
// main and ends with its help text and kUsage. The order of entries has no effect on the lookup as
// long as the names are unique.
const Command kCommands[] = {
    {"import-transfers",
     "import-transfers LIST.csv|LIST.xlsx --payer ACCOUNT\n"
     "Replaces the batch with the records of a transfer list (7 fields a line, a\n"
     "heading line, at most 199 records), paid from the maintained payer account\n"
     "ACCOUNT, in one transaction. The payer gets the checks of the payer choice\n"
     "(a personal account cannot pay other-bank payees) before the batch is\n"
     "touched: a refused payer leaves the batch as it was.\n"
     "Fields: payee kind (0 at the bank, 1 another bank), payee account, payee\n"
     "name, payee bank name, clearing number (12 digits, other banks), amount,\n"
     "purpose. Lists are GBK text with CR LF line ends and no commas inside a\n"
     "field; the user guide (导入帮助) describes every field.\n"},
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
     "import-payroll LIST.csv|LIST.xlsx\n"
     "Replaces the payroll batch with the records of a payroll list (account,\n"
     "name, certificate type code, certificate number, amount; a heading line; at\n"
     "most 500 records), in one transaction; employees not yet registered are\n"
     "added, registered ones must agree. GBK text, CR LF line ends.\n"},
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
     "import-bills-received LIST.csv|LIST.xlsx\n"
     "Replaces the bills received (票据池托管/质押) with the records of a list (4\n"
     "fields a line: bill number, issue date, due date, amount; a heading line;\n"
     "at most 200 records), in one transaction. The bills issued stay as they are.\n"
     "GBK text, CR LF line ends.\n"},
    {"import-bills-issued",
     "import-bills-issued LIST.csv|LIST.xlsx\n"
     "Replaces the bills issued (票据池出票) with the records of a list (6 fields a\n"
     "line: issue date, due date, amount, payee name, payee account, payee bank;\n"
     "a heading line; at most 200 records), in one transaction. The bills\n"
     "received stay as they are. GBK text, CR LF line ends.\n"},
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
    {"export-list",
     "export-list transfers|payroll|bills-received|bills-issued OUT.csv|OUT.xlsx\n"
     "Writes the batch as the list its import reads, in the batch's order, with\n"
     "the heading the user guide shows: OUT.csv in code page 936 with CR LF line\n"
     "ends, or OUT.xlsx with identifiers as text and amounts as numbers with two\n"
     "decimals (a name without extension becomes .xlsx). Importing it again gives\n"
     "the same batch; a transfer list carries no payer, a payroll list no purpose.\n"
     "A record a CSV list cannot carry (a comma in a name) is refused by number.\n"},
    {"list",
     "list transfers|payroll|bills-received|bills-issued|payers|payees|employees|\n"
     "     purposes [--kind 0|1] [--find TEXT]\n"
     "Prints what the tab shows, tab-separated: the column headers, one line per\n"
     "row (running number first), and the six status-bar panels. For payees\n"
     "--kind chooses the in-bank (0, default) or other-bank (1) list. --find\n"
     "prints only the rows the tab's find box shows for TEXT (accounts, names\n"
     "and purposes containing it, case-insensitive; amounts as shown, their\n"
     "separators ignored), with their running numbers and the panels of the\n"
     "whole list.\n"},
    {"add-payer",
     "add-payer ACCOUNT NAME\n"
     "Adds a payer account (付款人账户维护, 新增): ACCOUNT of 22 digits, a card of\n"
     "19 digits or a cash-management account of 22 digits, \"-\" and 6 digits;\n"
     "NAME at most 42 characters. Import lists name their payer with --payer.\n"},
    {"delete-payer",
     "delete-payer ACCOUNT\n"
     "Deletes a payer account (删除) after the question; the batch-transfer rows\n"
     "paid from it stay as they are.\n"},
    {"add-payee",
     "add-payee ACCOUNT NAME [--kind 0|1] [--net-no NUMBER] [--area-no AREA]\n"
     "Adds a payee (收款人账户维护, 新增). --kind 0 (default): an account at\n"
     "恒川银行 of 19 or 22 digits. --kind 1: an account at another bank (digits and\n"
     "\"-\", at most 30) with its bank's 12-digit clearing number (--net-no) and,\n"
     "optionally, a 4-digit area number (--area-no).\n"},
    {"delete-payee",
     "delete-payee ACCOUNT [--kind 0|1]\n"
     "Deletes the payee of that kind (删除) after the question; batch-transfer\n"
     "rows that pay it stay as they are.\n"},
    {"add-employee",
     "add-employee ACCOUNT NAME CERT_TYPE CERT_NO\n"
     "Adds an employee to the payroll register (代发工资名册维护, 新增): a personal\n"
     "account of 19 digits, or of 22 digits with \"1\" as the 12th; CERT_TYPE the\n"
     "certificate type's code (1, 2 ...) or its name as the form lists it; with\n"
     "type 1 CERT_NO is an identity-card number (15 digits, or 17 digits and a\n"
     "digit or X).\n"},
    {"delete-employee",
     "delete-employee ACCOUNT\n"
     "Deletes an employee (删除) after the question, together with the\n"
     "employee's rows of the payroll batch.\n"},
    {"add-purpose",
     "add-purpose TEXT\nAdds a payment purpose (用途维护, 新增), at most 60 characters.\n"},
    {"delete-purpose",
     "delete-purpose TEXT\nDeletes a payment purpose (删除) after the question.\n"},
    {"export-payers", "export-payers FILE\nWrites the payer accounts as an AccountSet XML file.\n"},
    {"import-payers",
     "import-payers FILE\nReads payer accounts from an AccountSet XML file (GB2312): one\n"
     "Account element with AccountNO, Currency and AccountName per account.\n"},
    {"export-purposes",
     "export-purposes FILE\nWrites the payment purposes as UserRemark XML files of at most\n"
     "ten purposes (FILE, or FILE-1.xml, FILE-2.xml ... without its extension).\n"},
    {"import-purposes",
     "import-purposes FILE\nReads payment purposes from a UserRemark XML file (GB2312): one\n"
     "Remark element with a Value per purpose.\n"},
    {"review",
     "review transfers|payroll|bills-received|bills-issued OUT.pdf\n"
     "Writes the batch's review sheet (审核单) as an A4 PDF file: the title, the\n"
     "payer, the time printed, the count, the total in figures and in Chinese\n"
     "capitals, every record in the list's order with records that look like\n"
     "duplicates marked 重复, page subtotals and the signature lines, all read\n"
     "from one state of the store. Saved as upload files are: \".pdf\" added to a\n"
     "name without extension, an existing file replaced only with --yes, never\n"
     "the store itself, mode 0600.\n"},
    {"history",
     "history [--check] [transfers|payroll|bills-received|bills-issued]\n"
     "Prints the register of written upload files, newest first, tab-separated:\n"
     "time, data set, count, total, path, file state (存在, 已改变, 已不存在).\n"
     "--check checks every file again, as 重新检查 in the desktop's 生成记录: its\n"
     "SHA-256 against the one recorded when it was written, and the check of\n"
     "verify; the result is a last column. Exits 1 when a file was changed or\n"
     "fails that check; a file that is gone is listed but counts as no fault\n"
     "(it may have been uploaded and put away).\n"},
    {"batches",
     "batches transfers|payroll|bills-received|bills-issued\n"
     "Lists the batches that an import, a file load, 新建 or restore-batch\n"
     "replaced, kept in the store (the last ten of each data set), numbered 1..N\n"
     "newest first, tab-separated: number, time, reason (with the file read),\n"
     "user (on a team store), count, total.\n"},
    {"restore-batch",
     "restore-batch transfers|payroll|bills-received|bills-issued N\n"
     "Brings back the kept batch N of batches (恢复以前的批次): after the import's\n"
     "question when the data set holds records (--yes answers it), the current\n"
     "batch is kept in its turn and the kept one takes its place with every\n"
     "record as it was, in its order. On a team store only a maker may restore,\n"
     "while the batch is 制单中, and the restored batch is 制单中.\n"},
    {"check-list",
     "check-list transfers|payroll|bills-received|bills-issued LIST\n"
     "Reads the whole list as its import would, with the same rules and messages,\n"
     "and reports every record the import would refuse (its number, its line, the\n"
     "message) instead of stopping at the first. Checks that need the store (an\n"
     "employee registered with another name) read it as it is; nothing is\n"
     "changed. Exits 0 when every record passes, 1 otherwise.\n"},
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
    {"backup",
     "backup FILE\n"
     "Writes a copy of the store to FILE (\".mdb\" added when FILE has no\n"
     "extension), readable by its owner only. The copy is consistent even while\n"
     "汇单通 works on the store; it is written beside FILE first and takes its\n"
     "place only when complete. The store itself cannot be the target. A store\n"
     "on a PostgreSQL server is written as a SQLite file, which copy-store and\n"
     "restore read. The desktop program also keeps copies of its own (see\n"
     "backups).\n"},
    {"restore",
     "restore FILE\n"
     "Replaces the store's contents with the backup FILE after the question.\n"
     "FILE must be a store of this program (its tables are checked before\n"
     "anything changes); the store as it was is kept beside it as\n"
     "userdb-YYYYMMDD-HHMMSS.mdb. The login password is the backup's. A store on\n"
     "a PostgreSQL server is replaced in one transaction, its contents kept first\n"
     "as such a file in $XDG_DATA_HOME/huidantong. On a team store\n"
     "administrators only.\n"},
    {"copy-store",
     "copy-store FROM TO\n"
     "Copies the whole store FROM into the new store TO, each a SQLite file or a\n"
     "postgresql://USER@HOST[:PORT]/DBNAME URI, in either direction: every table\n"
     "and row (batches, master data, the register of written files, users and\n"
     "roles, the audit trail), in their order, so that a team store stays one and\n"
     "its trail still verifies. TO must be a file that does not exist yet (made\n"
     "readable by its owner only) or a database without tables. FROM is read in\n"
     "one snapshot, TO written in one transaction that commits only when every\n"
     "table's rows and every batch's count and total are the same on both sides;\n"
     "otherwise TO is left as it was. --db is not used; a team store FROM needs\n"
     "--user. A single desk's store moves to a team server with it.\n"},
    {"backups",
     "backups\n"
     "Lists the automatic copies of the store, oldest first: date and time,\n"
     "size, file, and 正常 or what the check of the copy found. The desktop\n"
     "program writes one when a run changed the store, on exit, into backups/\n"
     "beside the store (for a store on a PostgreSQL server, backups/ in the\n"
     "user's data folder), and keeps the last seven; restore one with restore.\n"
     "Exits 1 when a copy fails its check.\n"},
    {"demo-cert",
     "demo-cert\n"
     "Makes the demo certificate demo-kwn.p12 (password demo1234) in the\n"
     "certificate folder of the store in use and prints where it is. It is\n"
     "self-signed and labelled DEMO ONLY: for trying the program, never accepted\n"
     "by the bank. A folder that holds a certificate already is left as it is.\n"},
    {"enable-team",
     "enable-team NAME --password-file F [--approvals 1|2]\n"
     "Turns a single store into a team store, for good: NAME becomes its first\n"
     "user, an administrator, with the password of the first line of F (or typed\n"
     "on the terminal; 1 to 8 letters or digits, as the login password). From\n"
     "then on every command needs --user, and the one login password no longer\n"
     "opens the store. --approvals 2 makes every batch need two checkers.\n"},
    {"add-user",
     "add-user NAME ROLES --password-file F [--display 显示名]\n"
     "Adds a user (administrators only). ROLES: maker (制单), checker (复核),\n"
     "admin (管理), one or more joined by commas (maker,checker).\n"},
    {"disable-user",
     "disable-user NAME\nA disabled user cannot log in (administrators only); the last\n"
     "administrator cannot be disabled.\n"},
    {"enable-user", "enable-user NAME\nLets a disabled user log in again (administrators only).\n"},
    {"set-password",
     "set-password NAME --password-file F\nSets a user's password: administrators for every\n"
     "user, every user for themself.\n"},
    {"list-users", "list-users\nPrints the users: name, display name, roles, enabled or not.\n"},
    {"submit",
     "submit transfers|payroll|bills-received|bills-issued\n"
     "A maker hands the batch to the checkers (制单中 -> 待复核). While 待复核 or\n"
     "已复核 nothing changes the batch; reject reopens it.\n"},
    {"approve",
     "approve transfers|payroll|bills-received|bills-issued\n"
     "A checker who neither made, changed nor submitted the batch approves it\n"
     "(待复核 -> 已复核, after two checkers where the store needs two). The\n"
     "approval holds for the content submitted: the writer writes only that.\n"},
    {"reject",
     "reject transfers|payroll|bills-received|bills-issued --reason TEXT\n"
     "Sends the batch back to 制单中 with a reason, shown by status until the\n"
     "next submit; approvals are void.\n"},
    {"status",
     "status [transfers|payroll|bills-received|bills-issued]\n"
     "Prints the state of each batch: who made, submitted and approved it and\n"
     "when, a rejection's reason, and the content digest.\n"},
    {"audit",
     "audit [--verify] [--since DATE]\n"
     "Prints the audit trail, tab-separated, oldest first (from DATE on, as\n"
     "2027-01-31 or 2027-01-31T09:00:00). Each entry carries the SHA-256 of the\n"
     "previous one with its own fields. --verify checks the whole chain and\n"
     "names the first entry that was changed or removed, and that the last\n"
     "hash the register kept of each written file is still in the trail (entries\n"
     "cut from the end); exits 1 then.\n"},
    {"store-info",
     "store-info\n"
     "Prints where the store in use is. While the store still has the initial\n"
     "login password, says that password too: change it after the first login.\n"},
};

// Searches the table from the top for an exact, case-sensitive match, so "List" does not find
// "list". The pointer leads into the static table and stays valid until the program ends; the
// caller must test it for null before using `help`.
const Command* findCommand(const QString& name) {
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

// Prints one list, chosen by the second positional word. The batches go through the reload
// functions, and reloadTransfers also sets the panels and the batch payer in `ctx`; the
// master-data lists are read straight from `ctx.db`. kUsage is returned without a text of its own,
// because main answers it with the command's help. A new list needs a branch here and its name in
// both help texts.
int runList(AppContext& ctx, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    const QString what = args.positional[1];
    // --kind has a meaning for payees only, so the other lists refuse it instead of ignoring it.
    // "list payers --kind 1" ends here before a list is read, while "list payers" goes on.
    if (!args.kind.isEmpty() && what != QLatin1String("payees")) return kUsage;
    const QString& find = args.find;
    if (what == QLatin1String("transfers")) {
        printList(reloadTransfers(ctx), find);
    } else if (what == QLatin1String("payroll")) {
        printList(reloadPayroll(ctx), find);
    } else if (const auto bills = billListKind(what)) {
        printList(reloadBills(ctx, *bills), find);
    } else if (what == QLatin1String("payers")) {
        printList(payAccList(ctx.db), find);
    } else if (what == QLatin1String("payees")) {
        // An empty value means the option was not given and leads to the in-bank list, the same as
        // "0". "2" must be refused here, since the expression below would take anything but "1"
        // for in-bank.
        if (!args.kind.isEmpty() && args.kind != QLatin1String("0") &&
            args.kind != QLatin1String("1"))
            return kUsage;
        printList(payeeAccList(ctx.db, args.kind == QLatin1String("1") ? PayeeKind::OtherBank
                                                                       : PayeeKind::InBank),
                  find);
    } else if (what == QLatin1String("employees")) {
        printList(employeeList(ctx.db), find);
    } else if (what == QLatin1String("purposes")) {
        printList(userRemarkList(ctx.db), find);
    } else {
        return kUsage;
    }
    return kOk;
}

// Checks one upload file from its path alone: no store, no login and no TerminalUi take part,
// which is why main can call it so early. What the check learned goes to standard output as
// tab-separated lines, the verdict or the failure to standard error, so the lines can be piped on
// without it.
int runVerify(const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    const UploadFileCheck check = checkUploadFile(args.positional[1]);
    // The signer is shown whenever the check found one, so a file that fails for another reason
    // still tells whose certificate it carries. An empty subject leaves out all three lines.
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
    // Flushed before anything goes to standard error. Both streams are often the same terminal,
    // and without the flush the verdict could appear above the lines it belongs to.
    out().flush();
    if (!check.ok) {
        err() << check.failure << Qt::endl;
        return kFailed;
    }
    err() << "文件检查通过" << Qt::endl;
    return kOk;
}

}  // namespace

// Works from what needs least to what needs most: arguments, version and help first, then verify,
// which needs no store, then the commands that handle a store as a whole, and last those that run
// over an open connection. A command placed too late in this order would demand a store or a login
// that it does not need; one placed too early would run without the login. Each stage returns at
// once when it has dealt with the command, so code further down may rely on the earlier checks.
int main(int argc, char** argv) {
    // Has to exist before the arguments are read and stay alive to the end, because arguments()
    // and applicationDirPath() below take their answers from the application object.
    const auto app = makeApplication(argc, argv);
    Args args;
    QString error;
    // mid(1) drops the program's own name, so the first positional word is the command. The
    // handlers count that word too: "submit payroll" has two positional words, which is why a
    // command with one argument tests for a size of 2.
    if (!parseArgs(app->arguments().mid(1), &args, &error)) {
        err() << "huidantong-cli: " << error << "\n" << kProgramHelp << Qt::flush;
        return kUsage;
    }
    // Answered before the command is looked at, so --version wins over --help and over a command
    // given with it, even an unknown one.
    if (args.version) {
        out() << "huidantong-cli " << appVersionText() << Qt::endl;
        return kOk;
    }
    // No command at all is a success with --help and a usage error without it, and the stream
    // follows: help that was asked for goes to standard output, where it can be paged, and help
    // shown because of a mistake goes to standard error.
    if (args.positional.isEmpty()) {
        (args.help ? out() : err()) << kProgramHelp << Qt::flush;
        if (args.help)
            out() << "\n"
                  << storeInUseText(storeLocation(QCoreApplication::applicationDirPath(), args.db))
                  << Qt::endl;
        return args.help ? kOk : kUsage;
    }
    const QString name = args.positional[0];
    // Looked up before prepareStore, so a misspelt name ends without a store being prepared. After
    // the null check below, `command` can be used down to the end of main.
    const Command* command = findCommand(name);
    if (!command) {
        err() << "huidantong-cli: unknown command " << name << "\n" << kProgramHelp << Qt::flush;
        return kUsage;
    }
    if (args.help) {
        out() << "用法: huidantong-cli [--db PATH] [--yes] " << command->help << Qt::flush;
        return kOk;
    }
    // Prints the command's own syntax and hands back kUsage, so a call can stand directly in a
    // return statement. It reads `command` through a reference and must stay below the null check.
    // Handlers need not know the help text: they return kUsage, and main turns it into this
    // output.
    auto usage = [&] {
        err() << "用法: huidantong-cli [--db PATH] [--yes] " << command->help << Qt::flush;
        return kUsage;
    };

    // Done before prepareStore and the login: checking a file must work on a machine without a
    // store, and for a team without --user.
    if (name == QLatin1String("verify")) {
        const int rc = runVerify(args);
        return rc == kUsage ? usage() : rc;
    }

    const QString appDir = QCoreApplication::applicationDirPath();
    // One object serves the whole run, because its message count and its declined flag are read
    // after the command to decide about the closing line. It is declared before `db` and `ctx`,
    // which are given access to it, and so is destroyed after them.
    TerminalUi ui(args.yes);
    // Takes its stores from the positional words and not from --db, so it is handled before the
    // location for --db is resolved. The three words are the command, FROM and TO.
    if (name == QLatin1String("copy-store")) {
        if (args.positional.size() != 3) return usage();
        // The login is for FROM, the store that gets read. If FROM is a single store or does not
        // open, nothing comes back and runCopyStore goes on, with the second case left for it to
        // report.
        if (const auto refused =
                logInForStoreCommand(storeLocation(appDir, args.positional[1]), ui, args))
            return *refused;
        return runCopyStore(ui, args);
    }
    const StoreLocation where = storeLocation(appDir, args.db);
    if (!prepareStore(where, ui)) return kFailed;
    // runStoreCommand below carries out both commands itself, so the login has to be settled
    // before it is called. The login uses a connection of its own, since `db` is not opened until
    // after the store commands.
    if (name == QLatin1String("backup") || name == QLatin1String("restore"))
        if (const auto refused = logInForStoreCommand(where, ui, args)) return *refused;
    // Nothing means that the command is not a store command and goes on to the connection below.
    // An engaged result ends main here, success included.
    if (const auto store = runStoreCommand(where, ui, args)) {
        if (*store == kUsage) return usage();
        // A last resort so that a failure is not silent. It is skipped when ui.message was called
        // or a question was declined, as the user has then been told. Text written straight to
        // err() is not counted, so a handler that explains itself that way is followed by this
        // line as well.
        if (*store != kOk && ui.messageCount() == 0 && !ui.declined())
            err() << "huidantong-cli: " << name << " failed" << Qt::endl;
        return *store;
    }
    DBAccess db(where.storePath, &ui);
    // A fatal store error ends the process on the spot with the failure code. std::exit does not
    // return to main, so the rest of the command is not run and the destructors of main's local
    // objects are not called. The probe in logInForStoreCommand sets an empty handler instead.
    db.setFatalHandler([] { std::exit(kFailed); });
    if (!db.connect()) return kFailed;
    // enable-team runs on a single store, and refuses on a team store.
    if (name != QLatin1String("enable-team"))
        if (const auto refused = logInIfTeam(db, ui, args)) return *refused;
    // Built after the login, so a refused user gets no further than the connection. It is given
    // the open store, the terminal and the program's folder, and the commands below work through
    // it.
    AppContext ctx(db, ui, appDir);

    // Starts as a usage error, so that a name listed in kCommands but claimed by no branch below
    // ends with its help and not with a false success.
    int rc = kUsage;
    // Each group looks at the name and gives nothing when it is not its own, so the next one is
    // tried; the first that answers wins. "import-transfers" passes runTeamCommand and is taken by
    // runTransferCommand, and the later groups are not asked. The condition tests whether there is
    // a result, not its value: an optional holding kOk counts as true, so a success does not fall
    // through to the next group.
    if (const auto team = runTeamCommand(db, ui, args)) {
        rc = *team;
    } else if (const auto transfers = runTransferCommand(ctx, ui, args)) {
        rc = *transfers;
    } else if (name == QLatin1String("import-payroll")) {
        // The payroll functions return a plain exit code, with no way to say that the command is
        // not theirs, so the name has to be compared here before the call.
        rc = runImportPayroll(ctx, ui, args);
    } else if (name == QLatin1String("load-payroll")) {
        rc = runLoadPayroll(ctx, ui, args);
    } else if (name == QLatin1String("write-payroll")) {
        rc = runWritePayroll(ctx, ui, args);
    } else if (const auto bills = runBillCommand(ctx, ui, args)) {
        rc = *bills;
    } else if (const auto lists = runListCommand(ctx, ui, args)) {
        rc = *lists;
    } else if (const auto review = runReviewCommand(ctx, ui, args)) {
        rc = *review;
    } else if (const auto masterData = runMasterDataCommand(db, ui, args)) {
        rc = *masterData;
    } else if (name == QLatin1String("list")) {
        rc = runList(ctx, args);
    }
    // Turns a bare kUsage from the handlers above into the help text. "submit foo" shows the path:
    // isDataSet refuses "foo", runTeamCommand returns kUsage, and the user sees the syntax of
    // submit. A login refused for lack of --user has returned earlier and does not get here.
    if (rc == kUsage) return usage();
    // Every failure says why on standard error; a path that gave none still
    // says which command failed.
    if (rc != kOk && ui.messageCount() == 0 && !ui.declined())
        err() << "huidantong-cli: " << name << " failed" << Qt::endl;
    // Passed on unchanged, so a stop at a declined question keeps its own code: import-transfers,
    // for one, returns kDeclined then, and no "failed" line is added to it.
    return rc;
}
