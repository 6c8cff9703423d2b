// The English catalogue against the sources: within one unit (a page, a dialog, a window), two
// different Russian texts get two different English texts, unless they say the same thing, so
// that two fields or buttons of one window never read alike in English.

#include "MoCatalog.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Russian texts of one unit that differ only in wording (a short form beside the full one, a
// button beside the memo line it fills) and so share their English text.
const QList<QSet<QString>> SameMeaning = {
    {QStringLiteral("Проверка связи"), QStringLiteral("Тест соединения")},
    {QStringLiteral("Необн. суммы"), QStringLiteral("Необнуляемые суммы")},
    {QStringLiteral("Запрос номера ФН"), QStringLiteral("Номер ФН")},
    {QStringLiteral("Запрос срока действ. ФН"), QStringLiteral("Срок действия ФН")},
    {QStringLiteral("Запрос статуса ФН"), QStringLiteral("Состояние ФН")},
    {QStringLiteral("Кол-во неподтвержд. документов"), QStringLiteral("Кол-во неподтвержденных документов")},
    {QStringLiteral("Запрос итогов фискализации"), QStringLiteral("Запрос итогов фискализации ФН")},
    {QStringLiteral("Запрос итогов фискализ. по номеру"), QStringLiteral("Запрос итогов фискализации ФН по номеру")},
    {QStringLiteral("Сформ. отчет о перерегистрации ККТ"), QStringLiteral("Сформировать отчет о перерегистрации")},
};

bool sameMeaning(const QSet<QString> &Texts)
{
    for (const QSet<QString> &group : SameMeaning) {
        if (group.contains(Texts))
            return true;
    }
    return false;
}

// The text of a C++ string literal's body.
QString unescaped(const QString &Body)
{
    QString text;
    for (qsizetype i = 0; i < Body.size(); ++i) {
        QChar c = Body.at(i);
        if (c == QLatin1Char('\\') && i + 1 < Body.size()) {
            c = Body.at(++i);
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
            else if (c == QLatin1Char('r'))
                c = QLatin1Char('\r');
        }
        text += c;
    }
    return text;
}

// The texts a unit passes to the catalogue (GetRes, N_, tr_), literals joined as the compiler joins them.
QSet<QString> catalogueTexts(const QString &Source)
{
    static const QRegularExpression call(
        QStringLiteral(R"re(\b(?:GetRes|N_|tr_)\s*\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QSet<QString> texts;
    for (auto calls = call.globalMatch(Source); calls.hasNext();) {
        QString text;
        for (auto parts = literal.globalMatch(calls.next().captured(1)); parts.hasNext();)
            text += unescaped(parts.next().captured(1));
        texts.insert(text);
    }
    return texts;
}

} // namespace

class TestEnglishTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void distinctWithinAUnit()
    {
        const MoCatalog english = MoCatalog::load(findCatalogue(QStringLiteral("en")));
        QVERIFY(!english.isEmpty());
        QStringList clashes;
        int units = 0;
        for (const char *folder : {"platform", "shared", "server", "testbench", "wizard"}) {
            QDirIterator files(QStringLiteral(MORVANTEL_SOURCE_DIR "/") + QLatin1String(folder),
                               {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
            QHash<QString, QSet<QString>> byUnit; // a unit's .h and .cpp together
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString unit = files.filePath().section(QLatin1Char('.'), 0, -2);
                byUnit[unit] += catalogueTexts(QString::fromUtf8(file.readAll()));
            }
            for (auto unit = byUnit.cbegin(); unit != byUnit.cend(); ++unit) {
                ++units;
                QHash<QString, QSet<QString>> russianOf;
                for (const QString &russian : unit.value())
                    russianOf[english.translate(russian)].insert(russian);
                for (auto shared = russianOf.cbegin(); shared != russianOf.cend(); ++shared) {
                    if (shared.value().size() > 1 && !sameMeaning(shared.value())) {
                        QStringList texts(shared.value().cbegin(), shared.value().cend());
                        texts.sort();
                        clashes << QStringLiteral("%1: \"%2\" for \"%3\"")
                                       .arg(unit.key(), shared.key(), texts.join(QStringLiteral("\", \"")));
                    }
                }
            }
        }
        QVERIFY(units > 100); // the sources were found
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestEnglishTexts)
#include "tst_englishtexts.moc"
