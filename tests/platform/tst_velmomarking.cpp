/*
 * Checks the marking-code side of the TVelmo driver against the emulated device. It covers how
 * barcodes are classified, how a code is checked with and without the server, how checked results
 * are accepted, declined and cleared, and how tags and tag structures are encoded as TLV. Barcodes
 * are built from a fixed prefix with the code helper, and the device helper reads and changes
 * emulator state. The init slot resets the registry and the world before each test, so state such
 * as the server going offline does not carry over.
 */
#include "Velmo.h"
#include "VelmoEmulator.h"

#include <QTest>

namespace {

// The group separator character, which ends the variable-length serial inside a composed code.
const QString GS = QString(QChar(0x1D));
// Holds "01" followed by the same 14-digit GTIN that itemCodeBoundToTheItem sets on its own.
const QString Gtin = QStringLiteral("0104650117240408");

// Joins the GTIN prefix, "21" with serial 5NaLbV, a group separator, and the caller's tail, as in
// code("93AbCd").
QString code(const QString &tail)
{
    return Gtin + "215NaLbV" + GS + tail;
}

} // namespace

// The emulated marking: what the item code and marking code pages rely on the device to do.
class tst_VelmoMarking : public QObject
{
    Q_OBJECT

    VelmoWorld &world() { return VelmoWorld::instance(); }

    template<class F> auto device(F &&f)
    {
        return world().withDevice({}, [&](EmulatedDevice *d) { return f(*d); });
    }

private Q_SLOTS:
    void init()
    {
        VelmoClassRegistry::restoreDefaults();
        world().reset();
    }

    // The 44- and 88-character rows differ only in the length of the part after "92", and that
    // length alone changes the expected typeEx and type2. The EAN-13 rows differ only in the
    // MCOSUSign flag, which changes the expected type.
    void recognition_data()
    {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<bool>("osu");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("typeEx");
        QTest::addColumn<int>("type2");
        QTest::addColumn<int>("localResult");
        QTest::newRow("km-44") << code("91EE10" + GS + "92" + QString(44, 'A')) << false << 17485 << 3 << 4 << 3;
        QTest::newRow("km-88") << code("91EE10" + GS + "92" + QString(88, 'A')) << false << 17485 << 0 << 2 << 3;
        QTest::newRow("symmetric") << code("93AbCd") << false << 17485 << 1 << 5 << 0;
        QTest::newRow("tobacco") << QString(29, '1') << false << 17485 << 2 << 1 << 0;
        QTest::newRow("no check value") << Gtin + "21ABC" << false << 17485 << 255 << 0 << 0;
        QTest::newRow("ean-13") << "4601234567890" << false << 17677 << 255 << 255 << 0;
        QTest::newRow("ean-13 osu") << "4601234567890" << true << 20237 << 255 << 255 << 0;
        QTest::newRow("fur") << "12-123456-1234567890" << false << 21062 << 255 << 255 << 0;
        QTest::newRow("unknown") << "abc" << false << 0 << 255 << 0 << 0;
    }

    // A plain send of a barcode classifies it but does no server check, so KMServerErrorCode stays
    // -1 in every row.
    void recognition()
    {
        QFETCH(QString, barcode);
        QFETCH(bool, osu);
        QFETCH(int, type);
        QFETCH(int, typeEx);
        QFETCH(int, type2);
        QFETCH(int, localResult);
        TVelmo v;
        v.setBarCode(barcode);
        v.setMCOSUSign(osu);
        QCOMPARE(v.FNSendItemBarcode(), 0);
        QCOMPARE(v.MarkingType(), type);
        QCOMPARE(v.MarkingTypeEx(), typeEx);
        QCOMPARE(v.MarkingType2(), type2);
        QCOMPARE(v.CheckItemLocalResult(), localResult);
        QCOMPARE(v.KMServerErrorCode(), -1); // no online check on sending
    }

    // Item status 2 with no TLV data is refused. A tag 2108 with value 0 is not enough either,
    // because the quantity is still missing.
    void checkNeedsTheQuantityOfAMeasuredItem()
    {
        TVelmo v;
        v.setBarCode(code("91EE10" + GS + "92" + QString(44, 'A')));
        v.setItemStatus(2);
        v.setTLVDataHex(QString());
        QCOMPARE(v.FNCheckItemBarcode(), 51);
        v.setTagNumber(2108);
        v.setTagType(0);
        v.setTagValueInt(0);
        QCOMPARE(v.GetTagAsTLV(), 0);
        const QString unit = v.TLVDataHex();
        // 2108 is 083Ch, written little-endian as 3C 08, then length 01 00 and one value byte 00.
        QCOMPARE(unit, QStringLiteral("3C08010000"));
        v.setTLVDataHex(unit);
        QCOMPARE(v.FNCheckItemBarcode(), 51); // the quantity is missing
        // Appends tag 1023 (FF 03) with length 2 and bytes 00 01, giving zero decimal places and
        // value 1. Once the quantity is present the check succeeds with server status 15. Item
        // status 7 is refused with 51.
        v.setTLVDataHex(unit + "FF0302000001");
        QCOMPARE(v.FNCheckItemBarcode(), 0);
        QCOMPARE(v.KMServerErrorCode(), 0);
        QCOMPARE(v.KMServerCheckingStatus(), 15);
        v.setItemStatus(7);
        QCOMPARE(v.FNCheckItemBarcode(), 51);
    }

    void checkWithoutTheServer()
    {
        // With the server offline the check itself still returns 0, while the server error code
        // and status report 255 and 10h.
        device([](EmulatedDevice &d) { d.marking.serverOnline = false; });
        TVelmo v;
        v.setBarCode(code("93AbCd"));
        v.setItemStatus(1);
        v.setTLVDataHex(QString());
        QCOMPARE(v.FNCheckItemBarcode(), 0);
        QCOMPARE(v.KMServerErrorCode(), 255);
        QCOMPARE(v.KMServerCheckingStatus(), 0x10);
    }

    // Accepting before any check gives 2. After a check, accept succeeds once; a decline with
    // nothing pending then gives 2. A fresh check can be declined. The saved-result count of 1 is
    // emptied by FNMarkingClearBuffer.
    void acceptedResultsAreKept()
    {
        TVelmo v;
        QCOMPARE(v.FNAcceptMakringCode(), 2); // nothing checked
        v.setBarCode("4601234567890");
        v.setItemStatus(1);
        v.setTLVDataHex(QString());
        QCOMPARE(v.FNCheckItemBarcode(), 0);
        QCOMPARE(v.FNGetMarkingCodeWorkStatus(), 0);
        QCOMPARE(v.MCCheckStatus(), 4);
        QCOMPARE(v.FNAcceptMakringCode(), 0);
        QCOMPARE(v.FNDeclineMarkingCode(), 2);
        QCOMPARE(v.FNCheckItemBarcode(), 0);
        QCOMPARE(v.FNDeclineMarkingCode(), 0);
        QCOMPARE(v.FNGetMarkingCodeWorkStatus(), 0);
        QCOMPARE(v.MCCheckStatus(), 1);
        QCOMPARE(v.MCCheckResultSavedCount(), 1);
        QCOMPARE(v.FNMarkingClearBuffer(), 0);
        QCOMPARE(v.FNGetMarkingCodeWorkStatus(), 0);
        QCOMPARE(v.MCCheckResultSavedCount(), 0);
    }

    void tagsAsTLV_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("hex");
        QTest::newRow("byte") << 2108 << 0 << QVariant(11) << "3C0801000B";
        QTest::newRow("uint32") << 1102 << 2 << QVariant(0x01020304) << "4E04040004030201";
        // The value bytes are a count of decimal places followed by the digits as an integer: 01
        // 19 is 25 with one place (2.5), and 03 7D is 125 with three places (0.125).
        QTest::newRow("fvln 2.5") << 1023 << 11 << QVariant(2.5) << "FF0302000119";
        QTest::newRow("fvln 0.125") << 1023 << 11 << QVariant(0.125) << "FF030200037D";
        QTest::newRow("vln text") << 1293 << 3 << QVariant("300") << "0D0502002C01";
        // 1262 is EEh 04h with length 3 and the ASCII bytes of "030". The space is only for
        // reading and is removed before comparing.
        QTest::newRow("string") << 1262 << 7 << QVariant("030") << "EE04030030 3330";
    }

    void tagsAsTLV()
    {
        QFETCH(int, tag);
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QString, hex);
        TVelmo v;
        v.setTagNumber(tag);
        v.setTagType(type);
        // Tag types 0 and 2 take integer setters, 11 the FVLN setter, 3 the VLN setter, and any
        // other type the string setter.
        if (type == 0 || type == 2)
            v.setTagValueInt(value.toInt());
        else if (type == 11)
            v.setTagValueFVLND(value.toDouble());
        else if (type == 3)
            v.setTagValueVLN(value.toString());
        else
            v.setTagValueStr(value.toString());
        QCOMPARE(v.GetTagAsTLV(), 0);
        // Both the hex string and the raw TLVData must describe the same bytes.
        hex.remove(' ');
        QCOMPARE(v.TLVDataHex(), hex);
        QCOMPARE(v.TLVData(), QByteArray::fromHex(hex.toLatin1()));
    }

    // Tags added after FNBeginSTLVTag go into a structure for tag 1291. GetTagAsTLV gives 94 for
    // another tag number. It returns the structure once, then gives 94 again because it has been
    // taken.
    void structureAsTLVIsTaken()
    {
        TVelmo v;
        v.setTagID(0);
        v.setTagNumber(1291);
        QCOMPARE(v.FNBeginSTLVTag(), 0);
        v.setTagNumber(1293);
        v.setTagType(3);
        v.setTagValueVLN("1");
        QCOMPARE(v.FNAddTag(), 0);
        v.setTagValueVLN("x");
        QCOMPARE(v.FNAddTag(), 51); // not a number
        v.setTagNumber(1292);
        v.setTagType(8);
        QCOMPARE(v.GetTagAsTLV(), 94); // another tag's structure
        v.setTagNumber(1291);
        QCOMPARE(v.GetTagAsTLV(), 0);
        // Outer tag 1291 (0B 05) with length 5 wraps tag 1293 (0D 05) with length 1 and value 01.
        // The rejected "x" left nothing behind.
        QCOMPARE(v.TLVDataHex(), QStringLiteral("0B0505000D05010001"));
        QCOMPARE(v.GetTagAsTLV(), 94); // taken
    }

    // With no item in the receipt the call gives 94. A GTIN of "123" is refused with 51, as is
    // marking type 12345. The accepted call adds tag 1162 to the last item, with two leading bytes
    // followed by the GTIN and the serial.
    void itemCodeBoundToTheItem()
    {
        TVelmo v;
        v.setMarkingType(17485);
        v.setGTIN("04650117240408");
        v.setSerialNumber("5NaLbV");
        QCOMPARE(v.FNSendItemCodeData(), 94); // no item
        device([](EmulatedDevice &d) {
            d.receipt.open = true;
            d.receipt.items.append(EmuReceiptItem());
        });
        v.setGTIN("123");
        QCOMPARE(v.FNSendItemCodeData(), 51);
        v.setGTIN("04650117240408");
        QCOMPARE(v.FNSendItemCodeData(), 0);
        const EmuTag tag = device([](EmulatedDevice &d) { return d.receipt.items.last().tags.last(); });
        QCOMPARE(tag.number, 1162);
        QCOMPARE(tag.value.toByteArray(), QByteArray("\x44\x4D" "04650117240408" "5NaLbV"));
        v.setMarkingType(12345);
        QCOMPARE(v.FNSendItemCodeData(), 51);
    }
};

// Nothing here opens a window, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(tst_VelmoMarking)
#include "tst_velmomarking.moc"
