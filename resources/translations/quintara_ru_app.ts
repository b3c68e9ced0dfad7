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
        <source>Valmoria Quintara</source>
        <translation>ВАЛМОРИЯ Квинтара </translation>
    </message>
    <message>
        <source>Please enter the admin password:</source>
        <translation>Введите пароль администратора:</translation>
    </message>
</context>
</TS>
