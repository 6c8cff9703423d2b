#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The texts of the re-registration reason codes 1..4 and of the format version codes 0..4;
// an empty text for any other code.
QString ReasonCodeToStr(int Code);
QString FFDToStr(int Code);

// The text split at ';' as a delimited list is read: ';' and any character up to the blank end
// a field (blanks around a field are dropped), a double-quoted run is one field with "" for a
// quote, and a ';' at the very end adds an empty field.
QStringList SplitDelimited(const QString &Text);

// The serial number in a scanned code: the third field of the text (SplitDelimited) when it
// has more than two, else the text unchanged.
QString ExtractSerial(const QString &Text);

// No serial number: empty, or only "0" characters.
bool IsEmptySerial(const QString &Text);

// How far apart two clocks are, in whole seconds: "время совпадает" for none, else
// "2 мин. 5 сек." or, under a minute, " 59 сек.".
QString ClockDifferenceText(const QDateTime &A, const QDateTime &B);

// A sender e-mail: an at sign that is neither its first nor its last character.
bool ValidSenderEmail(const QString &Email);

// An empty Text raises "Введите значение "<the field's name>"!" (the name is a catalogue text).
void CheckRequired(const QString &Text, const char *FieldName);

// The moment the driver's Date (the day) and Time (the time of day) name together.
QDateTime DriverDateTime(const QDateTime &Date, const QDateTime &Time);

// The system's short date and its time with seconds.
QString DateTimeText(const QDateTime &Value);
