<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>Source file does not exist!</source>
        <translation>Файл источника не существует!</translation>
    </message>
    <message>
        <source>Invalid XML: %1</source>
        <translation>Некорректный XML: %1</translation>
    </message>
    <message>
        <source>Empty XML root element!</source>
        <translation>Пустой корневой элемент XML!</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Количество</translation>
    </message>
</context>
</TS>
