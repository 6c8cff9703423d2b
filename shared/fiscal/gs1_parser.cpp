/*
 * Classifies a product marking code by its length and, for GS1 Data Matrix codes, walks the
 * application identifiers and records where their fields lie in TMarkingDesc. parse_gs1 collects
 * identifier digits until gs1_check_ai_size says the identifier is complete, then gs1_process_ai
 * records offsets and returns how many data characters to skip. kTagSizes gives identifier lengths
 * by leading digits, and kTags gives field lengths per identifier; both end with a -1 row. GetGTIN
 * runs the parser and cuts the 14-character product identifier out of the text.
 */
#include "gs1_parser.h"

#include <QByteArray>

namespace {

struct gs1_tag_size_desc
{
    int first_digits;
    uint8_t size;
};

struct gs1_tag_desc
{
    int tag;
    bool is_fixed;
    uint8_t size;
};

// First digits of identifiers longer than two digits, with their full length; digits not listed
// mean a two-digit identifier.
constexpr gs1_tag_size_desc kTagSizes[] = {
    {24, 3}, {25, 3}, {40, 3}, {41, 3}, {70, 4}, {80, 4}, {-1, 0},
};

// Each identifier with whether its data has a fixed length, and that length or the variable
// field's maximum.
constexpr gs1_tag_desc kTags[] = {
    {0, true, 18},    {1, true, 14},    {2, true, 14},    {10, false, 20},  {11, true, 6},
    {13, true, 6},    {15, true, 6},    {17, false, 6},   {21, false, 20},  {240, false, 30},
    {250, false, 30}, {253, false, 30}, {30, false, 8},   {37, false, 8},   {402, true, 17},
    {410, true, 13},  {411, true, 13},  {412, true, 13},  {413, true, 13},  {414, true, 13},
    {7003, false, 10}, {8005, false, 6}, {91, false, 4},  {92, false, 88},  {93, false, 4},
    {94, true, 1},    {-1, false, 0},
};

constexpr int kMaxVariableField = 128;

// Stops at the -1 end row; unknown identifiers give nullptr.
const gs1_tag_desc *findTag(uint32_t ai)
{
    for (const auto &row : kTags) {
        if (row.tag == -1)
            break;
        if (uint32_t(row.tag) == ai)
            return &row;
    }
    return nullptr;
}

} // namespace

// Reduces the digits read so far to their first two before the lookup: 240 becomes 24 (size 3),
// and 800 or 8005 becomes 80 (size 4).
int gs1_check_ai_size(uint32_t value)
{
    if (value >= 1000)
        value /= 100;
    if (value >= 100)
        value /= 10;
    for (const auto &row : kTagSizes) {
        if (row.first_digits == -1)
            break;
        if (uint32_t(row.first_digits) == value)
            return row.size;
    }
    return 2;
}

void gs1_post_process_ai(uint32_t ai, TMarkingDesc &desc, uint16_t length)
{
    if (ai == 21)
        desc.serial_size = length;
    else if (ai == 8005)
        desc.up_size = length;
}

int gs1_process_ai(uint32_t ai, const char *data, uint16_t size, uint16_t pos, TMarkingDesc &desc)
{
    const gs1_tag_desc *tag = findTag(ai);
    if (!tag)
        return -2;

    // pos is just past the identifier, so the offset points two characters before the data, which
    // is where a two-digit identifier starts.
    const uint16_t offset = uint16_t(pos - 2);
    switch (ai) {
    case 0:
        desc.is_sscc_present = true;
        desc.kiz_id_offset = offset;
        break;
    case 1:
        desc.is_gtin_present = true;
        desc.kiz_id_offset = offset;
        break;
    case 17:
        desc.is_expdate_present = true;
        desc.expdate_offset = offset;
        break;
    case 21:
        desc.is_serial_present = true;
        desc.serial_offset = offset;
        break;
    case 91:
        desc.is_crypto_asymmetric = true;
        desc.kpkiz_id_offset = offset;
        break;
    case 92:
        desc.kpkiz_sign_offset = offset;
        // Identifiers 92 and 93 end the walk at once; the caller treats 0 as success.
        return 0;
    case 93:
        desc.is_crypto_symmetric = true;
        desc.kpkiz_id_offset = offset;
        return 0;
    case 8005:
        desc.up_offset = offset;
        break;
    default:
        break;
    }

    // Fixed fields are skipped whole without looking for a separator.
    if (tag->is_fixed) {
        gs1_post_process_ai(ai, desc, tag->size);
        return tag->size;
    }

    int count = 0;
    while (pos + count < size) {
        // A separator ends the field; count + 1 also skips the separator itself, and a separator
        // right after the identifier counts as an empty field.
        if (data[pos + count] == gs1::GroupSeparator) {
            if (count == 0)
                return -1;
            gs1_post_process_ai(ai, desc, uint16_t(count));
            return count + 1;
        }
        // At the table's maximum the field ends even without a separator, and the next identifier
        // starts right after it.
        if (tag->size != 0 && count == tag->size) {
            gs1_post_process_ai(ai, desc, uint16_t(count));
            return count;
        }
        ++count;
        if (count >= kMaxVariableField)
            return -1;
    }
    if (count == 0)
        return -1;
    gs1_post_process_ai(ai, desc, uint16_t(count));
    return count;
}

// Lengths 8, 13, 14, 20 and 29 are classified by length alone; any other length is walked as a
// Data Matrix.
int parse_gs1(const char *data, uint16_t size, TMarkingDesc &desc)
{
    desc = TMarkingDesc{};
    switch (size) {
    case 8:
        desc.data_type = gs1::DataTypeEAN8;
        return gs1::ResultOk;
    case 13:
        desc.data_type = gs1::DataTypeEAN13;
        return gs1::ResultOk;
    case 14:
        desc.data_type = gs1::DataTypeITF14;
        return gs1::ResultOk;
    case 20:
        desc.data_type = gs1::DataTypeFur;
        return data[2] == '-' && data[9] == '-' ? gs1::ResultOk : gs1::ResultBadFurCode;
    case 29:
        desc.data_type = gs1::DataTypeDataMatrix;
        desc.is_crypto_tobacco = true;
        return gs1::ResultOk;
    default:
        desc.data_type = gs1::DataTypeDataMatrix;
        break;
    }

    uint32_t value = 0;
    int count = 0;
    int i = 0;
    while (i < size) {
        const char c = data[i];
        if (c < '0' || c > '9')
            return gs1::ResultBadIdentifier;
        const int digit = c - '0';
        // The first digit only starts an identifier; completeness is checked from the second digit
        // on.
        if (count == 0) {
            value = digit;
            count = 1;
        } else {
            value = value * 10 + digit;
            if (gs1_check_ai_size(value) == count + 1) {
                const int r = gs1_process_ai(value, data, size, uint16_t(i + 1), desc);
                if (r == -2)
                    return gs1::ResultBadIdentifier;
                if (r == -1)
                    return gs1::ResultBadFieldLength;
                if (r == 0)
                    return gs1::ResultOk;
                // i was the identifier's last digit, so i + 1 is the data start and r skips the
                // data. For "0104601234567890" AI 01 ends at i = 1, r = 14, and the walk resumes
                // at 16.
                i = i + 1 + r;
                count = 0;
                continue;
            }
            ++count;
        }
        ++i;
    }
    return gs1::ResultOk;
}

QString GetGTIN(const QString &code)
{
    // Codes of 7 characters or fewer are never taken.
    if (code.size() <= 7)
        return {};
    // parse_gs1 measures in 16-bit counts; a longer text is no marking code.
    if (code.size() > 0xFFFF)
        return {};
    QByteArray bytes;
    bytes.reserve(code.size());
    for (QChar c : code)
        bytes.append(char(c.unicode() & 0xFF));
    TMarkingDesc desc;
    if (parse_gs1(bytes.constData(), uint16_t(bytes.size()), desc) != gs1::ResultOk)
        return {};
    if (desc.data_type != gs1::DataTypeDataMatrix)
        return {};
    // Tobacco codes (29 characters) begin with the product identifier.
    if (desc.is_crypto_tobacco)
        return code.left(14);
    // kiz_id_offset + 2 skips the "01" or "00" identifier to reach its data.
    return code.mid(desc.kiz_id_offset + 2, 14);
}
