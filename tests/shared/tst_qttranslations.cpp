/*
 * Loads the Qt translations for one language, then reads the labels that QMessageBox puts on its
 * standard buttons. It compares them with the expected Russian or English words in the order Yes,
 * No, OK, Cancel.
 */
#include "LangUtils.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

// Qt's standard texts follow the program's language.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void standardButtons_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts"); // Yes, No, OK, Cancel
        QTest::newRow("Russian") << "RU" << QStringList{"&Да", "&Нет", "OK", "Отмена"};
        QTest::newRow("English") << "EN" << QStringList{"&Yes", "&No", "OK", "Cancel"};
        // Back again: the Russian catalogue is not left behind the English one.
        QTest::newRow("Russian again") << "RU" << QStringList{"&Да", "&Нет", "OK", "Отмена"};
    }

    void standardButtons()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        QVERIFY(LoadQtTranslations(language));
        QMessageBox question(QMessageBox::Question, "t", "?", QMessageBox::Yes | QMessageBox::No);
        QMessageBox warning(QMessageBox::Warning, "t", "!", QMessageBox::Ok | QMessageBox::Cancel);
        const QStringList shown{question.button(QMessageBox::Yes)->text(), question.button(QMessageBox::No)->text(),
                                warning.button(QMessageBox::Ok)->text(),
                                warning.button(QMessageBox::Cancel)->text()};
        // OK reads the same in both languages, so only Yes, No and Cancel tell the two catalogues
        // apart.
        QCOMPARE(shown, texts);
    }
};

// QTEST_MAIN rather than the GUI-less variant, because the message boxes need a widget
// application.
QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
