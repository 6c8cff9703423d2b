/*
 * Number checks for the registration pages: taxpayer-number check digits, a four-part version
 * comparison, and the mapping between the driver's baud-rate codes and rates. digitAt turns each
 * examined character into its value and raises EConvertError for anything outside 0..9, so the
 * taxpayer-number functions raise on bad characters instead of returning false.
 */
#include "untUtils2.h"

#include "ComPort.h"
#include "Exceptions.h"
#include "LangUtils.h"

namespace {

constexpr int DefaultCode = 6;
constexpr int DefaultBaudrate = 115200;

int digitAt(const QString &S, int Index)
{
    // A position past the end gives a null character, which fails the digit test and raises with
    // an empty text in the message.
    const QChar c = Index < S.size() ? S.at(Index) : QChar();
    if (c < u'0' || c > u'9')
        throw EConvertError(GetRes("\"%1\" не является целым числом").arg(c.isNull() ? QString() : QString(c)));
    return c.unicode() - u'0';
}

} // namespace

int INNCheckDigit(int N, const QString &S)
{
    static const int Weights[] = {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
    int sum = 0;
    // The index i + 12 - N - 1 aligns the weights to the table's end: N = 10 uses Weights[2..10]
    // for 9 characters, N = 11 uses Weights[1..10], and N = 12 uses all 11.
    for (int i = 1; i <= N - 1; ++i)
        sum += digitAt(S, i - 1) * Weights[i + 12 - N - 1];
    // The second modulo turns a remainder of 10 into the digit 0.
    return sum % 11 % 10;
}

bool ValidINN(const QString &S)
{
    switch (S.size()) {
    case 10:
        return digitAt(S, 9) == INNCheckDigit(10, S);
    case 12:
        // The 11th digit is checked over the first 10 characters, and the 12th over the first 11,
        // which include the 11th digit.
        return digitAt(S, 10) == INNCheckDigit(11, S) && digitAt(S, 11) == INNCheckDigit(12, S);
    default:
        return false;
    }
}

int CompareVersion(unsigned A1, unsigned A2, unsigned A3, unsigned A4, unsigned B1, unsigned B2, unsigned B3,
                   unsigned B4)
{
    const unsigned a[] = {A1, A2, A3, A4};
    const unsigned b[] = {B1, B2, B3, B4};
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int TVelmoBaudrate::BaudrateToCode(int Baudrate)
{
    const int code = BaudRateToInt(Baudrate);
    // A rate that is not in the list gives a negative code, which becomes code 6.
    return code < 0 ? DefaultCode : code;
}

int TVelmoBaudrate::CodeToBaudrate(int Code)
{
    // A code outside the list gives the port's 4800, which does not lead back to it.
    return BaudRateToInt(IntToBaudRate(Code)) == Code ? IntToBaudRate(Code) : DefaultBaudrate;
}
