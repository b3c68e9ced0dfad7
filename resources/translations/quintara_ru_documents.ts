<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
    <context>
        <name>QObject</name>
        <message>
            <source>The formula is empty</source>
            <translation>Формула пуста</translation>
        </message>
        <message>
            <source>Invalid value format "%1".</source>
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
            <source>Could't convert date.</source>
            <translation>Не удалось преобразовать дату.</translation>
        </message>
        <message>
            <source>Field %1 has empty value, formula can't be calculated</source>
            <translation>Поле %1 имеет пустое значение, формулу невозможно вычислить</translation>
        </message>
        <message>
            <source>No global field found with this ID %1 in global fields table. Please re-add any deleted fields in table and in formula or else the value of the formula can't be calculated. Or delete label fields with formula, that uses deleted field.</source>
            <translation>В таблице глобальных полей не найдено поле с идентификатором %1. Добавьте удалённые поля заново в таблицу и в формулу, иначе значение формулы невозможно вычислить. Или удалите поля этикетки с формулой, использующей удалённое поле.</translation>
        </message>
        <message>
            <source>Not enough values for the action "%1".</source>
            <translation>Недостаточно значений для действия «%1».</translation>
        </message>
        <message>
            <source>Unsupported action "%1" with string value.</source>
            <translation>Действие «%1» не поддерживается для строкового значения.</translation>
        </message>
        <message>
            <source>The value has no parts to calculate.</source>
            <translation>У значения нет частей для вычисления.</translation>
        </message>
        <message>
            <source>Date and time units not specified, can't calculate the result.</source>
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
            <source>The document's entities are not read: they hold markup, are parameter entities, refer to themselves or add more than %1 characters.</source>
            <translation>Сущности документа не читаются: они содержат разметку, являются параметрическими, ссылаются сами на себя или добавляют более %1 символов.</translation>
        </message>
        <message>
            <source>Nothing was stored.</source>
            <translation>Ничего не сохранено.</translation>
        </message>
        <message>
            <source>Label %1, field "%2": the value holds the character %3, which cannot be sent to the printer.</source>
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
            <source>Global field "%1" is used in template "%2". Do you really want to delete it? You will have to correct all formulae that use this field.</source>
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
            <source>Failed to calculate formula for the field "%1". Error: </source>
            <translation>Не удалось вычислить формулу для поля «%1». Ошибка: </translation>
        </message>
    </context>
</TS>
