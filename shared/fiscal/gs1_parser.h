#pragma once

#include <QString>
#include <cstdint>

// Recognises the kind of a product marking code and walks the GS1 application identifiers
// (AI) of a GS1 Data Matrix code. No state; both tables are constant.

struct TMarkingDesc
{
    bool is_gtin_present = false;
    bool is_sscc_present = false;
    bool is_serial_present = false;
    bool is_crypto_symmetric = false;
    bool is_crypto_asymmetric = false;
    bool is_crypto_asymmetric_short = false;
    bool is_crypto_tobacco = false;
    bool is_expdate_present = false;
    bool is_crypto_asymmetric_short_legacy = false;
    uint16_t kpkiz_id_offset = 0;
    uint16_t kpkiz_sign_offset = 0;
    uint16_t kiz_id_offset = 0;
    uint16_t expdate_offset = 0;
    uint16_t serial_offset = 0;
    uint16_t serial_size = 0;
    uint16_t up_offset = 0;
    uint16_t up_size = 0;
    uint16_t data_type = 0;
};

namespace gs1 {
constexpr uint16_t DataTypeEAN8 = 0x4508;
constexpr uint16_t DataTypeEAN13 = 0x450D;
constexpr uint16_t DataTypeITF14 = 0x490E;
constexpr uint16_t DataTypeFur = 0x5246;
constexpr uint16_t DataTypeDataMatrix = 0x444D;

constexpr int ResultOk = 0;
constexpr int ResultBadIdentifier = 1;
constexpr int ResultBadFieldLength = 3;
constexpr int ResultBadFurCode = 5;

constexpr char GroupSeparator = 29;
} // namespace gs1

// Number of digits of the identifier that begins with the digits read so far.
int gs1_check_ai_size(uint32_t value);

// Records the identifier and measures its data starting at pos; gives the characters to skip,
// 0 to stop the walk, -1 for a bad field length, -2 for an identifier not in the table.
int gs1_process_ai(uint32_t ai, const char *data, uint16_t size, uint16_t pos, TMarkingDesc &desc);

// Stores the data length of AI 21 and AI 8005.
void gs1_post_process_ai(uint32_t ai, TMarkingDesc &desc, uint16_t length);

// Fills desc (reset first); 0 recognised, 1 bad or unknown identifier, 3 empty or over-long
// variable field, 5 a 20-character code without its two dashes. Never reads beyond size.
int parse_gs1(const char *data, uint16_t size, TMarkingDesc &desc);

// The 14-character product identifier of a marking code; empty when none can be taken.
QString GetGTIN(const QString &code);
