#!/bin/sh
# Writes the manual page of huidantong-cli: the description of every command is
# the program's own COMMAND --help, so that every command it lists is
# described here without a second copy.
# usage: cli-manpage.sh CLI VERSION OUT.1.gz
set -eu
cli=$1
version=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export LC_ALL=C.UTF-8

"$cli" --help >"$work/help"
# The command names, in the order of the overview: the lower-case words of
# its Commands paragraph that the program accepts as a command.
words=$(sed -n '/^Commands:/,/^$/p' "$work/help" | tr ' |' '\n\n' |
    grep -E '^[a-z][a-z0-9-]*$' | awk '!seen[$0]++')

{
    cat <<TEXT
.\\" -*- coding: UTF-8 -*-
.TH HUIDANTONG\\-CLI 1 "" "huidantong-cli $version" "User Commands"
.SH NAME
huidantong\\-cli \\- 汇单通 batch transfer, payroll and bill\\-pool files from the command line
.SH SYNOPSIS
.B huidantong\\-cli
.RB [ \\-\\-db
.IR PATH ]
.RB [ \\-\\-yes ]
.I COMMAND
.RI [ ARGS ]
.SH DESCRIPTION
.B huidantong\\-cli
works on the database of the desktop program
.BR huidantong (1)
with the same rules, checks and messages, for staff who prepare batches
from other systems: it imports lists, writes and verifies signed upload
files, keeps the master data, and backs up and restores the database.
.PP
Messages (the program's own texts) go to standard error; lists go to
standard output, tab\\-separated.
Where the desktop program would ask a question (replacing a batch, deleting
a record, overwriting a file), the command stops unless
.B \\-\\-yes
is given.
.PP
A fresh database has the login password
.B 12345678
of the desktop program; change it there after the first login.
.SS Team stores
On a team store (made by
.B huidantong\\-initdb \\-\\-team
or by
.BR enable\\-team )
every command needs
.BI \\-\\-user " NAME"
and that user's password, from
.BI \\-\\-user\\-password\\-file " F"
or typed on the terminal without echo; without them it refuses and says so.
A disabled user and a wrong password are refused, and repeated failures make
further tries wait.
The roles are maker (制单: imports, loads, edits, new batches, restore\\-batch,
master data, submit), checker (复核: approve, reject) and admin (管理: add\\-user,
disable\\-user, enable\\-user, set\\-password, list\\-users); every role may
read (list, review, history, batches, status, audit, verify).
A batch in 待复核 or 已复核 is not changed by any command; nobody approves a
batch they submitted or changed; the writers write only an approved batch
whose content digest is still the approved one.
On a single store none of these options is needed and every command works as
before.
.SS Options
.TP
.BI \\-\\-db " PATH\\fR|\\fIURI"
The database to use, which must exist: a database file, or a team's database
on a PostgreSQL server named by a libpq connection URI,
.BI postgresql:// USER @ HOST\\fR[:\\fIPORT\\fR]/\\fIDBNAME\\fR.
A URI that carries a password is refused (every local user could read it
with ps): the password comes from libpq's password file
.RI ( ~/.pgpass
or
.BR PGPASSFILE )
or is asked for on the terminal without echo.
Without
.BR \\-\\-db :
the database named on one line of
.I \$XDG_CONFIG_HOME/huidantong/store
.RI ( ~/.config/huidantong/store ;
lines starting with # are passed over), else the
.I userdb.mdb
beside the program when there is one, else the user's own, made on first use.
.B \\-\\-help
and
.B store\\-info
say which database is in use and how it was chosen.
.TP
.B \\-\\-yes
Answer OK to the questions the desktop program would ask.
.TP
.B \\-\\-help
The overview; after a command, that command's description.
.SH COMMANDS
TEXT
    for word in $words; do
        "$cli" "$word" --help >"$work/command" 2>/dev/null || continue
        printf '.SS %s\n' "$word"
        # The usage line with its continuation lines, then the description,
        # both filled; backslashes kept, hyphens as the minus signs that options
        # need when copied, a dot or quote at a line's start not a request.
        sed -e 's/^用法: huidantong-cli \[--db PATH\] \[--yes\] //' "$work/command" |
            awk 'NR == 1 || (body == 0 && /^ /) { print; next }
                 body == 0 { print ".br"; body = 1 } { print }' |
            sed -e '/^\.br$/!{' -e 's/^ *//' -e 's/\\/\\e/g' -e 's/-/\\-/g' \
                -e "s/^\([.']\)/\\\\\&\1/" -e '}'
    done
    cat <<'TEXT'
.SH FILE FORMATS
The lists are comma\-separated text in GBK (code page 936; UTF\-8 is read
too) with CR LF line ends (a list without CR is split at LF); the first line
is a heading and is skipped; no field may hold a comma (there are no quotes)
or a control character; amounts are yuan with at most two decimals and no
group separators.
When lists can be read from .xlsx workbooks, the same columns apply to the
first worksheet, numbers such as accounts kept as text cells.
.TP
.B Transfers
7 fields: payee kind (0 at 恒川银行, 1 another bank), payee account, payee
name, payee bank name, clearing number (12 digits, other banks), amount,
purpose; at most 199 records.
.TP
.B Payroll
5 fields: account, name, certificate type code, certificate number, amount;
at most 500 records.
.TP
.B Bills received
4 fields: bill number (16 characters), issue date, due date, amount; at most
200 records.
.TP
.B Bills issued
6 fields: issue date, due date, amount, payee name, payee account, payee
bank; at most 200 records.
.TP
.B Payer accounts and purposes
XML files in GB2312: root AccountSet with one Account (AccountNO, Currency,
AccountName) per account; root UserRemark with one Remark (Value) per
purpose, ten purposes a file.
.PP
The help and the user guide of the desktop program describe every column
with its checks and examples.
.SH FILES
.TP
.I ~/.local/share/huidantong/userdb.mdb
The user's own database
.RI ( $XDG_DATA_HOME/huidantong/userdb.mdb ),
made with the initial password on first use and readable by its owner only;
a
.I userdb.mdb
beside the program is used instead when it exists.
.TP
.I ~/.local/share/huidantong/certs/
Certificate files (*.p12, *.pfx) for signing, and the demo certificate of
.BR demo\-cert ;
the
.I certs
folder beside the program is searched too.
.SH EXIT STATUS
.TP
.B 0
success
.TP
.B 1
failure; standard error says why
.TP
.B 2
usage error
.TP
.B 3
stopped at a question (no
.BR \-\-yes )
.SH EXAMPLES
Try the program on a fresh account, with the demo certificate:
.PP
.nf
.RS 4
cli=huidantong\-cli
$cli add\-payer 6222000000011111111111 \(aqDemo Co., Ltd.\(aq
$cli \-\-yes import\-transfers list.csv \e
    \-\-payer 6222000000011111111111
$cli demo\-cert
printf \(aq%s\en\(aq demo1234 > pin.txt
$cli write\-transfers batch.plz \e
    \-\-cert ~/.local/share/huidantong/certs/demo\-kwn.p12 \e
    \-\-pin\-file pin.txt
$cli verify batch.plz
$cli backup ~/huidantong\-backup.mdb
$cli \-\-yes restore ~/huidantong\-backup.mdb
.RE
.fi
.SH SEE ALSO
.BR huidantong (1),
.BR huidantong\-initdb (1)
TEXT
} >"$work/page.1"

gzip -9n <"$work/page.1" >"$work/page.1.gz"
mv "$work/page.1.gz" "$out"
