#!/usr/bin/python3
"""Writes the workbooks the list tests read, with openpyxl (a real spreadsheet
writer), into the folder given as the only argument.

openpyxl does not compute formulas and writes every text as a shared string,
so the cells a spreadsheet program would write otherwise (inline strings,
formulas with their cached results, an error value) are put in by editing the
worksheet XML afterwards.
"""
import datetime
import io
import os
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

OUT = sys.argv[1]

ACC = "62220200000000000000%02d"


def save(workbook, name, patches=None, member="xl/worksheets/sheet1.xml", edit=None):
    """Saves `workbook` with its texts as shared strings, as spreadsheet
    programs write them. `patches` maps a cell reference of the worksheet
    `member` to the XML that replaces that cell; `edit` may change any member
    (name, text) -> text afterwards."""
    buffer = io.BytesIO()
    workbook.save(buffer)
    data = share_strings(buffer.getvalue())
    if patches:
        data = edit_members(data, lambda n, text: patch_cells(text, patches) if n == member else text)
    if edit:
        data = edit_members(data, edit)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def edit_members(data, edit):
    source = zipfile.ZipFile(io.BytesIO(data))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            content = source.read(item.filename)
            if item.filename.endswith(".xml") or item.filename.endswith(".rels"):
                content = edit(item.filename, content.decode("utf-8")).encode("utf-8")
            target.writestr(item, content)
        extra = edit("", None)
        if extra:
            for name, text in extra.items():
                target.writestr(name, text.encode("utf-8"))
    return out.getvalue()


def patch_cells(text, patches):
    for ref, cell in patches.items():
        pattern = r'<c r="%s"[^>]*?(/>|>.*?</c>)' % ref
        text, n = re.subn(pattern, lambda m: cell, text, count=1)
        assert n == 1, (ref, text)
    return text


INLINE = re.compile(r'<c r="([A-Z]+[0-9]+)"((?: s="[0-9]+")?) t="inlineStr"><is>(<t[^>]*>.*?</t>|<t[^>]*/>)</is></c>')
SST_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"


def share_strings(data):
    """openpyxl writes every text inline; moves them into a shared-string
    table, one entry per distinct text."""
    strings = []

    def share(match):
        item = match.group(3)
        if item not in strings:
            strings.append(item)
        return '<c r="%s"%s t="s"><v>%d</v></c>' % (match.group(1), match.group(2), strings.index(item))

    def edit(name, text):
        if text is None:
            items = "".join("<si>%s</si>" % t for t in strings)
            return {"xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?>'
                    '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                    'count="%d" uniqueCount="%d">%s</sst>' % (len(strings), len(strings), items)}
        if name.startswith("xl/worksheets/"):
            return INLINE.sub(share, text)
        if name == "xl/_rels/workbook.xml.rels":
            return text.replace("</Relationships>", '<Relationship Id="rIdSst" Type="%s" '
                                'Target="sharedStrings.xml"/></Relationships>' % SST_TYPE)
        if name == "[Content_Types].xml":
            return text.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType='
                                '"application/vnd.openxmlformats-officedocument.spreadsheetml.'
                                'sharedStrings+xml"/></Types>')
        return text

    return edit_members(data, edit)


def heading(sheet, captions):
    sheet.append(captions)


# --- cells of every kind, for a list of account, name, date and amount -----
def cells():
    wb = openpyxl.Workbook()
    other = wb.active
    other.title = "其他"
    other.append(["账号", "户名", "日期", "金额"])
    other.append([ACC % 99, "不应读取", "20240101", "1"])
    sheet = wb.create_sheet("清单")
    heading(sheet, ["账号", "户名", "日期", "金额"])
    sheet.append([ACC % 1, "张三", datetime.date(2024, 1, 5), 0.1 + 0.2])
    sheet["C2"].number_format = "yyyy-mm-dd"
    sheet.append([ACC % 2, "李四", 20240131, 1234.5])
    # row 4 stays empty
    sheet["A5"] = ACC % 3
    sheet["B5"] = "王五"
    sheet["C5"] = datetime.date(2024, 2, 29)
    sheet["C5"].number_format = 'yyyy"年"m"月"d"日"'
    sheet["D5"] = 0
    sheet["B6"] = "   "  # blanks only: an empty line
    sheet.append([" " + ACC % 4 + " ", ' "赵"六 ', "2024-03-01", 7])
    sheet.append([ACC % 5, "钱七", "20240401", 8])  # B8: a CR escaped as _x000D_

    def first_in_workbook_order(name, text):
        # The list is written second (sheet2.xml) but shown first.
        if name == "xl/workbook.xml":
            sheets = re.findall(r"<sheet [^>]*/>", text)
            text = text.replace(sheets[0], "@@").replace(sheets[1], sheets[0]).replace("@@", sheets[1])
        return text

    save(wb, "cells.xlsx", member="xl/worksheets/sheet2.xml", edit=first_in_workbook_order, patches={
        # A spreadsheet keeps the binary fraction's every digit.
        "D2": '<c r="D2" t="n"><v>0.30000000000000004</v></c>',
        "B3": '<c r="B3" t="inlineStr"><is><r><t>李</t></r><r><t>四</t></r>'
              '<rPh sb="0" eb="1"><t>li</t></rPh></is></c>',
        "B5": '<c r="B5" t="str"><f>"王"&amp;"五"</f><v>王五</v></c>',
        "D5": '<c r="D5"><f>3+4</f><v>7</v></c>',
        "B8": '<c r="B8" t="inlineStr"><is><t>钱_x000D_七_x005F_x0041_</t></is></c>',
    })


# --- cells that cannot stand for their column ---------------------------------
def refusals():
    wb = openpyxl.Workbook()
    sheet = wb.active
    heading(sheet, ["账号", "户名", "日期", "金额"])
    sheet.append([ACC % 1, "真值", "20240101", True])
    sheet.append([ACC % 2, "错误值", "20240101", 1])
    sheet.append([ACC % 3, "无结果的公式", "20240101", "=1+1"])
    sheet.append([6.2222e21, "账号为数字", "20240101", 1])
    sheet.append([ACC % 5, "日期为负数", -1, 1])
    sheet["C6"].number_format = "yyyy-mm-dd"
    sheet.append([ACC % 6, "多一列", "20240101", 1, "x"])
    sheet.append([ACC % 7, "控制字符", "20240101", 1])
    save(wb, "refusals.xlsx", {"D3": '<c r="D3" t="e"><f>1/0</f><v>#DIV/0!</v></c>',
                               "B8": '<c r="B8" t="inlineStr"><is><t>控制_x0001_字符</t></is></c>'})


# --- the 1904 date system -------------------------------------------------------
def date1904():
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    sheet = wb.active
    heading(sheet, ["账号", "户名", "日期", "金额"])
    sheet.append([ACC % 1, "张三", datetime.date(2024, 1, 5), 1])
    sheet["C2"].number_format = "yyyy-mm-dd"
    save(wb, "date1904.xlsx")


# --- the data sets' own lists ---------------------------------------------------
def rows(name, captions, records, empty_after=None):
    wb = openpyxl.Workbook()
    sheet = wb.active
    heading(sheet, captions)
    for i, record in enumerate(records):
        sheet.append(record)
        if empty_after is not None and i == empty_after:
            sheet.append([])
    save(wb, name)


def payroll_record(i):
    return ["6222029%015d" % i, "员工%d" % i, "2", "P%d" % i, 100 + i / 100]


def bill_record(i):
    return ["1234565%09d" % i, "20240105", "20240705", 1000 + i]


def data_sets():
    payroll = ["账号", "户名", "证件类型", "证件号码", "金额"]
    rows("payroll.xlsx", payroll, [payroll_record(1), payroll_record(2)])
    rows("payroll-500.xlsx", payroll, [payroll_record(i) for i in range(1, 501)])
    rows("payroll-501.xlsx", payroll, [payroll_record(i) for i in range(1, 502)])
    wb = openpyxl.Workbook()
    sheet = wb.active
    heading(sheet, payroll)
    sheet.append([6222021000000000000001, "张三", "2", "P1", 100])
    save(wb, "payroll-number-account.xlsx")

    received = ["票据号码", "出票日期", "汇票到期日", "出票金额"]
    rows("bills-200.xlsx", received, [bill_record(i) for i in range(1, 201)])
    rows("bills-201.xlsx", received, [bill_record(i) for i in range(1, 202)])
    wb = openpyxl.Workbook()
    sheet = wb.active
    heading(sheet, ["出票日期", "汇票到期日", "出票金额", "收款人全称", "收款人账号", "收款人开户银行"])
    sheet.append([datetime.date(2024, 1, 5), datetime.date(2024, 7, 5), 50000, "杭州某某机械有限公司",
                  "31001234567890", "某某银行杭州分行"])
    sheet["A2"].number_format = "yyyy/m/d"
    sheet["B2"].number_format = "yyyy/m/d"
    save(wb, "bills-issued.xlsx")

    transfers = ["行别", "收款人账号", "收款人户名", "收款行行名", "现代化支付行号", "金额", "用途"]
    rows("transfers.xlsx", transfers, [
        ["0", "6222021234567890123", "张三", "恒川银行", None, 1500, "货款"],
        ["1", "31001234-5678", "上海某某贸易有限公司", "某某银行上海分行", 123456789012, 25000.5,
         "服务费"],
    ], empty_after=0)


# --- files that are no workbook a list can come from ----------------------------
def broken():
    # A zip that unpacks to far more than any workbook part: 80 MiB of blanks
    # inside the worksheet, about 80 KB packed.
    wb = openpyxl.Workbook()
    wb.active.append(["账号"])
    buffer = io.BytesIO()
    wb.save(buffer)
    source = zipfile.ZipFile(io.BytesIO(buffer.getvalue()))
    with zipfile.ZipFile(os.path.join(OUT, "bomb.xlsx"), "w", zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            if item.filename == "xl/worksheets/sheet1.xml":
                with target.open(item.filename, "w") as member:
                    member.write(b'<?xml version="1.0"?><worksheet '
                                 b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                                 b"<sheetData>")
                    block = b" " * (1024 * 1024)
                    for _ in range(80):
                        member.write(block)
                    member.write(b"</sheetData></worksheet>")
            else:
                target.writestr(item, source.read(item.filename))
    complete = open(os.path.join(OUT, "cells.xlsx"), "rb").read()
    with open(os.path.join(OUT, "truncated.xlsx"), "wb") as f:
        f.write(complete[: len(complete) // 2])
    with zipfile.ZipFile(os.path.join(OUT, "not-a-workbook.xlsx"), "w") as z:
        z.writestr("readme.txt", "这不是工作簿")
    # The old binary format and a workbook encrypted with a password both
    # are compound documents; the encrypted one holds an "EncryptedPackage".
    signature = bytes.fromhex("D0CF11E0A1B11AE1")
    with open(os.path.join(OUT, "old.xls"), "wb") as f:
        f.write(signature + bytes(504) + "Workbook".encode("utf-16-le") + bytes(1024))
    with open(os.path.join(OUT, "encrypted.xlsx"), "wb") as f:
        f.write(signature + bytes(504) + "EncryptedPackage".encode("utf-16-le") + bytes(1024))
    # A workbook is told by its content, whatever it is called.
    with open(os.path.join(OUT, "workbook-named.csv"), "wb") as f:
        f.write(open(os.path.join(OUT, "payroll.xlsx"), "rb").read())


cells()
refusals()
date1904()
data_sets()
broken()
