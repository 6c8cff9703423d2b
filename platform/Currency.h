#pragma once

#include <QMetaType>
#include <algorithm>
#include <QString>
#include <QStringView>
#include <cmath>
#include <compare>
#include <cstdint>
#include <optional>

// An amount with four decimal places, kept as a whole number of ten-thousandths so that
// sums and rounding are exact (never through double).
class Currency
{
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;

    static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.m_raw = raw; return c; }
    static constexpr Currency fromUnits(std::int64_t units) { return fromRaw(units * Scale); }
    // Whole units that an amount can hold; nullopt when they do not fit.
    static constexpr std::optional<Currency> fromUnitsChecked(std::int64_t units)
    {
        if (units > INT64_MAX / Scale || units < INT64_MIN / Scale)
            return std::nullopt;
        return fromUnits(units);
    }
    // Rounds half away from zero to four decimals; for values that come from a double API.
    // A value that is not finite or does not fit an amount gives nullopt: converting it would be
    // undefined.
    static std::optional<Currency> fromDouble(double value)
    {
        if (!std::isfinite(value))
            return std::nullopt;
        const double scaled = value * double(Scale);
        const double rounded = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
        // 2^63 is exact as a double; every double below it in magnitude converts.
        constexpr double Limit = 9223372036854775808.0;
        if (!(rounded > -Limit && rounded < Limit))
            return std::nullopt;
        return fromRaw(std::int64_t(rounded));
    }

    // Accepts "," or "." as the decimal separator, an optional sign and surrounding blanks;
    // more than four decimals are rounded half away from zero. Empty or malformed: nullopt.
    static std::optional<Currency> parse(QStringView text)
    {
        text = text.trimmed();
        if (text.isEmpty())
            return std::nullopt;
        bool negative = false;
        qsizetype i = 0;
        if (text[0] == u'-' || text[0] == u'+') {
            negative = text[0] == u'-';
            ++i;
        }
        std::int64_t whole = 0;
        std::int64_t frac = 0;
        int fracDigits = 0;
        bool roundUp = false;
        bool anyDigit = false;
        bool inFraction = false;
        for (; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (ch == u',' || ch == u'.') {
                if (inFraction)
                    return std::nullopt;
                inFraction = true;
                continue;
            }
            if (!ch.isDigit() || ch.unicode() > u'9')
                return std::nullopt;
            const int d = ch.unicode() - u'0';
            anyDigit = true;
            if (!inFraction) {
                if (whole > (INT64_MAX / Scale - 9) / 10)
                    return std::nullopt;
                whole = whole * 10 + d;
            } else if (fracDigits < 4) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = d >= 5;
                ++fracDigits;
            }
        }
        if (!anyDigit)
            return std::nullopt;
        for (int k = std::min(fracDigits, 4); k < 4; ++k)
            frac *= 10;
        std::int64_t raw = whole * Scale + frac + (roundUp ? 1 : 0);
        return fromRaw(negative ? -raw : raw);
    }

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    // Whole units, the fraction cut off toward zero.
    constexpr std::int64_t truncated() const { return m_raw / Scale; }

    // Rounded half away from zero to the given number of decimals (0..4), in units of
    // 10^-decimals.
    constexpr std::int64_t roundedTo(int decimals) const
    {
        std::int64_t div = 1;
        for (int k = decimals; k < 4; ++k)
            div *= 10;
        const std::int64_t q = m_raw / div;
        const std::int64_t r = m_raw % div;
        if (2 * (r < 0 ? -r : r) >= div)
            return m_raw < 0 ? q - 1 : q + 1;
        return q;
    }

    // Fixed decimals (0..4), rounded half away from zero, with the given separator.
    QString toString(int decimals = 4, QChar separator = u'.') const
    {
        decimals = std::clamp(decimals, 0, 4);
        const std::int64_t v = roundedTo(decimals);
        std::int64_t pow = 1;
        for (int k = 0; k < decimals; ++k)
            pow *= 10;
        const std::uint64_t a = v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
        QString s = (v < 0 ? QStringLiteral("-") : QString()) + QString::number(a / std::uint64_t(pow));
        if (decimals > 0)
            s += separator + QStringLiteral("%1").arg(a % std::uint64_t(pow), decimals, 10, QChar(u'0'));
        return s;
    }

    constexpr Currency operator-() const { return fromRaw(-m_raw); }
    constexpr Currency operator+(Currency o) const { return fromRaw(m_raw + o.m_raw); }
    constexpr Currency operator-(Currency o) const { return fromRaw(m_raw - o.m_raw); }
    constexpr Currency &operator+=(Currency o) { m_raw += o.m_raw; return *this; }
    constexpr Currency &operator-=(Currency o) { m_raw -= o.m_raw; return *this; }
    constexpr Currency operator*(std::int64_t n) const { return fromRaw(m_raw * n); }
    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool operator==(const Currency &) const = default;

private:
    std::int64_t m_raw = 0;
};

Q_DECLARE_METATYPE(Currency)
