<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Quintara</source>
        <translation>Квинтара</translation>
    </message>
    <message>
        <source>Quintara is already running. Only one instance is allowed.</source>
        <translation>Квинтара уже запущена. Можно запускать только один экземпляр приложения одновременно.</translation>
    </message>
    <message>
        <source>Quintara cannot start: the directory "%1" for its single-instance lock is not safe (%2).</source>
        <translation>Квинтару нельзя запустить: каталог «%1» для блокировки от повторного запуска небезопасен (%2).</translation>
    </message>
    <message>
        <source>it cannot be created: %1</source>
        <translation>его нельзя создать: %1</translation>
    </message>
    <message>
        <source>it is a symbolic link</source>
        <translation>это символическая ссылка</translation>
    </message>
    <message>
        <source>it is not a directory</source>
        <translation>это не каталог</translation>
    </message>
    <message>
        <source>it cannot be opened: %1</source>
        <translation>его нельзя открыть: %1</translation>
    </message>
    <message>
        <source>it belongs to another user</source>
        <translation>он принадлежит другому пользователю</translation>
    </message>
    <message>
        <source>its permissions cannot be set to 0700: %1</source>
        <translation>ему нельзя задать права 0700: %1</translation>
    </message>
    <message>
        <source>it holds a lock file that is not the user's</source>
        <translation>в нём лежит чужой файл блокировки</translation>
    </message>
    <message>
        <source>Valmoria Quintara</source>
        <translation>ВАЛМОРИЯ Квинтара </translation>
    </message>
    <message>
        <source>Please enter the admin password:</source>
        <translation>Введите пароль администратора:</translation>
    </message>
</context>
</TS>
