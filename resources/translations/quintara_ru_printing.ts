<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>Info</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Invalid xml document</source>
        <translation>Неверный xml документ</translation>
    </message>
    <message>
        <source> (from %1 to %2)</source>
        <translation> (от %1 до %2)</translation>
    </message>
    <message>
        <source>Parametr </source>
        <translation>Параметр </translation>
    </message>
    <message>
        <source> error: </source>
        <translation> ошибка: </translation>
    </message>
    <message>
        <source>can't convert to number</source>
        <translation>невозможно преобразовать в число</translation>
    </message>
    <message>
        <source>Some settings wasn't set!</source>
        <translation>Некоторые параметры не были установлены!</translation>
    </message>
    <message>
        <source>Label print count exceeds max value of %1.</source>
        <translation>Количество печатаемых этикеток превышает максимальное значение %1.</translation>
    </message>
    <message>
        <source>Too many labels: %1 were asked for, at most %2 can be printed at once.</source>
        <translation>Слишком много этикеток: запрошено %1, за один раз можно напечатать не более %2.</translation>
    </message>
    <message>
        <source>No valid printers</source>
        <translation>Нет доступных принтеров</translation>
    </message>
    <message>
        <source>Row %1, field "%2": the value holds the character %3, which cannot be sent to the printer. Nothing was printed.</source>
        <translation>Строка %1, поле «%2»: значение содержит символ %3, который нельзя передать принтеру. Ничего не напечатано.</translation>
    </message>
    <message>
        <source>The label template is not a valid document.</source>
        <translation>Шаблон этикетки не является правильным документом.</translation>
    </message>
    <message>
        <source>Print error: %1</source>
        <translation>Ошибка печати: %1</translation>
    </message>
    <message>
        <source>Please enter copy count:</source>
        <translation>Введите количество копий:</translation>
    </message>
</context>
</TS>
