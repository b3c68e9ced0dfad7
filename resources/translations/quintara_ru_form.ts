<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../../forms/mainwindow.ui" line="90"/>
        <source>MainWindow</source>
        <translation>Главное окно</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="266"/>
        <location filename="../../forms/mainwindow.ui" line="1074"/>
        <source>Stickers</source>
        <translation>Этикетки</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="367"/>
        <source>Source</source>
        <translation>Источники данных</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="388"/>
        <source>Add source</source>
        <translation>Создать источник данных</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="432"/>
        <source>Edit source</source>
        <translation>Изменить источник данных</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="476"/>
        <source>Delete source</source>
        <translation>Удалить источник данных</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="676"/>
        <source>Set fields</source>
        <translation>Установить связи полей</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="798"/>
        <source>Templates</source>
        <translation>Шаблоны</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="819"/>
        <source>Add template</source>
        <translation>Создать шаблон</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="863"/>
        <source>Edit template</source>
        <translation>Изменить шаблон</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="907"/>
        <source>Copy template</source>
        <translation>Скопировать шаблон</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="951"/>
        <source>Delete template</source>
        <translation>Удалить шаблон</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1046"/>
        <source>Selected printer</source>
        <translation>Выбранный принтер: </translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1098"/>
        <source>Uncheck all</source>
        <translation>Снять выделение</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1142"/>
        <source>Set count</source>
        <translation>Установить количество</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1186"/>
        <source>Preview</source>
        <translation>Предпросмотр</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1227"/>
        <source>Add row</source>
        <translation>Добавить строку</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1268"/>
        <source>Remove row</source>
        <translation>Убрать строку</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1297"/>
        <source>---</source>
        <translation>---</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1332"/>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1373"/>
        <source>Clear printer queue</source>
        <translation>Очистить очередь печати</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1402"/>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1428"/>
        <source>Clear search results</source>
        <translation>Очистить результаты поиска</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1517"/>
        <source>Select data</source>
        <translation>Выбрать файл</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1539"/>
        <source>Global fields</source>
        <translation>Глобальные поля</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1545"/>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1552"/>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1647"/>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1681"/>
        <source>Show extended settings</source>
        <translation>Показать дополнительные настройки</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1717"/>
        <source>Extended printer settings</source>
        <translation>Расширенные настройки</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1839"/>
        <source>This checkbox changes behaviour of the &quot;Count&quot; column.
When it&apos;s selected, the value in the column represents number of labels to print. All formulas in label fields will be recalculated.
When it&apos;s deselected, the value in the column represent number of label exact copies to print, without any recalculation.</source>
        <translation>Этот чекбокс изменяет поведение колонки количество.
Когда он отмечен, значение в колонке представляет собой значение сколько раз будет распечатана этикетка. Все формулы в полях этикетки будут пересчитаны.
Когда он не отмечен, значение в колонке представляет собой количество точных копий этикетки, перерасчёты формул не выполняются.</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1863"/>
        <source>Test printer</source>
        <translation>Тест принтера</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1889"/>
        <source>Reset copy count to 1 after successful printing</source>
        <translation>Сбросить количество копий до 1 после успешной печати</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1931"/>
        <source>Show information about program</source>
        <translation>Показать информацию о программе</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="1967"/>
        <source>About programm</source>
        <translation>О программе</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="2070"/>
        <source>Select printer</source>
        <translation>Выберите принтер</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="2111"/>
        <source>Refresh printers</source>
        <translation>Обновить список принтеров</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="2150"/>
        <source>Print when the searched string is found</source>
        <translation>Печатать при нахождении искомой строки</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="2179"/>
        <source>Select language</source>
        <translation>Выберите язык печати</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="2214"/>
        <source>Select DPI</source>
        <translation>Выберите DPI</translation>
    </message>
    <message>
        <location filename="../../forms/mainwindow.ui" line="2249"/>
        <source>The number of labels instead of the number of copies</source>
        <translation>Количество этикеток вместо количества копий</translation>
    </message>
</context>
</TS>
