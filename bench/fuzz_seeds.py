#!/usr/bin/python3
"""Writes the seed inputs of the fuzzing programs.

    /usr/bin/python3 bench/fuzz_seeds.py SEEDS_DIR

SEEDS_DIR/xls: the .xls fixtures of tests/data (for fuzz_workbook_xls).
SEEDS_DIR/xlsx: the .xlsx fixtures (for fuzz_workbook_xlsx), each also with
its parts stored uncompressed, so that mutations reach the XML instead of
only breaking the deflate data, and their sheet and shared strings parts
alone, which the .xlsx program reads with both readers of each.
SEEDS_DIR/printdoc: the print documents of tests/data, each once as UTF-8 and
once as UTF-16 units (the first byte tells fuzz_driver_printdoc which).
SEEDS_DIR/ini: the INI files of tests/data (ini_*.ini), for
fuzz_store_configuration.
"""

import glob
import os
import shutil
import sys
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, '..', 'tests', 'data')
seeds = sys.argv[1]
for kind in ('xls', 'xlsx', 'printdoc', 'ini'):
    os.makedirs(os.path.join(seeds, kind), exist_ok=True)
for path in glob.glob(os.path.join(data, '*.xls')):
    shutil.copy(path, os.path.join(seeds, 'xls'))
for path in glob.glob(os.path.join(data, '*.xlsx')):
    name = os.path.basename(path)
    shutil.copy(path, os.path.join(seeds, 'xlsx'))
    try:
        with zipfile.ZipFile(path) as z:
            parts = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    except (zipfile.BadZipFile, OSError, EOFError, Exception):
        continue
    with zipfile.ZipFile(os.path.join(seeds, 'xlsx', 'stored_' + name), 'w', zipfile.ZIP_STORED) as z:
        for part, content in parts:
            z.writestr(part, content)
    for part, content in parts:
        if (part.startswith('xl/worksheets/') and part.endswith('.xml')) or part == 'xl/sharedStrings.xml':
            sheet = 'sheet_' + name + '_' + os.path.basename(part)
            with open(os.path.join(seeds, 'xlsx', sheet), 'wb') as f:
                f.write(content)
for path in glob.glob(os.path.join(data, 'printdoc_*.xml')):
    name = os.path.splitext(os.path.basename(path))[0]
    with open(path, 'rb') as f:
        document = f.read()
    with open(os.path.join(seeds, 'printdoc', name + '_utf8'), 'wb') as f:
        f.write(b'\x00' + document)
    with open(os.path.join(seeds, 'printdoc', name + '_utf16'), 'wb') as f:
        f.write(b'\x01' + document.decode('utf-8', 'replace').encode('utf-16-le'))
for path in glob.glob(os.path.join(data, 'ini_*.ini')):
    shutil.copy(path, os.path.join(seeds, 'ini'))
