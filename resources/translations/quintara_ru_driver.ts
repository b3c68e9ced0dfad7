<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ValmoriaDriver</name>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="113" />
        <source>Invalid text argument "%1".</source>
        <translation>Неверный текстовый аргумент "%1".</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="121" />
        <location filename="../../driver/valmoriadriver.cpp" line="552" />
        <location filename="../../driver/valmoriadriver.cpp" line="617" />
        <source>No output buffer given.</source>
        <translation>Не передан буфер для результата.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="124" />
        <source>The result (%1 UTF-16 units) does not fit in the buffer of %2 units.</source>
        <translation>Результат (%1 единиц UTF-16) не помещается в буфер из %2 единиц.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="177" />
        <source>No printer chosen: the PrinterName setting was not sent.</source>
        <translation>Принтер не выбран: параметр PrinterName не передан.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="181" />
        <source>Unknown printer "%1".</source>
        <translation>Неизвестный принтер "%1".</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="198" />
        <source>No printer identifier given.</source>
        <translation>Не передан идентификатор принтера.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="202" />
        <source>Invalid printer identifier "%1".</source>
        <translation>Неверный идентификатор принтера "%1".</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="274" />
        <source>Printer</source>
        <translation>Принтер</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="281" />
        <source>Resolution</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="284" />
        <source>%1 dpi</source>
        <translation>%1 dpi</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="288" />
        <source>Printer language</source>
        <translation>Язык принтера</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="297" />
        <source>Print speed</source>
        <translation>Скорость печати</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="300" />
        <source>%1 in/s</source>
        <translation>%1 дюйм/с</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="304" />
        <source>Gap between labels, mm</source>
        <translation>Зазор между этикетками, мм</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="307" />
        <source>Media type</source>
        <translation>Тип носителя</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="309" />
        <source>Direct thermal</source>
        <translation>Прямая термопечать</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="310" />
        <source>Thermal transfer</source>
        <translation>Термотрансферная печать</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="322" />
        <source>Darkness</source>
        <translation>Плотность печати</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="331" />
        <source>Cutter</source>
        <translation>Отрезчик</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="354" />
        <source>Cannot record the received document in "%1": %2</source>
        <translation>Не удалось записать полученный документ в "%1": %2</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="366" />
        <source>Label designer (%1 dpi)</source>
        <translation>Редактор этикеток (%1 dpi)</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="368" />
        <source>Label document:</source>
        <translation>Документ этикетки:</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="459" />
        <location filename="../../driver/valmoriadriver.cpp" line="475" />
        <source>A setting needs a name.</source>
        <translation>У параметра должно быть имя.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="522" />
        <source>The print document is not valid XML: %1 (line %2, column %3).</source>
        <translation>Документ печати не является корректным XML: %1 (строка %2, столбец %3).</translation>
    </message>
    <message>
        <source>The print document is nested more than %1 levels deep.</source>
        <translation>Документ печати вложен глубже чем на %1 уровней.</translation>
    </message>
    <message>
        <source>The print document's entities expand to more than %1 characters.</source>
        <translation>Сущности документа печати раскрываются более чем в %1 символов.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="528" />
        <source>The print document has no Data root element.</source>
        <translation>В документе печати нет корневого элемента Data.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="533" />
        <source>Cannot create the print queue directory "%1".</source>
        <translation>Не удалось создать каталог очереди печати "%1".</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="541" />
        <source>Cannot write the print job "%1": %2</source>
        <translation>Не удалось записать задание печати "%1": %2</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="562" />
        <source>none</source>
        <translation>нет</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="566" />
        <source>The printer language "%1" does not suit printer "%2".</source>
        <translation>Язык принтера "%1" не подходит для принтера "%2".</translation>
    </message>
    <message numerus="yes">
        <location filename="../../driver/valmoriadriver.cpp" line="571" />
        <source>%n job(s) waiting in the print queue.</source>
        <translation>
            <numerusform>%n задание ожидает в очереди печати.</numerusform>
            <numerusform>%n задания ожидают в очереди печати.</numerusform>
            <numerusform>%n заданий ожидают в очереди печати.</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="573" />
        <source>Printer "%1" is ready (printer language %2).</source>
        <translation>Принтер "%1" готов (язык принтера %2).</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="574" />
        <source>Settings in force:</source>
        <translation>Действующие параметры:</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="580" />
        <source>The device test report is too long: %1 UTF-16 units, at most %2 fit.</source>
        <translation>Отчёт о тесте устройства слишком длинный: %1 единиц UTF-16, помещается не более %2.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="599" />
        <source>Cannot remove the print job "%1".</source>
        <translation>Не удалось удалить задание печати "%1".</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="628" />
        <source>Cannot read the designer file "%1": %2</source>
        <translation>Не удалось прочитать файл редактора "%1": %2</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="633" />
        <location filename="../../driver/valmoriadriver.cpp" line="640" />
        <source>The label designer was cancelled.</source>
        <translation>Редактор этикеток закрыт без сохранения.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="635" />
        <source>Unknown designer mode "%1".</source>
        <translation>Неизвестный режим редактора "%1".</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="638" />
        <source>The label designer needs a running Qt Widgets application.</source>
        <translation>Для редактора этикеток нужно запущенное приложение Qt Widgets.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="643" />
        <source>The label document is too long: %1 UTF-16 units, the designer returns at most %2.</source>
        <translation>Документ этикетки слишком длинный: %1 единиц UTF-16, редактор возвращает не более %2.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="366" />
        <source>Field 1</source>
        <translation>Поле 1</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="369" />
        <source>Label text</source>
        <translation>Текст этикетки</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="117" />
        <source>%1 was called while %2 is still running: the driver takes one call at a time.</source>
        <translation>Вызов %1 сделан, пока ещё выполняется %2: драйвер выполняет вызовы по одному.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="474" />
        <source>The setting "%1" does not take the value "%2"; it takes one of: %3.</source>
        <translation>Параметр "%1" не принимает значение "%2"; допустимые значения: %3.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="483" />
        <source>The setting "%1" takes a whole number, not "%2".</source>
        <translation>Параметр "%1" принимает целое число, а не "%2".</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="488" />
        <source>The value %1 is outside the range of the setting "%2": %3 to %4.</source>
        <translation>Значение %1 вне диапазона параметра "%2": от %3 до %4.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="494" />
        <source>The value %1 is outside the range of the setting "%2": %3 to %4 for printer language %5.</source>
        <translation>Значение %1 вне диапазона параметра "%2": от %3 до %4 для языка принтера %5.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="520" />
        <source>The setting "%1" depends on the printer language: send the printer or the printer language first.</source>
        <translation>Параметр "%1" зависит от языка принтера: сначала передайте принтер или язык принтера.</translation>
    </message>
    <message>
        <location filename="../../driver/valmoriadriver.cpp" line="527" />
        <source>The setting "%1" is not offered for printer language %2.</source>
        <translation>Параметр "%1" не предусмотрен для языка принтера %2.</translation>
    </message>
</context>
</TS>