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
</context>
</TS>
