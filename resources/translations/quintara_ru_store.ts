<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>SQLite error!</source>
        <translation>Ошибка SQLite!</translation>
    </message>
    <message>
        <source>Invalid table or column name: &quot;%1&quot;.</source>
        <translation>Недопустимое имя таблицы или столбца: «%1».</translation>
    </message>
    <message>
        <source>Failed to find writable location for application data.</source>
        <translation>Не удалось найти доступное для записи место для данных приложения.</translation>
    </message>
    <message>
        <source>Failed to create application data directory.</source>
        <translation>Не удалось создать каталог данных приложения.</translation>
    </message>
    <message>
        <source>The administrator password on line %1 of %2 cannot be read: %3 The buttons that change sources and templates stay locked until the line is corrected.</source>
        <translation>Пароль администратора в строке %1 файла %2 не читается: %3 Кнопки, изменяющие источники и шаблоны, остаются заблокированными, пока строка не будет исправлена.</translation>
    </message>
    <message>
        <source>It is not UTF-8 text.</source>
        <translation>Это не текст UTF-8.</translation>
    </message>
    <message>
        <source>Its double quotes do not close, or a quote or a backslash inside them is not written as \&quot; or \\.</source>
        <translation>Его двойные кавычки не закрыты, или кавычка либо обратная косая черта внутри них записана не как \&quot; или \\.</translation>
    </message>
    <message>
        <source>The administrator password in %1 is written in a form that cannot be read as written. The buttons that change sources and templates stay locked until it is written as Access\AdminPassword=… in the group [Configuration].</source>
        <translation>Пароль администратора в %1 записан в виде, который не читается как написано. Кнопки, изменяющие источники и шаблоны, остаются заблокированными, пока он не будет записан как Access\AdminPassword=… в группе [Configuration].</translation>
    </message>
</context>
</TS>
