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
</context>
</TS>
