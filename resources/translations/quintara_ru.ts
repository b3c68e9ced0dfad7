<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CreateSourceDialog</name>
    <message>
        <source>Orvinta constructor</source>
        <translation>Конструктор Орвинта</translation>
    </message>
    <message>
        <source>Select source type</source>
        <translation>Выберите тип источника</translation>
    </message>
    <message>
        <source>Inside database</source>
        <translation>Внутренняя база данных</translation>
    </message>
    <message>
        <source>Inside database description
Feature 1
Feature 2</source>
        <translation>Описание внутренней базы данных
Возможность 1
Возможность 2</translation>
    </message>
    <message>
        <source>CSV file</source>
        <translation>CSV файл</translation>
    </message>
    <message>
        <source>CSV file description
Feature 1
Feature 2</source>
        <translation>Описание CSV файла
Возможность 1
Возможность 2</translation>
    </message>
    <message>
        <source>Excel file</source>
        <translation>Excel файл</translation>
    </message>
    <message>
        <source>Excel file description
Feature 1
Feature 2</source>
        <translation>Описание Excel файла
Возможность 1
Возможность 2</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
</context>
<context>
    <name>ExcelWorkbook</name>
    <message>
        <source>The file &quot;%1&quot; is not an Excel workbook (.xlsx or .xls).</source>
        <translation>Файл «%1» не является книгой Excel (.xlsx или .xls).</translation>
    </message>
    <message>
        <source>No workbook is open.</source>
        <translation>Книга не открыта.</translation>
    </message>
    <message>
        <source>The workbook has no sheet number %1.</source>
        <translation>В книге нет листа с номером %1.</translation>
    </message>
    <message>
        <source>The workbook has no sheet &quot;%1&quot;.</source>
        <translation>В книге нет листа «%1».</translation>
    </message>
</context>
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
    <message>
        <source>MainWindow</source>
        <translation>Главное окно</translation>
    </message>
    <message>
        <source>Stickers</source>
        <translation>Этикетки</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источники данных</translation>
    </message>
    <message>
        <source>Add source</source>
        <translation>Создать источник данных</translation>
    </message>
    <message>
        <source>Edit source</source>
        <translation>Изменить источник данных</translation>
    </message>
    <message>
        <source>Delete source</source>
        <translation>Удалить источник данных</translation>
    </message>
    <message>
        <source>Set fields</source>
        <translation>Установить связи полей</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Шаблоны</translation>
    </message>
    <message>
        <source>Add template</source>
        <translation>Создать шаблон</translation>
    </message>
    <message>
        <source>Edit template</source>
        <translation>Изменить шаблон</translation>
    </message>
    <message>
        <source>Copy template</source>
        <translation>Скопировать шаблон</translation>
    </message>
    <message>
        <source>Delete template</source>
        <translation>Удалить шаблон</translation>
    </message>
    <message>
        <source>Selected printer</source>
        <translation>Выбранный принтер: </translation>
    </message>
    <message>
        <source>Uncheck all</source>
        <translation>Снять выделение</translation>
    </message>
    <message>
        <source>Set count</source>
        <translation>Установить количество</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Предпросмотр</translation>
    </message>
    <message>
        <source>Add row</source>
        <translation>Добавить строку</translation>
    </message>
    <message>
        <source>Remove row</source>
        <translation>Убрать строку</translation>
    </message>
    <message>
        <source>---</source>
        <translation>---</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Clear printer queue</source>
        <translation>Очистить очередь печати</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Clear search results</source>
        <translation>Очистить результаты поиска</translation>
    </message>
    <message>
        <source>Select data</source>
        <translation>Выбрать файл</translation>
    </message>
    <message>
        <source>Global fields</source>
        <translation>Глобальные поля</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Show extended settings</source>
        <translation>Показать дополнительные настройки</translation>
    </message>
    <message>
        <source>Extended printer settings</source>
        <translation>Расширенные настройки</translation>
    </message>
    <message>
        <source>This checkbox changes behaviour of the &quot;Count&quot; column.
When it&apos;s selected, the value in the column represents number of labels to print. All formulas in label fields will be recalculated.
When it&apos;s deselected, the value in the column represent number of label exact copies to print, without any recalculation.</source>
        <translation>Этот чекбокс изменяет поведение колонки количество.
Когда он отмечен, значение в колонке представляет собой значение сколько раз будет распечатана этикетка. Все формулы в полях этикетки будут пересчитаны.
Когда он не отмечен, значение в колонке представляет собой количество точных копий этикетки, перерасчёты формул не выполняются.</translation>
    </message>
    <message>
        <source>Test printer</source>
        <translation>Тест принтера</translation>
    </message>
    <message>
        <source>Reset copy count to 1 after successful printing</source>
        <translation>Сбросить количество копий до 1 после успешной печати</translation>
    </message>
    <message>
        <source>Show information about program</source>
        <translation>Показать информацию о программе</translation>
    </message>
    <message>
        <source>About programm</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Select printer</source>
        <translation>Выберите принтер</translation>
    </message>
    <message>
        <source>Refresh printers</source>
        <translation>Обновить список принтеров</translation>
    </message>
    <message>
        <source>Print when the searched string is found</source>
        <translation>Печатать при нахождении искомой строки</translation>
    </message>
    <message>
        <source>Select language</source>
        <translation>Выберите язык печати</translation>
    </message>
    <message>
        <source>Select DPI</source>
        <translation>Выберите DPI</translation>
    </message>
    <message>
        <source>The number of labels instead of the number of copies</source>
        <translation>Количество этикеток вместо количества копий</translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) waiting to be printed were not printed.</source>
        <translation>
            <numerusform>%n строка, ожидавшая печати, не напечатана.</numerusform>
            <numerusform>%n строки, ожидавшие печати, не напечатаны.</numerusform>
            <numerusform>%n строк, ожидавших печати, не напечатаны.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>NullrootElem</source>
        <translation>Пустой корневой элемент</translation>
    </message>
    <message>
        <source>Open Accepted file</source>
        <translation>Открыть файл</translation>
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
        <source>Quintara cannot start: the directory &quot;%1&quot; for its single-instance lock is not safe (%2).</source>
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
        <source>it holds a lock file that is not the user&apos;s</source>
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
    <message>
        <source>The formula is empty</source>
        <translation>Формула пуста</translation>
    </message>
    <message>
        <source>Invalid value format &quot;%1&quot;.</source>
        <translation>Недопустимый формат значения «%1».</translation>
    </message>
    <message>
        <source>Unknown type of value.</source>
        <translation>Неизвестный тип значения.</translation>
    </message>
    <message>
        <source>Cannot convert the result to an integer.</source>
        <translation>Не удалось преобразовать результат в целое число.</translation>
    </message>
    <message>
        <source>Cannot get a substring, %1</source>
        <translation>Не удалось получить подстроку, %1</translation>
    </message>
    <message>
        <source>invalid format, should be start, count, i.e. 10, 15.</source>
        <translation>неверный формат, должно быть: начало, количество, например 10, 15.</translation>
    </message>
    <message>
        <source>start index is ouf of bounds.</source>
        <translation>начальный индекс вне допустимых границ.</translation>
    </message>
    <message>
        <source>check that start index and count are valid.</source>
        <translation>проверьте правильность начального индекса и количества.</translation>
    </message>
    <message>
        <source>Could&apos;t convert date.</source>
        <translation>Не удалось преобразовать дату.</translation>
    </message>
    <message>
        <source>Field %1 has empty value, formula can&apos;t be calculated</source>
        <translation>Поле %1 имеет пустое значение, формулу невозможно вычислить</translation>
    </message>
    <message>
        <source>No global field found with this ID %1 in global fields table. Please re-add any deleted fields in table and in formula or else the value of the formula can&apos;t be calculated. Or delete label fields with formula, that uses deleted field.</source>
        <translation>В таблице глобальных полей не найдено поле с идентификатором %1. Добавьте удалённые поля заново в таблицу и в формулу, иначе значение формулы невозможно вычислить. Или удалите поля этикетки с формулой, использующей удалённое поле.</translation>
    </message>
    <message>
        <source>Not enough values for the action &quot;%1&quot;.</source>
        <translation>Недостаточно значений для действия «%1».</translation>
    </message>
    <message>
        <source>Unsupported action &quot;%1&quot; with string value.</source>
        <translation>Действие «%1» не поддерживается для строкового значения.</translation>
    </message>
    <message>
        <source>The value has no parts to calculate.</source>
        <translation>У значения нет частей для вычисления.</translation>
    </message>
    <message>
        <source>Date and time units not specified, can&apos;t calculate the result.</source>
        <translation>Не указаны единицы даты и времени, невозможно вычислить результат.</translation>
    </message>
    <message>
        <source>Invalid date and time unit specified.</source>
        <translation>Указана недопустимая единица даты и времени.</translation>
    </message>
    <message>
        <source>The document is nested more than %1 levels deep.</source>
        <translation>Документ вложен глубже чем на %1 уровней.</translation>
    </message>
    <message>
        <source>The document&apos;s entities are not read: they hold markup, are parameter entities, refer to themselves or add more than %1 characters.</source>
        <translation>Сущности документа не читаются: они содержат разметку, являются параметрическими, ссылаются сами на себя или добавляют более %1 символов.</translation>
    </message>
    <message>
        <source>Nothing was stored.</source>
        <translation>Ничего не сохранено.</translation>
    </message>
    <message>
        <source>Label %1, field &quot;%2&quot;: the value holds the character %3, which cannot be sent to the printer.</source>
        <translation>Этикетка %1, поле «%2»: значение содержит символ %3, который нельзя передать принтеру.</translation>
    </message>
    <message>
        <source>The label template holds the character %1, which cannot be sent to the printer.</source>
        <translation>Шаблон этикетки содержит символ %1, который нельзя передать принтеру.</translation>
    </message>
    <message>
        <source>The print document would be %1 characters long, more than the %2 that can be sent to the printer at once.</source>
        <translation>Документ печати занял бы %1 символов, больше, чем %2, которые можно передать принтеру за один раз.</translation>
    </message>
    <message>
        <source>Rollback failed. Database error: %1</source>
        <translation>Не удалось откатить изменения. Ошибка базы данных: %1</translation>
    </message>
    <message>
        <source>Global field &quot;%1&quot; is used in template &quot;%2&quot;. Do you really want to delete it? You will have to correct all formulae that use this field.</source>
        <translation>Глобальное поле «%1» используется в шаблоне «%2». Вы действительно хотите его удалить? Вам придётся исправить все формулы, использующие это поле.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Failed to start transaction! Database error: %1</source>
        <translation>Не удалось начать транзакцию! Ошибка базы данных: %1</translation>
    </message>
    <message>
        <source>Failed to add new field! Database error: %1</source>
        <translation>Не удалось добавить новое поле! Ошибка базы данных: %1</translation>
    </message>
    <message>
        <source>Failed to initialize field. Database error: %1</source>
        <translation>Не удалось инициализировать поле. Ошибка базы данных: %1</translation>
    </message>
    <message>
        <source>Global field %1</source>
        <translation>Глобальное поле %1</translation>
    </message>
    <message>
        <source>Failed to set field name. Database error: %1</source>
        <translation>Не удалось задать имя поля. Ошибка базы данных: %1</translation>
    </message>
    <message>
        <source>Failed to submit changes. Database error: %1</source>
        <translation>Не удалось сохранить изменения. Ошибка базы данных: %1</translation>
    </message>
    <message>
        <source>Failed to commit changes. Database error: %1</source>
        <translation>Не удалось зафиксировать изменения. Ошибка базы данных: %1</translation>
    </message>
    <message>
        <source>Failed to remove field!</source>
        <translation>Не удалось удалить поле!</translation>
    </message>
    <message>
        <source>Failed to calculate formula for the field &quot;%1&quot;. Error: </source>
        <translation>Не удалось вычислить формулу для поля «%1». Ошибка: </translation>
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
        <source>can&apos;t convert to number</source>
        <translation>невозможно преобразовать в число</translation>
    </message>
    <message>
        <source>Some settings wasn&apos;t set!</source>
        <translation>Некоторые параметры не были установлены!</translation>
    </message>
    <message>
        <source>Label print count exceeds max value of %1.</source>
        <translation>Количество печатаемых этикеток превышает максимальное значение %1.</translation>
    </message>
    <message>
        <source>There is not enough memory to print %1 labels.</source>
        <translation>Недостаточно памяти для печати этикеток: %1.</translation>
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
        <source>Row %1, field &quot;%2&quot;: the value holds the character %3, which cannot be sent to the printer. Nothing was printed.</source>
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
        <source>The administrator password in %1 is written in a form that cannot be read as written. The buttons that change sources and templates stay locked until it is written as Access\AdminPassword=… in the group [Configuration].</source>
        <translation>Пароль администратора в %1 записан в виде, который не читается как написано. Кнопки, изменяющие источники и шаблоны, остаются заблокированными, пока он не будет записан как Access\AdminPassword=… в группе [Configuration].</translation>
    </message>
    <message>
        <source>New template</source>
        <translation>Новый шаблон</translation>
    </message>
    <message>
        <source>Name: </source>
        <translation>Имя: </translation>
    </message>
    <message>
        <source>Input name</source>
        <translation>Введите имя</translation>
    </message>
    <message>
        <source>Failed to retrieve global fiedls.</source>
        <translation>Не удалось получить глобальные поля.</translation>
    </message>
    <message>
        <source>Global fields</source>
        <translation>Глобальные поля</translation>
    </message>
    <message>
        <source>Common values</source>
        <translation>Общие значения</translation>
    </message>
    <message>
        <source>Data source</source>
        <translation>Источник данных</translation>
    </message>
    <message>
        <source>Current date</source>
        <translation>Текущая дата</translation>
    </message>
    <message>
        <source>Cannot open Excel file: %1</source>
        <translation>Не удаётся открыть файл Excel: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open excel file</source>
        <translation>Не удаётся открыть файл Excel</translation>
    </message>
    <message>
        <source>Creat new source. Step 2</source>
        <translation>Создание нового источника. Шаг 2</translation>
    </message>
    <message>
        <source>New source</source>
        <translation>Новый источник</translation>
    </message>
    <message>
        <source>Edit source</source>
        <translation>Изменить источник данных</translation>
    </message>
    <message>
        <source>Failed to install translator</source>
        <extracomment>Shown only when the translation is not installed, so it is left untranslated.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The print document could not be put together: its labels came out longer or shorter than measured.</source>
        <translation>Не удалось собрать документ печати: этикетки вышли длиннее или короче, чем было измерено.</translation>
    </message>
    <message>
        <source>The id of the field &quot;%1&quot; holds the character %2, which a label document cannot keep. Give it another id in the label designer.</source>
        <translation>Идентификатор поля «%1» содержит символ %2, который документ этикетки сохранить не может. Задайте ему другой идентификатор в дизайнере этикеток.</translation>
    </message>
    <message>
        <source>The label document holds the character %1, which it cannot keep. Remove it in the label designer.</source>
        <translation>Документ этикетки содержит символ %1, который он сохранить не может. Удалите его в дизайнере этикеток.</translation>
    </message>
    <message>
        <source>Its double quotes do not close, or a quote inside them is not written as \&quot; or a backslash inside them starts no escape such as \\ or \x43f.</source>
        <translation>Его двойные кавычки не закрыты, или кавычка внутри них записана не как \&quot;, или обратная косая черта внутри них не начинает экранирование, такое как \\ или \x43f.</translation>
    </message>
    <message>
        <source>The print limit in %1 is written in a form that cannot be read as written. Nothing is printed until it is written as Printing\MaxPrintCount=… in the group [Configuration].</source>
        <translation>Предел печати в %1 записан в виде, который не читается как написано. Ничего не печатается, пока он не будет записан как Printing\MaxPrintCount=… в группе [Configuration].</translation>
    </message>
    <message>
        <source>Its double quotes do not close.</source>
        <translation>Его двойные кавычки не закрыты.</translation>
    </message>
    <message>
        <source>It ends in a backslash, which joins the next line to it.</source>
        <translation>Строка оканчивается обратной косой чертой, которая присоединяет к ней следующую.</translation>
    </message>
    <message>
        <source>The print limit on line %1 of %2 cannot be read: %3 Nothing is printed until the line is corrected.</source>
        <translation>Предел печати в строке %1 файла %2 не читается: %3 Ничего не печатается, пока строка не будет исправлена.</translation>
    </message>
    <message>
        <source>The configuration file %1 could not be written (%2). The settings read from it are used for this run; the file stays as it was.</source>
        <translation>Не удалось записать файл настроек %1 (%2). Прочитанные из него настройки действуют в этом запуске; файл остался без изменений.</translation>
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
<context>
    <name>SourceCsvDialog</name>
    <message>
        <source>Orvinta constructor</source>
        <translation>Конструктор Орвинта</translation>
    </message>
    <message>
        <source>Source settings</source>
        <translation>Настройки источника</translation>
    </message>
    <message>
        <source>Source name:</source>
        <translation>Имя источника:</translation>
    </message>
    <message>
        <source>Coder:</source>
        <translation>Кодировка:</translation>
    </message>
    <message>
        <source>ASCII</source>
        <translation>ASCII</translation>
    </message>
    <message>
        <source>UTF-8</source>
        <translation>UTF-8</translation>
    </message>
    <message>
        <source>UNICODE</source>
        <translation>UNICODE</translation>
    </message>
    <message>
        <source>Select file:</source>
        <translation>Выберите файл:</translation>
    </message>
    <message>
        <source>Select CSV file</source>
        <translation>Выбрать CSV файл</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Use automatic file tracking</source>
        <translation>Автоматически отслеживать файл</translation>
    </message>
    <message>
        <source>Use automatic printing</source>
        <translation>Автоматическая печать</translation>
    </message>
    <message>
        <source>Separate lines by characters</source>
        <translation>Разделять строки по символам</translation>
    </message>
    <message>
        <source>add column</source>
        <translation>добавить колонку</translation>
    </message>
    <message>
        <source>delete column</source>
        <translation>удалить колонку</translation>
    </message>
    <message>
        <source>Separator:</source>
        <translation>Разделитель:</translation>
    </message>
    <message>
        <source>Use first line as captions</source>
        <translation>Первая строка содержит заголовки</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
</context>
<context>
    <name>SourceExcelDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Диалог</translation>
    </message>
    <message>
        <source>Source settings</source>
        <translation>Настройки источника</translation>
    </message>
    <message>
        <source>Source name: </source>
        <translation>Имя источника: </translation>
    </message>
    <message>
        <source>Select file:</source>
        <translation>Выберите файл:</translation>
    </message>
    <message>
        <source>Select excel file</source>
        <translation>Выбрать Excel файл</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Select print quantity values from a column</source>
        <translation>Брать количество для печати из колонки</translation>
    </message>
    <message>
        <source>Select column:</source>
        <translation>Выберите колонку:</translation>
    </message>
    <message>
        <source>Select page:</source>
        <translation>Выберите лист:</translation>
    </message>
    <message>
        <source>Use first line as captions</source>
        <translation>Первая строка содержит заголовки</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
</context>
<context>
    <name>SourceInsideDialog</name>
    <message>
        <source>Orvinta constructor</source>
        <translation>Конструктор Орвинта</translation>
    </message>
    <message>
        <source>Source settings</source>
        <translation>Настройки источника</translation>
    </message>
    <message>
        <source>Source name:</source>
        <translation>Имя источника:</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
</context>
<context>
    <name>ValmoriaDriver</name>
    <message>
        <source>Invalid text argument &quot;%1&quot;.</source>
        <translation>Неверный текстовый аргумент &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>%1 was called while %2 is still running: the driver takes one call at a time.</source>
        <translation>Вызов %1 сделан, пока ещё выполняется %2: драйвер выполняет вызовы по одному.</translation>
    </message>
    <message>
        <source>No output buffer given.</source>
        <translation>Не передан буфер для результата.</translation>
    </message>
    <message>
        <source>The result (%1 UTF-16 units) does not fit in the buffer of %2 units.</source>
        <translation>Результат (%1 единиц UTF-16) не помещается в буфер из %2 единиц.</translation>
    </message>
    <message>
        <source>No printer chosen: the PrinterName setting was not sent.</source>
        <translation>Принтер не выбран: параметр PrinterName не передан.</translation>
    </message>
    <message>
        <source>Unknown printer &quot;%1&quot;.</source>
        <translation>Неизвестный принтер &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>No printer identifier given.</source>
        <translation>Не передан идентификатор принтера.</translation>
    </message>
    <message>
        <source>Invalid printer identifier &quot;%1&quot;.</source>
        <translation>Неверный идентификатор принтера &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Принтер</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>%1 dpi</source>
        <translation>%1 dpi</translation>
    </message>
    <message>
        <source>Printer language</source>
        <translation>Язык принтера</translation>
    </message>
    <message>
        <source>Print speed</source>
        <translation>Скорость печати</translation>
    </message>
    <message>
        <source>%1 in/s</source>
        <translation>%1 дюйм/с</translation>
    </message>
    <message>
        <source>Gap between labels, mm</source>
        <translation>Зазор между этикетками, мм</translation>
    </message>
    <message>
        <source>Media type</source>
        <translation>Тип носителя</translation>
    </message>
    <message>
        <source>Direct thermal</source>
        <translation>Прямая термопечать</translation>
    </message>
    <message>
        <source>Thermal transfer</source>
        <translation>Термотрансферная печать</translation>
    </message>
    <message>
        <source>Darkness</source>
        <translation>Плотность печати</translation>
    </message>
    <message>
        <source>Cutter</source>
        <translation>Отрезчик</translation>
    </message>
    <message>
        <source>Cannot record the received document in &quot;%1&quot;: %2</source>
        <translation>Не удалось записать полученный документ в &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Label designer (%1 dpi)</source>
        <translation>Редактор этикеток (%1 dpi)</translation>
    </message>
    <message>
        <source>Field 1</source>
        <translation>Поле 1</translation>
    </message>
    <message>
        <source>Label document:</source>
        <translation>Документ этикетки:</translation>
    </message>
    <message>
        <source>Label text</source>
        <translation>Текст этикетки</translation>
    </message>
    <message>
        <source>A setting needs a name.</source>
        <translation>У параметра должно быть имя.</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; does not take the value &quot;%2&quot;; it takes one of: %3.</source>
        <translation>Параметр &quot;%1&quot; не принимает значение &quot;%2&quot;; допустимые значения: %3.</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; takes a whole number, not &quot;%2&quot;.</source>
        <translation>Параметр &quot;%1&quot; принимает целое число, а не &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>The value %1 is outside the range of the setting &quot;%2&quot;: %3 to %4.</source>
        <translation>Значение %1 вне диапазона параметра &quot;%2&quot;: от %3 до %4.</translation>
    </message>
    <message>
        <source>The value %1 is outside the range of the setting &quot;%2&quot;: %3 to %4 for printer language %5.</source>
        <translation>Значение %1 вне диапазона параметра &quot;%2&quot;: от %3 до %4 для языка принтера %5.</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; depends on the printer language: send the printer or the printer language first.</source>
        <translation>Параметр &quot;%1&quot; зависит от языка принтера: сначала передайте принтер или язык принтера.</translation>
    </message>
    <message>
        <source>The print document is not valid XML: %1 (line %2, column %3).</source>
        <translation>Документ печати не является корректным XML: %1 (строка %2, столбец %3).</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; is not offered for printer language %2.</source>
        <translation>Параметр &quot;%1&quot; не предусмотрен для языка принтера %2.</translation>
    </message>
    <message>
        <source>The print document has no Data root element.</source>
        <translation>В документе печати нет корневого элемента Data.</translation>
    </message>
    <message>
        <source>Cannot create the print queue directory &quot;%1&quot;.</source>
        <translation>Не удалось создать каталог очереди печати &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Cannot write the print job &quot;%1&quot;: %2</source>
        <translation>Не удалось записать задание печати &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>none</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>The printer language &quot;%1&quot; does not suit printer &quot;%2&quot;.</source>
        <translation>Язык принтера &quot;%1&quot; не подходит для принтера &quot;%2&quot;.</translation>
    </message>
    <message numerus="yes">
        <source>%n job(s) waiting in the print queue.</source>
        <translation>
            <numerusform>%n задание ожидает в очереди печати.</numerusform>
            <numerusform>%n задания ожидают в очереди печати.</numerusform>
            <numerusform>%n заданий ожидают в очереди печати.</numerusform>
        </translation>
    </message>
    <message>
        <source>Printer &quot;%1&quot; is ready (printer language %2).</source>
        <translation>Принтер &quot;%1&quot; готов (язык принтера %2).</translation>
    </message>
    <message>
        <source>Settings in force:</source>
        <translation>Действующие параметры:</translation>
    </message>
    <message>
        <source>The device test report is too long: %1 UTF-16 units, at most %2 fit.</source>
        <translation>Отчёт о тесте устройства слишком длинный: %1 единиц UTF-16, помещается не более %2.</translation>
    </message>
    <message>
        <source>Cannot remove the print job &quot;%1&quot;.</source>
        <translation>Не удалось удалить задание печати &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Cannot read the designer file &quot;%1&quot;: %2</source>
        <translation>Не удалось прочитать файл редактора &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>The label designer was cancelled.</source>
        <translation>Редактор этикеток закрыт без сохранения.</translation>
    </message>
    <message>
        <source>Unknown designer mode &quot;%1&quot;.</source>
        <translation>Неизвестный режим редактора &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>The label designer needs a running Qt Widgets application.</source>
        <translation>Для редактора этикеток нужно запущенное приложение Qt Widgets.</translation>
    </message>
    <message>
        <source>The label document is too long: %1 UTF-16 units, the designer returns at most %2.</source>
        <translation>Документ этикетки слишком длинный: %1 единиц UTF-16, редактор возвращает не более %2.</translation>
    </message>
    <message>
        <source>The print document is nested more than %1 levels deep.</source>
        <translation>Документ печати вложен глубже чем на %1 уровней.</translation>
    </message>
    <message>
        <source>The print document&apos;s entities expand to more than %1 characters.</source>
        <translation>Сущности документа печати раскрываются более чем в %1 символов.</translation>
    </message>
</context>
<context>
    <name>WorkbookLimits</name>
    <message>
        <source>The workbook is too large: it holds more than %1 shared texts.</source>
        <translation>Книга слишком велика: в ней более %1 общих строк.</translation>
    </message>
    <message>
        <source>The workbook is too large: its texts hold more than %1 characters.</source>
        <translation>Книга слишком велика: её тексты содержат более %1 символов.</translation>
    </message>
</context>
<context>
    <name>XlsWorkbook</name>
    <message>
        <source>The file does not exist or cannot be read.</source>
        <translation>Файл не существует или не может быть прочитан.</translation>
    </message>
    <message>
        <source>There is not enough memory to read the workbook.</source>
        <translation>Недостаточно памяти для чтения книги.</translation>
    </message>
    <message>
        <source>The file is not an Excel 97-2003 workbook (.xls).</source>
        <translation>Файл не является книгой Excel 97-2003 (.xls).</translation>
    </message>
    <message>
        <source>The file holds no Excel workbook.</source>
        <translation>Файл не содержит книги Excel.</translation>
    </message>
    <message>
        <source>The workbook has no such sheet.</source>
        <translation>В книге нет такого листа.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation>Файл «%1» не существует.</translation>
    </message>
    <message>
        <source>The workbook is protected by a password.</source>
        <translation>Книга защищена паролем.</translation>
    </message>
    <message>
        <source>The workbook is too large to be read (more than %1 MB).</source>
        <translation>Книга слишком велика для чтения (более %1 МБ).</translation>
    </message>
    <message>
        <source>The workbook is damaged: its file structure is broken.</source>
        <translation>Книга повреждена: нарушена структура файла.</translation>
    </message>
    <message>
        <source>The workbook is damaged: its records are broken.</source>
        <translation>Книга повреждена: нарушены её записи.</translation>
    </message>
    <message>
        <source>The workbook is damaged: its shared texts are cut short.</source>
        <translation>Книга повреждена: общие строки обрываются.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged.</source>
        <translation>Лист «%1» повреждён.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: a cell lies outside the sheet.</source>
        <translation>Лист «%1» повреждён: ячейка лежит за пределами листа.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: a cell refers to a missing shared text.</source>
        <translation>Лист «%1» повреждён: ячейка ссылается на отсутствующую общую строку.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is too large to be read.</source>
        <translation>Лист «%1» слишком велик для чтения.</translation>
    </message>
</context>
<context>
    <name>XlsxDocument</name>
    <message>
        <source>The workbook is incomplete: the part &quot;%1&quot; is missing.</source>
        <translation>Книга неполная: отсутствует часть «%1».</translation>
    </message>
    <message>
        <source>The workbook is damaged: the part &quot;%1&quot; cannot be unpacked.</source>
        <translation>Книга повреждена: часть «%1» не удаётся распаковать.</translation>
    </message>
    <message>
        <source>The workbook is damaged: the part &quot;%1&quot; is not valid XML (%2, line %3, column %4).</source>
        <translation>Книга повреждена: часть «%1» не является корректным XML (%2, строка %3, столбец %4).</translation>
    </message>
    <message>
        <source>The workbook is damaged: the sheet &quot;%1&quot; has no part.</source>
        <translation>Книга повреждена: у листа «%1» нет содержимого.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation>Файл «%1» не существует.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an Excel workbook (.xlsx) or it is damaged.</source>
        <translation>Файл «%1» не является книгой Excel (.xlsx) или повреждён.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read.</source>
        <translation>Файл «%1» не может быть прочитан.</translation>
    </message>
    <message>
        <source>The workbook has no sheet number %1.</source>
        <translation>В книге нет листа с номером %1.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: invalid cell reference &quot;%2&quot;.</source>
        <translation>Лист «%1» повреждён: недопустимая ссылка на ячейку «%2».</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: invalid row number &quot;%2&quot;.</source>
        <translation>Лист «%1» повреждён: недопустимый номер строки «%2».</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: unexpected element in a cell value.</source>
        <translation>Лист «%1» повреждён: неожиданный элемент в значении ячейки.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is damaged: the cell %2 refers to a missing shared text.</source>
        <translation>Лист «%1» повреждён: ячейка %2 ссылается на отсутствующую общую строку.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; is too large to be read.</source>
        <translation>Лист «%1» слишком велик для чтения.</translation>
    </message>
    <message>
        <source>The workbook is too large: the part &quot;%1&quot; unpacks to more than %2 MB.</source>
        <translation>Книга слишком велика: часть «%1» распаковывается в более чем %2 МБ.</translation>
    </message>
</context>
</TS>
