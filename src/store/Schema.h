#pragma once

#include <QString>
#include <QStringList>

// The store's tables and reference rows. Stores are made whole and fresh: by
// `huidantong-initdb`, by the first start on a per-user store (StoreLocation)
// and by tests. A store of an earlier version is brought up to this one when it
// is opened, so older stores keep working; a store whose schema is not one the
// program makes is refused. How each of these is done is the back end's
// (SqliteSchema.h for the SQLite file).
namespace schema {

// 1: the tables of the batches, master data and login; 2: the register of
// written upload files (written_file); 3: the choosers' folders
// (chooser_folder); 4: users, batch states and approvals of a team store, and
// the audit trail of every store (app_user ... audit_log, written_file's
// audit_hash); 5: the batches replaced lately (replaced_batch,
// replaced_record). A store of a later version is refused.
constexpr int kVersion = 5;
// The reference rows every fresh store holds, on every engine.
inline const char* const kReferenceRows = R"sql(
insert into acc_currency values('01', '人民币');
insert into acc_currency values('13', '港币');
insert into acc_currency values('14', '美元');
insert into acc_currency values('27', '日元');
insert into acc_currency values('38', '欧元');

-- The employee screens store the 1-based position in the list ordered by
-- code, so the codes are "1" to "9": one digit keeps text order and number
-- order the same.
insert into cert_type values('1', '居民身份证');
insert into cert_type values('2', '护照');
insert into cert_type values('3', '军官证');
insert into cert_type values('4', '士兵证');
insert into cert_type values('5', '港澳居民来往内地通行证');
insert into cert_type values('6', '台湾同胞来往内地通行证');
insert into cert_type values('7', '临时居民身份证');
insert into cert_type values('8', '户口簿');
insert into cert_type values('9', '其他证件');

insert into tran_acc_type values('0', '行内');
insert into tran_acc_type values('1', '行外');
)sql";

// Every table of the program's schema, in the order the statements that make
// a fresh store create them: read once from those statements (SqliteSchema.cpp),
// so that a table added there is known here, to a whole copy of the store
// too. Each engine's schema has these tables and no other of the program's
// (PostgreSQL keeps its version in a table of its own, store_version, which
// is not one of them).
const QStringList& tableNames();

// The amount column of each batch's table, in fen, with the batch's title:
// what a whole copy totals on both sides before it commits.
struct BatchAmount {
    const char* table;
    const char* column;
    const char* title;
};
inline constexpr BatchAmount kBatchAmounts[] = {
    {"payment", "pay_amt", "批量转账"},
    {"laborage", "pay_amount", "代发工资"},
    {"billpayment", "pay_amt", "票据池托管/质押"},
    {"billoutpayment", "pay_amt", "票据池出票"},
};

inline const QString kDefaultPassword = QStringLiteral("12345678");

// Creates a fresh store at `path` (which must not exist yet) with mode 0600:
// tables, reference rows and the initial password row. `passwordIterations`
// lets tests make the hash cheap; the tool uses the default.
bool createStore(const QString& path, const QString& password, QString* error,
                 int passwordIterations = 0);

}  // namespace schema
