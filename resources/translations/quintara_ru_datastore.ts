<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MainWindow</name>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Failed to add new field! Database error: %1</source>
        <translation>Не удалось добавить новое поле! Ошибка базы данных: %1</translation>
    </message>
    <message>
        <source>Convertion from abstract to sql table model failed.</source>
        <translation>Не удалось преобразовать модель в модель таблицы SQL.</translation>
    </message>
    <message>
        <source>Please select one or more fields first.</source>
        <translation>Сначала выберите одно или несколько полей.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Количество</translation>
    </message>
    <message>
        <source>The rows of this template are not loaded.</source>
        <translation>Строки этого шаблона не загружены.</translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) selected</source>
        <translation>
            <numerusform>Выбрана %n строка</numerusform>
            <numerusform>Выбрано %n строки</numerusform>
            <numerusform>Выбрано %n строк</numerusform>
        </translation>
    </message>
    <message>
        <source>Check all</source>
        <translation>Отметить все</translation>
    </message>
    <message>
        <source>Uncheck all</source>
        <translation>Снять все отметки</translation>
    </message>
    <message>
        <source>Input dialog</source>
        <translation>Ввод</translation>
    </message>
    <message>
        <source>Input number: </source>
        <translation>Введите число: </translation>
    </message>
    <message>
        <source>Failed to copy file %1 to new location.</source>
        <translation>Не удалось скопировать файл %1 в новое место.</translation>
    </message>
    <message>
        <source>Failed to remove old copy of file %1. New copy successfully created, but you may have to remove old copy yourself.</source>
        <translation>Не удалось удалить старую копию файла %1. Новая копия успешно создана, но старую копию, возможно, придётся удалить вручную.</translation>
    </message>
    <message>
        <source>Failed to update path to the source.</source>
        <translation>Не удалось обновить путь к источнику.</translation>
    </message>
    <message>
        <source>Failed to init database. Maybe you will have to restart application, after all databases will be moved.</source>
        <translation>Не удалось открыть базу данных. Возможно, придётся перезапустить приложение после перемещения всех баз данных.</translation>
    </message>
    <message>
        <source>The database file of these internal sources was not found: %1. Empty tables were created for them in the application data directory.</source>
        <translation>Файл базы данных этих внутренних источников не найден: %1. Для них созданы пустые таблицы в каталоге данных приложения.</translation>
    </message>
    <message>
        <source>The field &quot;%1&quot; has no id. Give it one in the label designer.</source>
        <translation>У поля «%1» нет идентификатора. Задайте его в дизайнере этикеток.</translation>
    </message>
    <message>
        <source>The id of the field &quot;%1&quot; holds a control character, which a data table cannot keep. Give it another id in the label designer.</source>
        <translation>Идентификатор поля «%1» содержит управляющий символ, который таблица данных сохранить не может. Задайте ему другой идентификатор в дизайнере этикеток.</translation>
    </message>
    <message>
        <source>The field &quot;%1&quot; has the id &quot;%2&quot;, the name of a column that every data table has (print, count, number). Give it another id in the label designer.</source>
        <translation>Поле «%1» имеет идентификатор «%2» — так называется столбец, который есть в каждой таблице данных (print, count, number). Задайте ему другой идентификатор в дизайнере этикеток.</translation>
    </message>
    <message>
        <source>The fields &quot;%1&quot; and &quot;%2&quot; have the ids &quot;%3&quot; and &quot;%4&quot;, which would be one column of a data table, where letter case does not count. Give one of them another id in the label designer.</source>
        <translation>Поля «%1» и «%2» имеют идентификаторы «%3» и «%4», которые в таблице данных были бы одним столбцом: регистр букв там не различается. Задайте одному из них другой идентификатор в дизайнере этикеток.</translation>
    </message>
    <message>
        <source>Internal sources show no rows for these templates until their field ids are changed in the label designer:
%1</source>
        <translation>Внутренние источники не показывают строки этих шаблонов, пока идентификаторы их полей не будут изменены в дизайнере этикеток:
%1</translation>
    </message>
</context>
</TS>
