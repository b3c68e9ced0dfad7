#!/usr/bin/python3
"""Writes the small workbook fixtures used by tst_workbook_files.

Run with /usr/bin/python3 (needs python3-openpyxl and python3-xlwt); the
generated files are committed, so the build never needs Python.

    /usr/bin/python3 tests/data/make_workbooks.py

Files written next to this script:
  wb_sample.xlsx        Excel-like package: shared strings (one rich text),
                        inline and formula strings, booleans, errors, built-in
                        and custom date formats, non-date custom formats, an
                        escaped control character, Cyrillic, sparse rows.
  wb_1904.xlsx          1904 date system, active tab 2, absolute part names,
                        prefixed elements, no sharedStrings/styles parts,
                        cells out of order and a duplicate cell.
  wb_openpyxl.xlsx      as openpyxl writes it (inline strings, its own date
                        formats).
  wb_openpyxl_formats.xlsx  openpyxl: date formats on numbers that cannot be
                        dates, and a conditional format whose number format
                        has the id of a cell's date format.
  wb_excel_1904.xlsx    1904 date system as current Excel versions write the
                        workbook part: a second workbookPr in an extension.
  wb_truncated.xlsx     the first half of wb_sample.xlsx.
  wb_corrupt.xlsx       wb_sample.xlsx with damaged compressed sheet data.
  wb_sample.xls         BIFF8 (xlwt): Cyrillic, dates, quantities.
  wb_biff5_cp1251.xls   BIFF5 declaring code page 1251.
  wb_biff5_nocodepage.xls  BIFF5 without a code page record, 8-bit
                        windows-1251 texts, stream in the mini stream.
  wb_biff5_ascii.xls    BIFF5 claiming ASCII but holding windows-1251 texts,
                        stream in regular sectors.
  wb_biff8_records.xls  BIFF8 written record by record, in the mini stream:
                        shared strings cut across CONTINUE records every 40
                        bytes (characters switching between one and two bytes
                        at the cut, rich-text runs and phonetic data cut too),
                        LABEL, LABELSST, RSTRING, NUMBER, RK, MULRK, FORMULA
                        with a STRING result, BOOLERR, date formats, a hidden
                        column and row, an embedded chart, a chart sheet.
  wb_hidden.xls         BIFF8: three columns, the second one hidden.
  wb_hidden_columns.xls BIFF8: one sheet per place of hidden columns (before
                        a field, after all fields, before the quantity
                        column, several), and hidden first rows.
  wb_small.xls          BIFF8: sheet "S", one row of two shared texts.
  wb_bad_*.xls          wb_small.xls damaged, one fault each (see
                        damaged_xls_files).

With --libreoffice (needs LibreOffice's soffice), also:
  wb_libreoffice.xls    BIFF8 written by LibreOffice from libreoffice.fods:
                        date, time and elapsed-time formats, numbers of more
                        than 15 digits and computed ones, negative quantities.
LibreOffice stamps the time of writing into the file, so a new run differs
in those bytes.
"""

import datetime
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PKG_REL_NS = 'http://schemas.openxmlformats.org/package/2006/relationships'
XML_DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def out(name):
    return os.path.join(HERE, name)


def write_zip(path, parts):
    # Fixed timestamps keep the committed files stable between runs.
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode('utf-8') if isinstance(text, str) else text)


def content_types(sheets, shared=True, styles=True):
    o = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
         'officedocument.spreadsheetml.sheet.main+xml"/>')
    for s in sheets:
        o += ('<Override PartName="/xl/%s" ContentType="application/vnd.openxmlformats-'
              'officedocument.spreadsheetml.worksheet+xml"/>' % s)
    if shared:
        o += ('<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.'
              'openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>')
    if styles:
        o += ('<Override PartName="/xl/styles.xml" ContentType="application/vnd.'
              'openxmlformats-officedocument.spreadsheetml.styles+xml"/>')
    return XML_DECL + o + '</Types>'


ROOT_RELS = (XML_DECL + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
             'Target="xl/workbook.xml"/></Relationships>' % (PKG_REL_NS, REL_NS))


def sample_xlsx():
    shared = [
        'Name', 'Price', 'Date', 'Quantity', 'Made', 'Note',   # 0-5
        'Молоко', 'Хлеб',                                        # 6-7
        None,                                                    # 8: rich text
        'A_x001D_B',                                             # 9: escaped U+001D
        'Масло', 'После пропуска', 'Second', '_x005F_x0041_',    # 10-13
    ]
    sst = '<sst xmlns="%s" count="%d" uniqueCount="%d">' % (MAIN_NS, len(shared), len(shared))
    for s in shared:
        if s is None:
            # Two runs plus a phonetic hint that must not become part of the text.
            sst += ('<si><r><rPr><b/></rPr><t>Жирность</t></r><r><t xml:space="preserve"> 3,2%</t></r>'
                    '<rPh sb="0" eb="1"><t>ZZ</t></rPh></si>')
        else:
            sst += '<si><t>%s</t></si>' % s
    sst += '</sst>'

    # cellXfs index -> numFmtId
    xfs = [0, 14, 164, 165, 166, 167, 22, 168, 2, 45, 169, 170]
    styles = ('<styleSheet xmlns="%s"><numFmts count="7">'
              '<numFmt numFmtId="164" formatCode="dd.mm.yyyy hh:mm"/>'
              '<numFmt numFmtId="165" formatCode="#,##0.00&quot; d&quot;"/>'
              '<numFmt numFmtId="166" formatCode="[Red]0.00;[Blue]-0.00"/>'
              '<numFmt numFmtId="167" formatCode="[$-419]d mmmm yyyy;@"/>'
              '<numFmt numFmtId="168" formatCode="0.00\\h"/>'
              '<numFmt numFmtId="169" formatCode="[h]:mm:ss"/>'
              '<numFmt numFmtId="170" formatCode="General_)"/>'
              '</numFmts>'
              '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
              '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
              '<borders count="1"><border/></borders>'
              # cellStyleXfs use a date format; they must not be taken for cellXfs.
              '<cellStyleXfs count="2"><xf numFmtId="14"/><xf numFmtId="22"/></cellStyleXfs>'
              '<cellXfs count="%d">' % (MAIN_NS, len(xfs)))
    for f in xfs:
        styles += '<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0"/>' % f
    styles += '</cellXfs></styleSheet>'

    def s(ref, i, style=None):
        return '<c r="%s"%s t="s"><v>%d</v></c>' % (ref, ' s="%d"' % style if style else '', i)

    def n(ref, v, style=None):
        return '<c r="%s"%s><v>%s</v></c>' % (ref, ' s="%d"' % style if style else '', v)

    sheet1 = ('<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="A1:F7"/><sheetData>' % (MAIN_NS, REL_NS)
              + '<row r="1">' + ''.join(s(c + '1', i) for i, c in enumerate('ABCDEF')) + '</row>'
              + '<row r="2" spans="1:6">' + s('A2', 6) + n('B2', '59.9') + n('C2', '45366', 1) + n('D2', '3')
              + n('E2', '45366.4375', 2) + s('F2', 8) + '</row>'
              + '<row r="3">' + s('A3', 7) + n('B3', '25', 3) + n('C3', '45000', 5) + n('D3', '0')
              + n('E3', '45366.5', 6) + s('F3', 9) + '</row>'
              + '<row r="4">'
              + '<c r="A4" t="inlineStr"><is><t>Сыр </t><r><t>inline</t></r></is></c>'
              + n('B4', '310.5', 4) + n('C4', '44927', 7)
              + '<c r="D4" t="str"><v>abc</v></c>'
              + '<c r="E4" t="b"><v>1</v></c>'
              + '<c r="F4" t="str"><f>A4&amp;"!"</f><v>Сыр inline!</v></c>'
              + '</row>'
              + '<row r="5">' + s('A5', 10) + n('B5', '1.5E+3', 8)
              + '<c r="C5" t="e"><v>#N/A</v></c>'
              + '<c r="D5" s="1"/>'   # styled but empty: no value
              + n('E5', '0.75', 9) + n('F5', '1.25', 10) + '</row>'
              + '<row r="7">' + s('A7', 11) + n('B7', '-2', 11) + s('C7', 13)
              + '<c r="D7" t="e"><f>1/0</f><v>#DIV/0!</v></c>'
              + '<c r="E7"><f>SUM(B2:B4)</f></c>'   # formula without a cached value
              + '</row>'
              + '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
              + '</worksheet>')

    # Rows and cells without references, far columns, a sparse layout.
    sheet2 = ('<worksheet xmlns="%s"><dimension ref="A1"/><sheetData>' % MAIN_NS
              + '<row><c t="s"><v>12</v></c><c><v>2</v></c><c r="D1"><v>4</v></c><c><v>5</v></c></row>'
              + '<row><c r="C2"><v>3</v></c></row>'
              + '<row r="10"><c r="AB10" t="b"><v>0</v></c></row>'
              + '<row><c r="XFD11"><v>16384</v></c></row>'
              + '<row r="12"><c r="A12" s="1"/></row>'
              + '</sheetData></worksheet>')

    workbook = (XML_DECL + '<workbook xmlns="%s" xmlns:r="%s"><workbookPr defaultThemeVersion="124226"/>'
                '<bookViews><workbookView xWindow="0" yWindow="0" windowWidth="100" windowHeight="100"/></bookViews>'
                '<sheets><sheet name="Товары" sheetId="1" r:id="rId1"/>'
                '<sheet name="Second" sheetId="2" r:id="rId2"/></sheets></workbook>' % (MAIN_NS, REL_NS))
    wb_rels = (XML_DECL + '<Relationships xmlns="%s">'
               '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="%s/worksheet" Target="worksheets/sheet2.xml"/>'
               '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
               '<Relationship Id="rId4" Type="%s/styles" Target="styles.xml"/>'
               '</Relationships>' % (PKG_REL_NS, REL_NS, REL_NS, REL_NS, REL_NS))
    write_zip(out('wb_sample.xlsx'), [
        ('[Content_Types].xml', content_types(['worksheets/sheet1.xml', 'worksheets/sheet2.xml'])),
        ('_rels/.rels', ROOT_RELS),
        ('xl/workbook.xml', workbook),
        ('xl/_rels/workbook.xml.rels', wb_rels),
        ('xl/sharedStrings.xml', XML_DECL + sst),
        ('xl/styles.xml', XML_DECL + styles),
        ('xl/worksheets/sheet1.xml', XML_DECL + sheet1),
        ('xl/worksheets/sheet2.xml', XML_DECL + sheet2),
    ])


def xlsx_1904():
    # Prefixed elements, as some generators write them; dates without styles
    # are plain numbers, t="d" cells are dates by type.
    workbook = (XML_DECL + '<x:workbook xmlns:x="%s" xmlns:r="%s"><x:workbookPr date1904="1"/>'
                '<x:bookViews><x:workbookView activeTab="1"/></x:bookViews>'
                '<x:sheets><x:sheet name="First" sheetId="1" r:id="rId7"/>'
                '<x:sheet name="Active" sheetId="2" r:id="rId8"/></x:sheets></x:workbook>' % (MAIN_NS, REL_NS))
    rels = (XML_DECL + '<Relationships xmlns="%s">'
            '<Relationship Id="rId7" Type="%s/worksheet" Target="/xl/worksheets/s1.xml"/>'
            '<Relationship Id="rId8" Type="%s/worksheet" Target="/xl/worksheets/s2.xml"/>'
            '</Relationships>' % (PKG_REL_NS, REL_NS, REL_NS))
    s1 = (XML_DECL + '<x:worksheet xmlns:x="%s"><x:sheetData>'
          '<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>first</x:t></x:is></x:c></x:row>'
          '</x:sheetData></x:worksheet>' % MAIN_NS)
    s2 = (XML_DECL + '<x:worksheet xmlns:x="%s"><x:sheetData>'
          '<x:row r="1"><x:c r="B1"><x:v>1</x:v></x:c><x:c r="A1"><x:v>0</x:v></x:c></x:row>'
          '<x:row r="2"><x:c r="A2" t="d"><x:v>2024-03-15T10:30:00</x:v></x:c>'
          '<x:c r="B2" t="inlineStr"><x:is><x:t>old</x:t></x:is></x:c>'
          '<x:c r="B2" t="inlineStr"><x:is><x:t>new</x:t></x:is></x:c></x:row>'
          '</x:sheetData></x:worksheet>' % MAIN_NS)
    write_zip(out('wb_1904.xlsx'), [
        ('[Content_Types].xml', content_types(['worksheets/s1.xml', 'worksheets/s2.xml'], False, False)),
        ('_rels/.rels', ROOT_RELS),
        ('xl/workbook.xml', workbook),
        ('xl/_rels/workbook.xml.rels', rels),
        ('xl/worksheets/s1.xml', s1),
        ('xl/worksheets/s2.xml', s2),
    ])


def openpyxl_xlsx():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'Лист1'
    ws.append(['Наименование', 'Штрихкод', 'Дата', 'Количество'])
    ws.append(['Кефир', '4600000000011', datetime.date(2024, 5, 1), 2])
    ws.append(['Творог', '4600000000028', datetime.datetime(2024, 5, 2, 8, 15), 5])
    other = wb.create_sheet('Sheet2')
    other['B2'] = 42
    wb.save(out('wb_openpyxl.xlsx'))
    fix_openpyxl_stamps(out('wb_openpyxl.xlsx'))


def openpyxl_formats_xlsx():
    from openpyxl.formatting.rule import Rule
    from openpyxl.styles.differential import DifferentialStyle
    from openpyxl.styles.numbers import NumberFormat
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'Data'
    ws.append(['Value', 'Format'])
    # The first custom format gets the id 164.
    for value, code in [(45366, 'dd.mm.yyyy'), (-1.2, 'YY'), (3000000, 'yyyy-mm-dd'),
                        (45366.4375, 'dd.mm.yyyy hh:mm'), (-0.5, 'hh:mm')]:
        ws.append([value, code])
        ws.cell(ws.max_row, 1).number_format = code
    # A conditional format showing large numbers with two decimals, its
    # number format numbered 164 too.
    dxf = DifferentialStyle(numFmt=NumberFormat(numFmtId=164, formatCode='0.00'))
    ws.conditional_formatting.add('A2:A6', Rule(type='cellIs', operator='greaterThan', formula=['100000'], dxf=dxf))
    wb.save(out('wb_openpyxl_formats.xlsx'))
    fix_openpyxl_stamps(out('wb_openpyxl_formats.xlsx'))


def fix_openpyxl_stamps(path):
    # openpyxl stamps the current time into docProps and the zip; fix both so
    # that a new run gives the same file.
    with zipfile.ZipFile(path) as z:
        parts = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    stamp = re.compile(rb'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ')
    parts = [(n, stamp.sub(b'2024-01-01T00:00:00Z', d) if n == 'docProps/core.xml' else d) for n, d in parts]
    write_zip(path, parts)


def excel_1904_xlsx():
    # The workbook part as Excel 365 writes it: the date system in the main
    # workbookPr, another workbookPr (x15) in an extension at the end.
    x15 = 'http://schemas.microsoft.com/office/spreadsheetml/2010/11/main'
    mc = 'http://schemas.openxmlformats.org/markup-compatibility/2006'
    workbook = (XML_DECL + '<workbook xmlns="%s" xmlns:r="%s" xmlns:mc="%s" mc:Ignorable="x15 xr xr6 xr10 xr2" '
                'xmlns:x15="%s" xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" '
                'xmlns:xr6="http://schemas.microsoft.com/office/spreadsheetml/2016/revision6" '
                'xmlns:xr10="http://schemas.microsoft.com/office/spreadsheetml/2016/revision10" '
                'xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2">'
                '<fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="27425"/>'
                '<workbookPr date1904="1" defaultThemeVersion="166925"/>'
                '<mc:AlternateContent xmlns:mc="%s"><mc:Choice Requires="x15"><x15ac:absPath url="C:\\Users\\op\\" '
                'xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac"/></mc:Choice>'
                '</mc:AlternateContent>'
                '<xr:revisionPtr revIDLastSave="0" documentId="8_{6C3B7E2A-1F0D-4C55-9B5E-2D1F00A1C0DE}" '
                'xr6:coauthVersionLast="47" xr6:coauthVersionMax="47" xr10:uidLastSave="{00000000-0000-0000-0000-000000000000}"/>'
                '<bookViews><workbookView xWindow="-120" yWindow="-120" windowWidth="29040" windowHeight="15840" '
                'xr2:uid="{00000000-000D-0000-FFFF-FFFF00000000}"/></bookViews>'
                '<sheets><sheet name="Dates" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/>'
                '<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" xmlns:x15="%s">'
                '<x15:workbookPr chartTrackingRefBase="1"/></ext>'
                '<ext uri="{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}" '
                'xmlns:xcalcf="http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures">'
                '<xcalcf:calcFeatures><xcalcf:feature name="microsoft.com:RD"/></xcalcf:calcFeatures></ext>'
                '</extLst></workbook>' % (MAIN_NS, REL_NS, mc, x15, mc, x15))
    rels = (XML_DECL + '<Relationships xmlns="%s">'
            '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '</Relationships>' % (PKG_REL_NS, REL_NS, REL_NS))
    styles = (XML_DECL + '<styleSheet xmlns="%s" xmlns:mc="%s" mc:Ignorable="x14ac x16r2 xr" '
              'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac">'
              '<fonts count="1" x14ac:knownFonts="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/>'
              '<family val="2"/><scheme val="minor"/></font></fonts>'
              '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/>'
              '</fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
              '<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
              '<xf numFmtId="22" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
              '<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" '
              'defaultPivotStyle="PivotStyleLight16"/></styleSheet>' % (MAIN_NS, mc))
    sheet = (XML_DECL + '<worksheet xmlns="%s" xmlns:r="%s" xmlns:mc="%s" mc:Ignorable="x14ac xr xr2 xr3" '
             'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
             'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" '
             'xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2" '
             'xmlns:xr3="http://schemas.microsoft.com/office/spreadsheetml/2016/revision3" '
             'xr:uid="{00000000-0001-0000-0000-000000000000}"><dimension ref="A1:B2"/>'
             '<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>'
             '<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><sheetData>'
             '<row r="1" spans="1:2" x14ac:dyDescent="0.25"><c r="A1" s="1"><v>11</v></c>'
             '<c r="B1" s="2"><v>43904.4375</v></c></row>'
             '<row r="2" spans="1:2" x14ac:dyDescent="0.25"><c r="A2" s="1"><v>0</v></c>'
             '<c r="B2"><v>11</v></c></row>'
             '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
             '</worksheet>' % (MAIN_NS, REL_NS, mc))
    write_zip(out('wb_excel_1904.xlsx'), [
        ('[Content_Types].xml', content_types(['worksheets/sheet1.xml'], shared=False)),
        ('_rels/.rels', ROOT_RELS),
        ('xl/workbook.xml', workbook),
        ('xl/_rels/workbook.xml.rels', rels),
        ('xl/styles.xml', styles),
        ('xl/worksheets/sheet1.xml', sheet),
    ])


def damaged_copies():
    data = open(out('wb_sample.xlsx'), 'rb').read()
    open(out('wb_truncated.xlsx'), 'wb').write(data[:len(data) // 2])
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        info = z.getinfo('xl/worksheets/sheet1.xml')
    # Local header: 30 bytes plus name and extra field, then the deflated data.
    local = data[info.header_offset:info.header_offset + 30]
    name_len, extra_len = struct.unpack('<HH', local[26:30])
    start = info.header_offset + 30 + name_len + extra_len
    damaged = bytearray(data)
    for i in range(start + 10, start + min(info.compress_size, 60)):
        damaged[i] ^= 0x5A
    open(out('wb_corrupt.xlsx'), 'wb').write(bytes(damaged))


def sample_xls():
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('Лист1')
    date = xlwt.easyxf(num_format_str='DD.MM.YYYY')
    stamp = xlwt.easyxf(num_format_str='DD.MM.YYYY hh:mm')
    clock = xlwt.easyxf(num_format_str='hh:mm:ss')
    for c, t in enumerate(['Наименование', 'Цена', 'Дата', 'Количество']):
        ws.write(0, c, t)
    ws.write(1, 0, 'Молоко')
    ws.write(1, 1, 59.9)
    ws.write(1, 2, datetime.date(2024, 3, 15), date)
    ws.write(1, 3, 2.9)
    ws.write(2, 0, 'Хлеб')
    ws.write(2, 1, 25)
    ws.write(2, 2, datetime.datetime(2024, 3, 15, 10, 30), stamp)
    ws.write(2, 3, 0.5)
    # row 3 stays empty
    ws.write(4, 0, 'Сыр')
    ws.write(4, 2, datetime.time(10, 30, 15), clock)
    ws.write(4, 3, 'abc')
    ws.write(4, 4, True)
    other = wb.add_sheet('Second')
    other.write(0, 0, 'x')
    wb.save(out('wb_sample.xls'))


# --- BIFF5 in a hand-made compound file: xlwt writes only BIFF8 ---------

def biff_record(rid, data):
    return struct.pack('<HH', rid, len(data)) + data


def biff5_stream(codepage, sheet_name, cells):
    def book_globals(sheet_offset):
        o = biff_record(0x0809, struct.pack('<HHHH', 0x0500, 0x0005, 0, 0))
        if codepage is not None:
            o += biff_record(0x0042, struct.pack('<H', codepage))
        o += biff_record(0x0085, struct.pack('<IHB', sheet_offset, 0, len(sheet_name)) + sheet_name)
        return o + biff_record(0x000A, b'')
    offset = len(book_globals(0))
    sheet = biff_record(0x0809, struct.pack('<HHHH', 0x0500, 0x0010, 0, 0))
    rows = max(r for r, c, t in cells) + 1
    cols = max(c for r, c, t in cells) + 1
    sheet += biff_record(0x0200, struct.pack('<HHHHH', 0, rows, 0, cols, 0))
    for r, c, t in cells:
        sheet += biff_record(0x0204, struct.pack('<HHHH', r, c, 0, len(t)) + t)
    sheet += biff_record(0x000A, b'')
    return book_globals(offset) + sheet


ENDC, FREE, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF


def dir_entry(name, kind, child, start, size):
    n = name.encode('utf-16-le') + b'\0\0' if name else b''
    e = n + b'\0' * (64 - len(n))
    e += struct.pack('<HBB', len(n), kind, 1)
    e += struct.pack('<III', NOSTREAM, NOSTREAM, child)
    e += b'\0' * 36
    return e + struct.pack('<IQ', start, size)


def compound_file(stream_name, data, mini):
    """A version 3 compound file with one stream, in the mini stream or in
    regular 512-byte sectors (padded to the 4096-byte cut-off)."""
    header = b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 16
    header += struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
    if mini:
        assert len(data) < 4096
        nmini = (len(data) + 63) // 64
        container = data + b'\0' * (nmini * 64 - len(data))
        nsec = (len(container) + 511) // 512
        container += b'\0' * (nsec * 512 - len(container))
        # sectors: 0 FAT, 1 directory, 2 mini FAT, 3.. mini stream container
        fat = [FATSECT, ENDC, ENDC] + [4 + i for i in range(nsec - 1)] + [ENDC]
        minifat = [i + 1 for i in range(nmini - 1)] + [ENDC]
        header += struct.pack('<IIIIIIIII', 0, 1, 1, 0, 4096, 2, 1, ENDC, 0)
        dirs = (dir_entry('Root Entry', 5, 1, 3, nmini * 64)
                + dir_entry(stream_name, 2, NOSTREAM, 0, len(data)))
        body = (struct.pack('<128I', *(fat + [FREE] * (128 - len(fat))))
                + dirs + dir_entry('', 0, NOSTREAM, 0, 0) * 2
                + struct.pack('<128I', *(minifat + [FREE] * (128 - len(minifat))))
                + container)
    else:
        size = max(len(data), 4096)
        data = data + b'\0' * (size - len(data))
        nsec = (size + 511) // 512
        data += b'\0' * (nsec * 512 - len(data))
        fat = [FATSECT, ENDC] + [3 + i for i in range(nsec - 1)] + [ENDC]
        header += struct.pack('<IIIIIIIII', 0, 1, 1, 0, 4096, ENDC, 0, ENDC, 0)
        dirs = (dir_entry('Root Entry', 5, 1, ENDC, 0)
                + dir_entry(stream_name, 2, NOSTREAM, 2, size))
        body = (struct.pack('<128I', *(fat + [FREE] * (128 - len(fat))))
                + dirs + dir_entry('', 0, NOSTREAM, 0, 0) * 2 + data)
    header += struct.pack('<I', 0) + struct.pack('<I', FREE) * 108
    assert len(header) == 512
    return header + body


def biff5_files():
    cells = [(0, 0, 'Привет'.encode('cp1251')), (1, 1, 'Ёж'.encode('cp1251')), (2, 0, b'plain')]
    name = 'Лист'.encode('cp1251')
    open(out('wb_biff5_cp1251.xls'), 'wb').write(
        compound_file('Book', biff5_stream(1251, name, cells), mini=False))
    open(out('wb_biff5_nocodepage.xls'), 'wb').write(
        compound_file('Book', biff5_stream(None, name, cells), mini=True))
    open(out('wb_biff5_ascii.xls'), 'wb').write(
        compound_file('Book', biff5_stream(0x016F, name, cells), mini=False))


# --- BIFF8 written record by record ------------------------------------

def xl_string(text, short=False):
    """XLUnicodeString, or ShortXLUnicodeString with its 8-bit count."""
    wide = any(ord(c) > 255 for c in text)
    data = text.encode('utf-16-le' if wide else 'latin-1')
    return struct.pack('<B' if short else '<H', len(text)) + bytes([1 if wide else 0]) + data


def sst_records(items, limit):
    """SST and CONTINUE records holding at most `limit` bytes each. An item is
    (text, formatting runs, phonetic data). Headers are never cut; characters
    cut at a record's end go on after a flag byte, one or two bytes wide as
    they need; runs and phonetic data are cut anywhere."""
    records = [bytearray(struct.pack('<II', len(items), len(items)))]

    def room():
        return limit - len(records[-1])

    for text, runs, ext in items:
        extra = (struct.pack('<H', runs) if runs else b'') + (struct.pack('<I', len(ext)) if ext else b'')
        flags = (0x08 if runs else 0) | (0x04 if ext else 0)
        if room() < 3 + len(extra):
            records.append(bytearray())
        pos, first = 0, True
        while first or pos < len(text):
            if first:
                avail = room() - 3 - len(extra)
            else:
                records.append(bytearray())
                avail = room() - 1
            rest = text[pos:]
            n = min(len(rest), avail)
            wide = any(ord(c) > 255 for c in rest[:n])
            if wide:
                n = min(len(rest), avail // 2)
            if first:
                records[-1] += struct.pack('<H', len(text)) + bytes([flags | wide]) + extra
                first = False
            else:
                records[-1] += bytes([wide])
            records[-1] += rest[:n].encode('utf-16-le' if wide else 'latin-1')
            pos += n
        for b in b'\x00\x00\x01\x00' * runs + ext:
            if room() == 0:
                records.append(bytearray())
            records[-1].append(b)
    return biff_record(0x00FC, bytes(records[0])) + b''.join(biff_record(0x003C, bytes(r)) for r in records[1:])


def biff8_stream(sheets, sst=b'', formats=(), xfs=(0,), codepage=1200):
    """A BIFF8 workbook stream: sheets are (name, sheet type, body records)."""
    def book_globals(offsets):
        o = biff_record(0x0809, struct.pack('<HHHHII', 0x0600, 0x0005, 0, 0, 0, 0))
        o += biff_record(0x0042, struct.pack('<H', codepage))
        o += biff_record(0x0022, struct.pack('<H', 0))
        for index, code in formats:
            o += biff_record(0x041E, struct.pack('<H', index) + xl_string(code))
        for fmt in xfs:
            o += biff_record(0x00E0, struct.pack('<HHHHHHIIH', 0, fmt, 0, 0, 0, 0, 0, 0, 0))
        for (name, kind, body), offset in zip(sheets, offsets):
            o += biff_record(0x0085, struct.pack('<IBB', offset, 0, kind) + xl_string(name, short=True))
        return o + sst + biff_record(0x000A, b'')
    substreams = []
    for name, kind, body in sheets:
        dt = {0: 0x0010, 2: 0x0020}[kind]
        substreams.append(biff_record(0x0809, struct.pack('<HHHHII', 0x0600, dt, 0, 0, 0, 0))
                          + body + biff_record(0x000A, b''))
    offsets, at = [], len(book_globals([0] * len(sheets)))
    for sub in substreams:
        offsets.append(at)
        at += len(sub)
    return book_globals(offsets) + b''.join(substreams)


def dimensions(rows, cols):
    return biff_record(0x0200, struct.pack('<IIHHH', 0, rows, 0, cols, 0))


def row_info(row, hidden=False):
    return biff_record(0x0208, struct.pack('<HHHHHHHH', row, 0, 0, 255, 0, 0, 0x0120 if hidden else 0x0100, 15))


def col_info(first, last, hidden=False):
    return biff_record(0x007D, struct.pack('<HHHHHH', first, last, 2340, 15, 1 if hidden else 0, 0))


def label(r, c, text, xf=0):
    return biff_record(0x0204, struct.pack('<HHH', r, c, xf) + xl_string(text))


def label_sst(r, c, index, xf=0):
    return biff_record(0x00FD, struct.pack('<HHHI', r, c, xf, index))


def rk_int(value, cents=False):
    return ((value << 2) | 2 | (1 if cents else 0)) & 0xFFFFFFFF


def rk(r, c, value, xf=0):
    return biff_record(0x027E, struct.pack('<HHHI', r, c, xf, value))


def number(r, c, value, xf=0):
    return biff_record(0x0203, struct.pack('<HHHd', r, c, xf, value))


def formula(r, c, result, xf=0):
    # The parsed expression is one integer; the reader only takes the result.
    return biff_record(0x0006, struct.pack('<HHH', r, c, xf) + result + struct.pack('<HIH', 0, 0, 3) + b'\x1e\x01\x00')


def special_result(kind, value=0):
    return struct.pack('<BBBBBBH', kind, 0, value, 0, 0, 0, 0xFFFF)


def biff8_records_file():
    strings = [
        ('Name', 0, b''),
        ('Скрытая строка', 0, b''),
        ('Split-across-records: Жёлтый цвет', 0, b''),
        ('Жирный bold text', 2, b''),
        ('ふりがな付き', 0, bytes(range(20))),
        ('x' * 100 + 'Ж' * 50 + 'y' * 30, 0, b''),
        ('', 0, b''),
        ('Last one', 1, b'\xAA' * 7),
    ]
    chart = (biff_record(0x0809, struct.pack('<HHHHII', 0x0600, 0x0020, 0, 0, 0, 0))
             + label(0, 0, 'Must not be read') + biff_record(0x000A, b''))
    body = (dimensions(13, 6) + col_info(1, 1, hidden=True) + col_info(2, 5)
            + row_info(0) + row_info(4, hidden=True)
            + label_sst(0, 0, 0) + label(0, 1, 'Скрытый') + label(0, 2, 'Plain')
            + biff_record(0x00D6, struct.pack('<HHH', 0, 3, 0) + xl_string('Rich Жирный')
                          + struct.pack('<H', 2) + b'\x00\x00\x01\x00\x05\x00\x02\x00')
            + rk(1, 0, rk_int(42)) + rk(1, 1, rk_int(1234, cents=True)) + number(1, 2, 4601234567890120.0)
            + biff_record(0x00BD, struct.pack('<HH', 1, 3) + struct.pack('<HI', 0, rk_int(-7))
                          + struct.pack('<HI', 0, 0x3FE00000) + struct.pack('<HI', 0, rk_int(250, cents=True))
                          + struct.pack('<H', 5))
            + rk(1, 0, rk_int(43))  # the later of two records for one cell wins
            + formula(2, 0, struct.pack('<d', 3.5))
            + formula(2, 1, special_result(0))
            + biff_record(0x0221, b'\0' * 14)  # an array formula's record before the text
            + biff_record(0x0207, xl_string('Формула'))
            + formula(2, 2, special_result(1, 1)) + formula(2, 3, special_result(2, 0x07))
            + formula(2, 4, special_result(3))
            + number(3, 0, 45366.0, 1) + number(3, 1, 0.4375, 2) + number(3, 2, 45366.4375, 3)
            + rk(3, 3, rk_int(45000), 4)
            + biff_record(0x0205, struct.pack('<HHHBB', 3, 4, 0, 0, 0))
            + biff_record(0x0205, struct.pack('<HHHBB', 3, 5, 0, 0x2A, 1))
            + chart
            + label_sst(4, 0, 1)
            + b''.join(label_sst(5 + i, 0, 2 + i) for i in range(6)))
    last = dimensions(1, 1) + label(0, 0, 'last')
    stream = biff8_stream([('Records', 0, body), ('Chart', 2, b''), ('Последний', 0, last)],
                          sst=sst_records(strings, 40),
                          formats=[(164, 'DD.MM.YYYY'), (165, 'hh:mm:ss'), (166, 'DD.MM.YYYY hh:mm')],
                          xfs=[0, 164, 165, 166, 14])
    open(out('wb_biff8_records.xls'), 'wb').write(compound_file('Workbook', stream, mini=True))


def hidden_column_file():
    strings = [('Код', 0, b''), ('Скрыто', 0, b''), ('Цена', 0, b''), ('Молоко', 0, b'')]
    body = (dimensions(3, 3) + col_info(0, 0) + col_info(1, 1, hidden=True) + col_info(2, 2)
            + label_sst(0, 0, 0) + label_sst(0, 1, 1) + label_sst(0, 2, 2)
            + label_sst(1, 0, 3) + rk(1, 1, rk_int(7)) + rk(1, 2, rk_int(5990, cents=True))
            + label(2, 0, 'Хлеб') + rk(2, 1, rk_int(8)) + rk(2, 2, rk_int(25)))
    stream = biff8_stream([('Товары', 0, body)], sst=sst_records(strings, 8224))
    open(out('wb_hidden.xls'), 'wb').write(compound_file('Workbook', stream, mini=True))


def hidden_columns_file():
    """Each sheet: a caption row and two data rows. A column is (caption,
    first value, second value, hidden); hidden cells hold numbers that no
    visible column holds, so a value read from a hidden column shows."""
    def sheet(columns, hidden_rows=()):
        body = dimensions(3, len(columns))
        for c, (caption, first, second, hidden) in enumerate(columns):
            body += col_info(c, c, hidden=hidden)
        for r in range(3):
            body += row_info(r, hidden=r in hidden_rows)
        for c, column in enumerate(columns):
            for r, value in enumerate(column[:3]):
                body += rk(r, c, rk_int(value)) if isinstance(value, int) else label(r, c, value)
        return body
    code = ('Код', 'К1', 'К2', False)
    price = ('Цена', 'Ц1', 'Ц2', False)
    quantity = ('Кол-во', 3, 5, False)

    def hidden(n):
        return ('Скрыто', 70 + n, 80 + n, True)
    sheets = [
        ('Перед', sheet([hidden(1), code, price])),
        ('После', sheet([code, price, hidden(1)])),
        ('Количество', sheet([code, hidden(1), quantity, price])),
        ('Несколько', sheet([hidden(1), code, hidden(2), hidden(3), price, hidden(4), quantity])),
        ('Строка', sheet([code, hidden(1), price], hidden_rows=(0,))),
        ('Без столбцов', sheet([code, price], hidden_rows=(0,))),
    ]
    stream = biff8_stream([(name, 0, body) for name, body in sheets])
    open(out('wb_hidden_columns.xls'), 'wb').write(compound_file('Workbook', stream, mini=True))


# Numbers whose text is easy to get wrong: ties, thresholds of the exponent
# form, more than 15 digits, whole numbers around 2^53, subnormal, signed
# zero, not finite. tst_workbook_files's numbersAsTheSheetShowsThem lists
# them by row.
NUMBERS = [12.3, 0.1 + 0.2, 1 / 3, 2 / 3, -197133695229184.5, 7297984100177.125, 2911769042944665.0,
           999999999999999.0, 1e15, 123456789012345.0, 0.0001, 0.00001234, -0.0, 5e-324,
           1.7976931348623157e308, -2.5e-300, float('inf'), float('nan'), 100.0, 1e100,
           4601234567890123.0, 1.1 + 0.1, 1.234e-6, 2.0 ** 53 - 1, 2.0 ** 53, -4601234567890123.0, 1e21,
           999999999999999900000.0, 1e-6, 9.999999999999999e-7, 9.99999999999e-7, 123456789.12345679, 1e20,
           12345678901234567890.0, 0.1, -1.5e-7]


def numbers_file():
    body = dimensions(len(NUMBERS), 1) + b''.join(number(r, 0, v) for r, v in enumerate(NUMBERS))
    stream = biff8_stream([('Numbers', 0, body)])
    open(out('wb_numbers.xls'), 'wb').write(compound_file('Workbook', stream, mini=True))


def elapsed_xls():
    """wb_elapsed.xls: 12.3 in elapsed, date and time formats, and no shared strings."""
    codes = ['[h]:mm:ss', '[mm]:ss', '[ss]', 'DD.MM.YYYY', 'hh:mm:ss']
    body = dimensions(1, len(codes)) + b''.join(number(0, c, 12.3, c + 1) for c in range(len(codes)))
    stream = biff8_stream([('Elapsed', 0, body)], formats=[(164 + i, code) for i, code in enumerate(codes)],
                          xfs=[0] + [164 + i for i in range(len(codes))])
    open(out('wb_elapsed.xls'), 'wb').write(compound_file('Workbook', stream, mini=True))


def damaged_xls_files():
    sst = sst_records([('a', 0, b''), ('b', 0, b'')], 8224)
    cells = dimensions(1, 2) + label_sst(0, 0, 0) + label_sst(0, 1, 1)

    def write(name, stream):
        open(out('wb_bad_%s.xls' % name), 'wb').write(compound_file('Workbook', stream, mini=True))

    # A cell refers to shared text 7 of 2.
    write('sst_index', biff8_stream([('S', 0, cells + label_sst(0, 0, 7))], sst=sst))
    # A MULRK record runs past the 256th column.
    write('column', biff8_stream([('S', 0, cells + biff_record(0x00BD, struct.pack('<HH', 0, 254)
                                                               + struct.pack('<HI', 0, rk_int(1)) * 3
                                                               + struct.pack('<H', 256)))], sst=sst))
    # The sheet's BOF lies beyond the stream.
    good = biff8_stream([('S', 0, cells)], sst=sst)
    open(out('wb_small.xls'), 'wb').write(compound_file('Workbook', good, mini=True))
    at = good.find(b'\x85\x00')
    write('sheet_offset', good[:at + 4] + struct.pack('<I', 0x7FFFFFF0) + good[at + 8:])
    # The last record claims more bytes than the stream holds.
    write('record_length', good[:-4] + struct.pack('<HH', 0x000A, 500))
    # The shared texts claim a 60000-character text in a 40-byte record.
    write('sst_cut', biff8_stream([('S', 0, cells)],
                                  sst=biff_record(0x00FC, struct.pack('<IIHB', 1, 1, 60000, 0) + b'x' * 31)))
    # A label whose text is longer than its record.
    write('label_length', biff8_stream([('S', 0, cells + biff_record(0x0204, struct.pack('<HHHHB', 0, 0, 0, 900, 0)
                                                                     + b'short'))], sst=sst))
    # Encrypted: the records after FILEPASS cannot be read.
    enc = biff8_stream([('S', 0, cells)], sst=sst)
    bof_end = 4 + struct.unpack('<H', enc[2:4])[0]
    write('password', enc[:bof_end] + biff_record(0x002F, b'\x01\x00' + b'\0' * 52) + enc[bof_end:])


def libreoffice_xls():
    """wb_libreoffice.xls: LibreOffice turns libreoffice.fods into BIFF8."""
    soffice = shutil.which('soffice')
    if not soffice:
        sys.exit('soffice (LibreOffice) is needed for --libreoffice')
    work = tempfile.mkdtemp()
    try:
        source = os.path.join(work, 'wb_libreoffice.fods')
        shutil.copy(out('libreoffice.fods'), source)
        subprocess.run([soffice, '-env:UserInstallation=file://' + work + '/profile', '--headless',
                        '--convert-to', 'xls', '--outdir', work, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copy(os.path.join(work, 'wb_libreoffice.xls'), out('wb_libreoffice.xls'))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    if '--libreoffice' in sys.argv[1:]:
        libreoffice_xls()
    sample_xlsx()
    xlsx_1904()
    openpyxl_xlsx()
    openpyxl_formats_xlsx()
    excel_1904_xlsx()
    damaged_copies()
    sample_xls()
    biff5_files()
    biff8_records_file()
    hidden_column_file()
    hidden_columns_file()
    numbers_file()
    elapsed_xls()
    damaged_xls_files()
