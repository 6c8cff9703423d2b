/*
 * Checks MoCatalog, a reader of gettext .mo files. initTestCase compiles one source catalogue with
 * msgfmt into a little-endian file and a big-endian one. The tests load either file and look up
 * plain and context-qualified messages. They feed truncated and patched bytes that must be refused
 * with a reason. They also check the order of directories findCatalogue searches, and the current
 * catalogue behind tr_. A catalogue that fails to load is empty and returns every message
 * unchanged.
 */
#include "MoCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

class TestMoCatalog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_little, m_big;

    // Returns an empty path when msgfmt cannot start, runs past 30 seconds or exits non-zero, so
    // initTestCase can fail with one message.
    QString compile(const QString &name, const QString &endianness)
    {
        const QString po = QFINDTESTDATA("data/catalogue.po");
        const QString mo = m_dir.filePath(name + ".mo");
        QProcess msgfmt;
        msgfmt.start("msgfmt", {"--endianness=" + endianness, "-o", mo, po});
        if (!msgfmt.waitForFinished(30000) || msgfmt.exitCode() != 0)
            return {};
        return mo;
    }

    static QByteArray bytesOf(const QString &fileName)
    {
        QFile file(fileName);
        // A file that cannot be opened gives an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_little = compile("little", "little");
        m_big = compile("big", "big");
        QVERIFY2(!m_little.isEmpty() && !m_big.isEmpty(), "msgfmt failed");
        // Different bytes show that the endianness option took effect, so both byte orders really
        // get read.
        QVERIFY(bytesOf(m_little) != bytesOf(m_big));
    }

    void translates_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("little-endian") << false;
        QTest::newRow("big-endian") << true;
    }

    void translates()
    {
        QFETCH(bool, bigEndian);
        QString error;
        const MoCatalog catalog = MoCatalog::load(bigEndian ? m_big : m_little, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(catalog.count(), 6);
        QCOMPARE(catalog.translate("Ошибок нет"), QStringLiteral("No errors"));
        QCOMPARE(catalog.translate("Чтение "), QStringLiteral("Reading "));
        QCOMPARE(catalog.translate("Строка с \"кавычками\"\nи переводом строки"),
                 QStringLiteral("A line with \"quotes\"\nand a line break"));
        QCOMPARE(catalog.translate("Файл"), QStringLiteral("File"));
        // The first argument selects a context, so the same original gets a different translation
        // from the one it has without a context.
        QCOMPARE(catalog.translate("Меню", "Файл"), QStringLiteral("File menu"));
        QCOMPARE(catalog.translate("%d чек"), QStringLiteral("%d receipt"));
        // Missing and untranslated messages come back as they are.
        QCOMPARE(catalog.translate("Нет такого"), QStringLiteral("Нет такого"));
        QCOMPARE(catalog.translate("Не переведено"), QStringLiteral("Не переведено"));
        // In the .mo format the empty original keys the header entry; translate must not hand that
        // entry back.
        QCOMPARE(catalog.translate(""), QString());
        QCOMPARE(catalog.fileName(), bigEndian ? m_big : m_little);
    }

    // Every prefix of a valid catalogue is either refused or gives only translations of the
    // whole one; nothing reads past the data.
    void truncatedCatalogueIsRefusedSafely()
    {
        const QByteArray whole = bytesOf(m_little);
        const MoCatalog full = MoCatalog::fromData(whole);
        for (qsizetype size = 0; size < whole.size(); ++size) {
            // A detached copy, so that a read past the end would leave the buffer.
            const QByteArray prefix(whole.constData(), size);
            QString error;
            const MoCatalog catalog = MoCatalog::fromData(prefix, &error);
            // Exactly one of two outcomes holds: the prefix is refused with a reason, or it loads
            // and no error is set.
            QVERIFY2(catalog.isEmpty() != error.isEmpty(), qPrintable(QString::number(size)));
            // Only the prefix one byte short of the whole may still load; every shorter prefix
            // must give an empty catalogue.
            if (size < whole.size() - 1)
                QVERIFY2(catalog.isEmpty(), qPrintable(QString::number(size)));
        }
        const QString cut = m_dir.filePath("cut.mo");
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() / 2));
        file.close();
        QString error;
        // Loading from a file refuses the cut data the same way and names the reason.
        QVERIFY(MoCatalog::load(cut, &error).isEmpty());
        QVERIFY2(error.contains("past the end"), qPrintable(error));
        // Without an error pointer, the load still gives an empty catalogue, so the text passes
        // through unchanged.
        QCOMPARE(MoCatalog::load(cut).translate("Ошибок нет"), QStringLiteral("Ошибок нет"));
    }

    void malformedCatalogueIsRefused_data()
    {
        // Offsets into the .mo header: 0 magic, 4 revision, 8 message count, 12 offset of the
        // table of originals, 16 offset of the table of translations.
        QTest::addColumn<int>("offset");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("bad magic") << 0 << 0x12345678u << "magic";
        QTest::newRow("future revision") << 4 << 0x20000u << "revision";
        QTest::newRow("huge count") << 8 << 0xffffffffu << "past the end";
        // 0xfffffff0 plus 16 bytes already exceeds 32 bits, so a sum kept in 32 bits would wrap to
        // a small offset; the row expects refusal all the same.
        QTest::newRow("original table outside") << 12 << 0xfffffff0u << "past the end";
        QTest::newRow("translation table outside") << 16 << 0x7ffffff0u << "past the end";
    }

    void malformedCatalogueIsRefused()
    {
        QFETCH(int, offset);
        QFETCH(quint32, value);
        QFETCH(QString, reason);
        QByteArray bytes = bytesOf(m_little);
        // The patched file is the little-endian one, so the value goes in in that byte order.
        qToLittleEndian(value, bytes.data() + offset);
        QString error;
        QVERIFY(MoCatalog::fromData(bytes, &error).isEmpty());
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void stringOutsideTheFileIsRefused()
    {
        QByteArray bytes = bytesOf(m_little);
        const quint32 originals = qFromLittleEndian<quint32>(bytes.constData() + 12);
        // The length of the second original string.
        qToLittleEndian(quint32(0x7fffffff), bytes.data() + originals + 8);
        QString error;
        QVERIFY(MoCatalog::fromData(bytes, &error).isEmpty());
        QVERIFY2(error.contains("past the end"), qPrintable(error));
        QVERIFY(MoCatalog::load(m_dir.filePath("missing.mo"), &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void findsCatalogueInOrder()
    {
        const QByteArray saved = qgetenv("MORVANTEL_LOCALE_DIR");
        const QString appLocale = QCoreApplication::applicationDirPath() + "/locale";
        const QString shareLocale = QCoreApplication::applicationDirPath() + "/../share/morvantel/locale";
        const QString lang = "zz-test";
        auto place = [&](const QString &dir) {
            QDir().mkpath(dir);
            return QFile::copy(m_little, dir + "/" + lang + ".mo");
        };
        // The guard removes the placed files and restores the variable even when a QVERIFY returns
        // early.
        auto cleanup = qScopeGuard([&] {
            QFile::remove(appLocale + "/" + lang + ".mo");
            QFile::remove(shareLocale + "/" + lang + ".mo");
            qputenv("MORVANTEL_LOCALE_DIR", saved);
        });

        const QString envDir = m_dir.filePath("env");
        qputenv("MORVANTEL_LOCALE_DIR", QFile::encodeName(envDir));
        // Nothing has been placed yet, so nothing is found.
        QCOMPARE(findCatalogue(lang), QString());
        QVERIFY(place(shareLocale));
        // The share path holds "..", so the expected result is the cleaned path.
        QCOMPARE(findCatalogue(lang), QDir::cleanPath(shareLocale + "/" + lang + ".mo"));
        QVERIFY(place(appLocale));
        // Each newly placed directory outranks the earlier ones. The order is the variable's
        // directory, then locale beside the binary, then the share directory.
        QCOMPARE(findCatalogue(lang), QDir::cleanPath(appLocale + "/" + lang + ".mo"));
        QVERIFY(place(envDir));
        QCOMPARE(findCatalogue(lang), QDir::cleanPath(envDir + "/" + lang + ".mo"));
        // The language is matched regardless of case, and the file's own name is returned.
        QCOMPARE(findCatalogue("ZZ-TEST"), QDir::cleanPath(envDir + "/" + lang + ".mo"));
        // A language that holds a path part is refused.
        QCOMPARE(findCatalogue("../env/" + lang), QString());
    }

    void currentCatalogue()
    {
        const QByteArray saved = qgetenv("MORVANTEL_LOCALE_DIR");
        auto cleanup = qScopeGuard([&] {
            qputenv("MORVANTEL_LOCALE_DIR", saved);
            MoCatalog::setCurrent(MoCatalog());
        });
        qputenv("MORVANTEL_LOCALE_DIR", QFile::encodeName(m_dir.path()));
        // m_dir holds little.mo, so the language "little" is found through the variable.
        QVERIFY(MoCatalog::setCurrent("little"));
        QCOMPARE(MoCatalog::current().language(), QStringLiteral("little"));
        QCOMPARE(MoCatalog::tr_("Ошибок нет"), QStringLiteral("No errors"));
        QVERIFY(!MoCatalog::setCurrent("none"));
        // A failed setCurrent leaves an empty catalogue, not the previous one.
        QVERIFY(MoCatalog::current().isEmpty());
        QCOMPARE(MoCatalog::tr_("Ошибок нет"), QStringLiteral("Ошибок нет"));
    }

    // The catalogue the build makes from po/en/*.po.
    void builtEnglishCatalogue()
    {
        const QString en = findCatalogue("en");
        if (en.isEmpty())
            QSKIP("no built en.mo (MORVANTEL_LOCALE_DIR is set by CTest)");
        QString error;
        const MoCatalog catalog = MoCatalog::load(en, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(catalog.translate("Неизвестная ошибка"), QStringLiteral("Unknown error"));
    }
};

// None of these tests needs widgets.
QTEST_GUILESS_MAIN(TestMoCatalog)
#include "tst_mocatalog.moc"
