<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ExcelWorkbook</name>
    <message>
        <source>The file &quot;%1&quot; is not an Excel workbook (.xlsx or .xls).</source>
        <translation>Файл «%1» не является книгой Excel (.xlsx или .xls).</translation>
    </message>
    <message>
        <source>No workbook is open.</source>
        <translation>Книга не открыта.</translation>
    </message>
    <message>
        <source>The workbook has no sheet number %1.</source>
        <translation>В книге нет листа с номером %1.</translation>
    </message>
    <message>
        <source>The workbook has no sheet &quot;%1&quot;.</source>
        <translation>В книге нет листа «%1».</translation>
    </message>
</context>
<context>
    <name>XlsWorkbook</name>
    <message>
        <source>The file does not exist or cannot be read.</source>
        <translation>Файл не существует или не может быть прочитан.</translation>
    </message>
    <message>
        <source>There is not enough memory to read the workbook.</source>
        <translation>Недостаточно памяти для чтения книги.</translation>
    </message>
    <message>
        <source>The file is not an Excel 97-2003 workbook (.xls).</source>
        <translation>Файл не является книгой Excel 97-2003 (.xls).</translation>
    </message>
    <message>
        <source>The file holds no Excel workbook.</source>
        <translation>Файл не содержит книги Excel.</translation>
    </message>
    <message>
        <source>The workbook has no such sheet.</source>
        <translation>В книге нет такого листа.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation>Файл «%1» не существует.</translation>
    </message>
    <message>
        <source>The workbook is protected by a password.</source>
        <translation>Книга защищена паролем.</translation>
    </message>
    <message>
        <source>The workbook is too large to be read (more than %1 MB).</source>
        <translation>Книга слишком велика для чтения (более %1 МБ).</translation>
    </message>
    <message>
        <source>The workbook is damaged: its file structure is broken.</source>
        <translation>Книга повреждена: нарушена структура файла.</translation>
    </message>
    <message>
        <source>The workbook is damaged: its records are broken.</source>
        <translation>Книга повреждена: нарушены её записи.</translation>
    </message>
    <message>
        <source>The workbook is damaged: its shared texts are cut short.</source>
        <translation>Книга повреждена: общие строки обрываются.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged.</source>
        <translation>Лист «%1» повреждён.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: a cell lies outside the sheet.</source>
        <translation>Лист «%1» повреждён: ячейка лежит за пределами листа.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: a cell refers to a missing shared text.</source>
        <translation>Лист «%1» повреждён: ячейка ссылается на отсутствующую общую строку.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is too large to be read.</source>
        <translation>Лист «%1» слишком велик для чтения.</translation>
    </message>
</context>
<context>
    <name>XlsxDocument</name>
    <message>
        <source>The workbook is incomplete: the part &quot;%1&quot; is missing.</source>
        <translation>Книга неполная: отсутствует часть «%1».</translation>
    </message>
    <message>
        <source>The workbook is damaged: the part &quot;%1&quot; cannot be unpacked.</source>
        <translation>Книга повреждена: часть «%1» не удаётся распаковать.</translation>
    </message>
    <message>
        <source>The workbook is damaged: the part &quot;%1&quot; is not valid XML (%2, line %3, column %4).</source>
        <translation>Книга повреждена: часть «%1» не является корректным XML (%2, строка %3, столбец %4).</translation>
    </message>
    <message>
        <source>The workbook is damaged: the sheet &quot;%1&quot; has no part.</source>
        <translation>Книга повреждена: у листа «%1» нет содержимого.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation>Файл «%1» не существует.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an Excel workbook (.xlsx) or it is damaged.</source>
        <translation>Файл «%1» не является книгой Excel (.xlsx) или повреждён.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read.</source>
        <translation>Файл «%1» не может быть прочитан.</translation>
    </message>
    <message>
        <source>The workbook has no sheet number %1.</source>
        <translation>В книге нет листа с номером %1.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: invalid cell reference &quot;%2&quot;.</source>
        <translation>Лист «%1» повреждён: недопустимая ссылка на ячейку «%2».</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: invalid row number &quot;%2&quot;.</source>
        <translation>Лист «%1» повреждён: недопустимый номер строки «%2».</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: unexpected element in a cell value.</source>
        <translation>Лист «%1» повреждён: неожиданный элемент в значении ячейки.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: the cell %2 refers to a missing shared text.</source>
        <translation>Лист «%1» повреждён: ячейка %2 ссылается на отсутствующую общую строку.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is too large to be read.</source>
        <translation>Лист «%1» слишком велик для чтения.</translation>
    </message>
    <message>
        <source>The workbook is too large: the part &quot;%1&quot; unpacks to more than %2 MB.</source>
        <translation>Книга слишком велика: часть «%1» распаковывается в более чем %2 МБ.</translation>
    </message>
    <message>
        <source>The workbook is too large: it holds more than %1 shared texts.</source>
        <translation>Книга слишком велика: в ней более %1 общих строк.</translation>
    </message>
    <message>
        <source>The workbook is too large: its texts hold more than %1 characters.</source>
        <translation>Книга слишком велика: её тексты содержат более %1 символов.</translation>
    </message>
</context>
</TS>
