<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CreateSourceDialog</name>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="2"/>
        <source>Orvinta constructor</source>
        <translation>Конструктор Орвинта</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="2"/>
        <source>Select source type</source>
        <translation>Выберите тип источника</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="2"/>
        <source>Inside database</source>
        <translation>Внутренняя база данных</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="2"/>
        <source>Inside database description
Feature 1
Feature 2</source>
        <translation>Описание внутренней базы данных
Возможность 1
Возможность 2</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="4"/>
        <source>CSV file</source>
        <translation>CSV файл</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="4"/>
        <source>CSV file description
Feature 1
Feature 2</source>
        <translation>Описание CSV файла
Возможность 1
Возможность 2</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="6"/>
        <source>Excel file</source>
        <translation>Excel файл</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="6"/>
        <source>Excel file description
Feature 1
Feature 2</source>
        <translation>Описание Excel файла
Возможность 1
Возможность 2</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="8"/>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location filename="../../forms/createsourcedialog.ui" line="8"/>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../../sources/sourcecsvdialog.cpp" line="33"/>
        <location filename="../../sources/sourceexceldialog.cpp" line="20"/>
        <location filename="../../app/mainwindow_sourcemanagement.cpp" line="22"/>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <location filename="../../sources/sourcecsvdialog.cpp" line="34"/>
        <source>NullrootElem</source>
        <translation>Пустой корневой элемент</translation>
    </message>
    <message>
        <location filename="../../sources/sourcecsvdialog.cpp" line="182"/>
        <location filename="../../sources/sourceexceldialog.cpp" line="221"/>
        <location filename="../../app/mainwindow_sourcemanagement.cpp" line="226"/>
        <source>Open Accepted file</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <location filename="../../sources/sourceexceldialog.cpp" line="21"/>
        <source>Cannot open Excel file: %1</source>
        <translation>Не удаётся открыть файл Excel: %1</translation>
    </message>
    <message>
        <source>Can't open excel file</source>
        <translation>Не удаётся открыть файл Excel</translation>
    </message>
    <message>
        <location filename="../../sources/newsourcewizard.cpp" line="25"/>
        <source>Creat new source. Step 2</source>
        <translation>Создание нового источника. Шаг 2</translation>
    </message>
    <message>
        <location filename="../../sources/newsourcewizard.cpp" line="55"/>
        <source>New source</source>
        <translation>Новый источник</translation>
    </message>
    <message>
        <location filename="../../app/mainwindow_sourcemanagement.cpp" line="38"/>
        <source>Edit source</source>
        <translation>Изменить источник данных</translation>
    </message>
</context>
<context>
    <name>SourceCsvDialog</name>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Orvinta constructor</source>
        <translation>Конструктор Орвинта</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Source settings</source>
        <translation>Настройки источника</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Source name:</source>
        <translation>Имя источника:</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Coder:</source>
        <translation>Кодировка:</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>ASCII</source>
        <translation>ASCII</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>UTF-8</source>
        <translation>UTF-8</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>UNICODE</source>
        <translation>UNICODE</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Select file:</source>
        <translation>Выберите файл:</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Select CSV file</source>
        <translation>Выбрать CSV файл</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Use automatic file tracking</source>
        <translation>Автоматически отслеживать файл</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Use automatic printing</source>
        <translation>Автоматическая печать</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Separate lines by characters</source>
        <translation>Разделять строки по символам</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>add column</source>
        <translation>добавить колонку</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>delete column</source>
        <translation>удалить колонку</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Separator:</source>
        <translation>Разделитель:</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Use first line as captions</source>
        <translation>Первая строка содержит заголовки</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <location filename="../../forms/sourcecsvdialog.ui" line="2"/>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
</context>
<context>
    <name>SourceExcelDialog</name>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Dialog</source>
        <translation>Диалог</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Source settings</source>
        <translation>Настройки источника</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Source name: </source>
        <translation>Имя источника: </translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Select file:</source>
        <translation>Выберите файл:</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Select excel file</source>
        <translation>Выбрать Excel файл</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Select print quantity values from a column</source>
        <translation>Брать количество для печати из колонки</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Select column:</source>
        <translation>Выберите колонку:</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Select page:</source>
        <translation>Выберите лист:</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Use first line as captions</source>
        <translation>Первая строка содержит заголовки</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <location filename="../../forms/sourceexceldialog.ui" line="2"/>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
</context>
<context>
    <name>SourceInsideDialog</name>
    <message>
        <location filename="../../forms/sourceinsidedialog.ui" line="2"/>
        <source>Orvinta constructor</source>
        <translation>Конструктор Орвинта</translation>
    </message>
    <message>
        <location filename="../../forms/sourceinsidedialog.ui" line="2"/>
        <source>Source settings</source>
        <translation>Настройки источника</translation>
    </message>
    <message>
        <location filename="../../forms/sourceinsidedialog.ui" line="2"/>
        <source>Source name:</source>
        <translation>Имя источника:</translation>
    </message>
    <message>
        <location filename="../../forms/sourceinsidedialog.ui" line="2"/>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <location filename="../../forms/sourceinsidedialog.ui" line="2"/>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
</context>
</TS>
