#!/bin/sh
# The floor of the writer run for the same data, with tools the project did not
# write: sqlite3 dumps the rows, iconv turns them into GBK, openssl digests the
# bytes and signs the digest text (SHA-256, content attached, certificate and
# signing time included).
# Usage: bench/signing/floor.sh WORKDIR [plain|payroll|payroll-plain]
#   WORKDIR holds userdb.mdb, key.pem and cert.pem. The rows are dumped as the
#   upload file's record lines (the same bytes as the writer's records), or,
#   with "plain", as sqlite3's bare list of values; "payroll" dumps the payroll
#   batch's record lines instead of the transfer batch's, "payroll-plain" its
#   bare values.
set -eu
work="$1"
db="$work/userdb.mdb"
# One element line: three tabs, the element, CR (sqlite3 adds the LF).
el() { echo "char(9,9,9)||'<$1>'||$2||'</$1>'||char(13,10)||"; }
esc() { echo "replace(replace(replace(ifnull($1,''),'&','&amp;'),'<','&lt;'),'>','&gt;')"; }
date=$(date +%Y%m%d)
table=payment
amount=pay_amt
if [ "${2:-}" = payroll-plain ]; then
    table=laborage
    amount=pay_amount
    query="select a.acc_no, c.acc_name, c.cert_type, c.cert_code, a.pay_amount, a.remark
           from laborage a, person_payee_acc c where a.acc_no = c.acc_no order by a.enter_no"
elif [ "${2:-}" = payroll ]; then
    table=laborage
    amount=pay_amount
    query="select char(9,9)||'<Record>'||char(13,10)||
        $(el Date "'$date'") $(el DetailSign "'1'")
        $(el OrderNo "row_number() over (order by a.enter_no)")
        $(el RecAcc "$(esc a.acc_no)") $(el RecAccName "$(esc c.acc_name)")
        $(el CerCode "$(esc c.cert_type)") $(el CerNum "$(esc c.cert_code)")
        $(el Money "printf('%d.%02d', a.pay_amount / 100, a.pay_amount % 100)")
        $(el Comment "$(esc a.remark)")
        char(9,9)||'</Record>'||char(13)
        from laborage a, person_payee_acc c where a.acc_no = c.acc_no order by a.enter_no"
elif [ "${2:-}" = plain ]; then
    query="select pay_acc_no, pay_acc_name, rec_acc_type, rec_acc_no, rec_acc_name,
                  rec_bank_id, rec_area_no, rec_net_no, pay_amt, remark, user_remark
           from payment order by enter_no"
else
    query="select char(9,9)||'<Record>'||char(13,10)||
        $(el CurrencyType "'01'") $(el Date "'$date'") $(el DetailSign "'1'")
        $(el OrderNo "row_number() over (order by enter_no)") $(el PayAccOpenBranch "''")
        $(el PayAcc "$(esc pay_acc_no)") $(el PayAccName "$(esc pay_acc_name)")
        $(el RecAccOpenBranch "$(esc rec_bank_id)") $(el RecAccArea "$(esc rec_area_no)")
        $(el IsOtherBankAcc "$(esc rec_acc_type)") $(el RecAcc "$(esc rec_acc_no)")
        $(el RecAccName "$(esc rec_acc_name)") $(el RecComitrNO "$(esc rec_net_no)")
        $(el Money "printf('%d.%02d', pay_amt / 100, pay_amt % 100)")
        $(el Usage "$(esc remark)") $(el Comment "$(esc user_remark)")
        char(9,9)||'</Record>'||char(13)
        from payment order by enter_no"
fi
sqlite3 "$db" "$query" | iconv -f UTF-8 -t GBK > "$work/floor.txt"
total=$(sqlite3 "$db" "select sum($amount) from $table")
count=$(sqlite3 "$db" "select count(*) from $table")
digest=$(openssl dgst -sha256 -binary "$work/floor.txt" | base64 -w0)
printf '<?xml version="1.0" encoding="UTF-8"?><T><D><M><k>总金额:</k><v>%s</v></M><M><k>总笔数:</k><v>%s</v></M></D><E><M><k>digestedData:</k><v>%s</v></M></E></T>' \
    "$total" "$count" "$digest" > "$work/floor-digest.txt"
openssl cms -sign -binary -nodetach -md sha256 -outform DER -in "$work/floor-digest.txt" \
    -signer "$work/cert.pem" -inkey "$work/key.pem" -out "$work/floor-sig.der"
