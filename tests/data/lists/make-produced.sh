#!/bin/sh
# Makes the lists of tests/data/lists/produced with real spreadsheet programs:
# LibreOffice Calc (Debian's libreoffice-calc-nogui) and Gnumeric's ssconvert
# (Debian's gnumeric). The sources are flat OpenDocument spreadsheets written
# here; each produced file is what the program saved from them. The produced
# files are committed, so the tests need neither program:
#   tests/data/lists/make-produced.sh    (from the top of the checkout)
set -eu
out=tests/data/lists/produced
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
mkdir -p "$out"
export HOME="$src/home"  # LibreOffice's profile, not the user's

python3 - "$src" <<'PY'
import sys
src = sys.argv[1]
HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document'
        ' xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
        ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
        ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
        ' xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"'
        ' xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"'
        ' xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"'
        ' office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
        '<office:styles>'
        '<number:date-style style:name="iso"><number:year number:style="long"/><number:text>-</number:text>'
        '<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>'
        '<number:date-style style:name="cn"><number:year number:style="long"/><number:text>年</number:text>'
        '<number:month number:style="long"/><number:text>月</number:text><number:day number:style="long"/>'
        '<number:text>日</number:text></number:date-style>'
        '</office:styles><office:automatic-styles>'
        '<style:style style:name="dIso" style:family="table-cell" style:data-style-name="iso"/>'
        '<style:style style:name="dCn" style:family="table-cell" style:data-style-name="cn"/>'
        '</office:automatic-styles><office:body><office:spreadsheet>\n')
TAIL = '</office:spreadsheet></office:body></office:document>\n'

def cell(v):
    # str: text; int/float: number; ("=f", value): formula; ("iso"|"cn", "yyyy-mm-dd"): date
    if v is None:
        return '<table:table-cell/>'
    if isinstance(v, tuple) and v[0] in ("iso", "cn"):
        style = "dIso" if v[0] == "iso" else "dCn"
        return ('<table:table-cell table:style-name="%s" office:value-type="date"'
                ' office:date-value="%s"><text:p>%s</text:p></table:table-cell>' % (style, v[1], v[1]))
    if isinstance(v, tuple):
        return ('<table:table-cell table:formula="of:%s" office:value-type="float"'
                ' office:value="%r"><text:p>%r</text:p></table:table-cell>' % (v[0], v[1], v[1]))
    if isinstance(v, (int, float)):
        return ('<table:table-cell office:value-type="float" office:value="%r">'
                '<text:p>%r</text:p></table:table-cell>' % (v, v))
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % v

def sheet(name, rows):
    body = ''.join('<table:table-row>%s</table:table-row>\n' % ''.join(cell(v) for v in r)
                   if r else '<table:table-row><table:table-cell/></table:table-row>\n'
                   for r in rows)
    return '<table:table table:name="%s">\n%s</table:table>\n' % (name, body)

def save(name, *sheets):
    with open("%s/%s.fods" % (src, name), "w", encoding="utf-8") as f:
        f.write(HEAD + ''.join(sheets) + TAIL)

TRANSFER_HEAD = ["收款人行别", "收款人账号", "收款人户名", "收款行行名", "现代化支付行号", "金额", "用途"]
transfers = [TRANSFER_HEAD,
             ["0", "6222021234567890123", "张三", "恒川银行", None, 1500, "货款"],
             [],
             ["1", "31001234-5678", "上海某某贸易有限公司", "某某银行上海分行", "123456789012", 25000.5, "服务费"]]
save("transfers", sheet("清单", transfers))
save("notes-first", sheet("说明", [["第二个工作表“名单”是转账清单；金额以元为单位"]]),
     sheet("名单", transfers))
save("transfers-third", sheet("清单", [TRANSFER_HEAD,
     ["0", "6222021234567890123", "张三", "恒川银行", None, ("=100/3", 33.3333333333333), "货款"]]))
BILL_HEAD = ["票据号码", "出票日期", "汇票到期日", "出票金额"]
save("bills-dates", sheet("清单", [BILL_HEAD,
     ["1234565000000001", ("iso", "2024-01-05"), ("iso", "2024-07-05"), 1000],
     ["1234566000000002", ("cn", "2024-03-15"), ("cn", "2024-09-15"), 2000.5]]))
# An account typed as a number: the spreadsheet has already rounded it.
save("transfers-number", sheet("清单", [TRANSFER_HEAD,
     ["0", 6222021234567890123, "张三", "恒川银行", None, 1500, "货款"]]))
PY

lo() {  # lo FORMAT[:FILTER[:OPTIONS]] SOURCE NAME
    soffice --headless --convert-to "$1" --outdir "$src/lo" "$src/$2.fods" >/dev/null
    mv "$src/lo/$2.${1%%:*}" "$out/$3"
}
# CSV options: comma, double quote, the encoding (76 UTF-8, 85 GBK), from line 1.
lo xlsx transfers transfers-libreoffice.xlsx
lo 'csv:Text - txt - csv (StarCalc):44,34,76,1' transfers transfers-libreoffice-utf8.csv
lo 'csv:Text - txt - csv (StarCalc):44,34,85,1' transfers transfers-libreoffice-gbk.csv
lo ods transfers transfers-libreoffice.ods
lo xlsx notes-first notes-first-libreoffice.xlsx
lo xlsx transfers-third transfers-third-libreoffice.xlsx
lo 'csv:Text - txt - csv (StarCalc):44,34,76,1' bills-dates bills-dates-libreoffice.csv
lo 'csv:Text - txt - csv (StarCalc):44,34,76,1' transfers-number transfers-number-libreoffice.csv
lo ods notes-first notes-first.ods

# Gnumeric reads LibreOffice's OpenDocument files and saves its own.
gn() {  # gn SOURCE NAME [ssconvert options]
    s=$1 n=$2
    shift 2
    ssconvert "$@" "$s" "$out/$n" >/dev/null 2>&1
}
gn "$out/transfers-libreoffice.ods" transfers-gnumeric.xlsx
gn "$out/transfers-libreoffice.ods" transfers-gnumeric-gbk.csv \
    -T Gnumeric_stf:stf_assistant -O 'separator=, eol=windows charset=GBK'
gn "$out/notes-first.ods" notes-first-gnumeric.xlsx
rm "$out/notes-first.ods"
