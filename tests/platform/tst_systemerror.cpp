// The system's reasons in the program's words and language.

#include "MoCatalog.h"
#include "SystemError.h"

#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <netdb.h>

class TestSystemError : public QObject
{
    Q_OBJECT

private slots:
    // The C library's reason would come in the system's language inside the program's sentence:
    // a code the program has no words of its own for stands alone, by its number.
    void reasons_data()
    {
        QTest::addColumn<QString>("kind"); // "errno", or "lookup" for getaddrinfo's codes
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("err"); // errno beside a lookup's code
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        QTest::newRow("in the table") << "errno" << int(EACCES) << 0 << "нет прав доступа" << "permission denied";
        QTest::newRow("in the table, a connection's")
            << "errno" << int(ECONNREFUSED) << 0 << "соединение отвергнуто" << "connection refused";
        QTest::newRow("outside the table") << "errno" << int(ENOMEDIUM) << 0 << "системная ошибка 123" << "system error 123";
        QTest::newRow("unknown to the system") << "errno" << 9999 << 0 << "системная ошибка 9999" << "system error 9999";
        QTest::newRow("host not found") << "lookup" << int(EAI_NONAME) << 0 << "узел не найден" << "host not found";
        QTest::newRow("name service not reached")
            << "lookup" << int(EAI_AGAIN) << 0 << "служба имен недоступна" << "the name service cannot be reached";
        QTest::newRow("the system's own failure")
            << "lookup" << int(EAI_SYSTEM) << int(EMFILE) << "открыто слишком много файлов" << "too many open files";
        QTest::newRow("a lookup code outside the table")
            << "lookup" << int(EAI_BADFLAGS) << 0 << "ошибка поиска узла -1" << "host lookup error -1";
    }

    void reasons()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(int, err);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        const auto text = [&] { return kind == "errno" ? SystemErrorText(code) : ResolverErrorText(code, err); };
        QCOMPARE(text(), russian);
        const auto restore = qScopeGuard([] { MoCatalog::setCurrent(MoCatalog()); });
        QVERIFY(MoCatalog::setCurrent(QStringLiteral("en")));
        QCOMPARE(text(), english);
    }
};

QTEST_GUILESS_MAIN(TestSystemError)
#include "tst_systemerror.moc"
