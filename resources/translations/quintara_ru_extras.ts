<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MainWindow</name>
    <message>
        <source>Maximize</source>
        <translation>Развернуть</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Save to CSV file</source>
        <translation>Сохранить в CSV файл</translation>
    </message>
    <message>
        <source>CSV file (*.csv)</source>
        <translation>CSV файл (*.csv)</translation>
    </message>
    <message>
        <source>Current source check failed to load settings. Reason: %1</source>
        <translation>Не удалось загрузить настройки текущего источника. Причина: %1</translation>
    </message>
    <message>
        <source>&quot;Settings&quot; element not found!</source>
        <translation>Элемент &quot;Settings&quot; не найден!</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Valmoria Quintara v%1
</source>
        <translation>ВАЛМОРИЯ Квинтара v%1
</translation>
    </message>
    <message>
        <source>Valmoria Label Printing Driver v%1
</source>
        <translation>Драйвер печати этикеток ВАЛМОРИЯ v%1
</translation>
    </message>
    <message>
        <source>Copyright © 2016-2026 Valmoria. All rights reserved.</source>
        <translation>© 2016-2026 ВАЛМОРИЯ. Все права защищены.</translation>
    </message>
    <message>
        <source>Hide information about program</source>
        <translation>Скрыть информацию о программе</translation>
    </message>
    <message>
        <source>Show information about program</source>
        <translation>Показать информацию о программе</translation>
    </message>
    <message>
        <source>Hide extended settings</source>
        <translation>Скрыть расширенные настройки</translation>
    </message>
    <message>
        <source>Show extended settings</source>
        <translation>Показать расширенные настройки</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>No data to save</source>
        <translation>Нет данных для сохранения</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ок</translation>
    </message>
    <message>
        <source>Separator: </source>
        <translation>Разделитель: </translation>
    </message>
    <message>
        <source>Input separator</source>
        <translation>Ввод разделителя</translation>
    </message>
    <message>
        <source>Cannot write the file %1: %2</source>
        <translation>Не удалось записать файл %1: %2</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Предпросмотр</translation>
    </message>
    <message>
        <source>Save table to CSV</source>
        <translation>Сохранить таблицу в CSV</translation>
    </message>
    <message>
        <source>Clear table</source>
        <translation>Очистить таблицу</translation>
    </message>
    <message>
        <source>VALMORIA Quintara</source>
        <translation>VALMORIA Квинтара</translation>
    </message>
    <message>
        <source>Delete all data?</source>
        <translation>Удалить все данные?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Select source field</source>
        <translation>Выберите поле источника</translation>
    </message>
    <message>
        <source>Select template field</source>
        <translation>Выберите поле шаблона</translation>
    </message>
</context>
<context>
    <name>SelectFieldDialog</name>
    <message>
        <source>Select field</source>
        <translation>Выбор поля</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>SetFieldBoundsDialog</name>
    <message>
        <source>Orvinta constructor</source>
        <translation>Конструктор Орвинта</translation>
    </message>
    <message>
        <source>Source fields</source>
        <translation>Поля источника</translation>
    </message>
    <message>
        <source> Add bound</source>
        <translation> Добавить связь</translation>
    </message>
    <message>
        <source>Template fields</source>
        <translation>Поля шаблона</translation>
    </message>
    <message>
        <source>Remove bound</source>
        <translation>Удалить связь</translation>
    </message>
    <message>
        <source>Template</source>
        <translation>Шаблон</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
</TS>
