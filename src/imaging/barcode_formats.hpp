#pragma once
// The barcode formats the program reads, by the names profiles and hits use.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vb {

enum class BarcodeSymbology : std::uint8_t {
  qr_code, data_matrix, pdf_417, aztec, code_128, code_39, code_93, ean_13, ean_8, upc_a, upc_e, itf, codabar,
};

struct BarcodeFormatName {
  BarcodeSymbology symbology;
  std::string_view name;
};

// In request order; names are compared byte for byte.
inline constexpr std::array<BarcodeFormatName, 13> barcode_format_names = {{
    {BarcodeSymbology::qr_code, "qr_code"},   {BarcodeSymbology::data_matrix, "data_matrix"},
    {BarcodeSymbology::pdf_417, "pdf_417"},   {BarcodeSymbology::aztec, "aztec"},
    {BarcodeSymbology::code_128, "code_128"}, {BarcodeSymbology::code_39, "code_39"},
    {BarcodeSymbology::code_93, "code_93"},   {BarcodeSymbology::ean_13, "ean_13"},
    {BarcodeSymbology::ean_8, "ean_8"},       {BarcodeSymbology::upc_a, "upc_a"},
    {BarcodeSymbology::upc_e, "upc_e"},       {BarcodeSymbology::itf, "itf"},
    {BarcodeSymbology::codabar, "codabar"},
}};

// Bit i stands for barcode_format_names[i].
using BarcodeFormatSet = std::bitset<barcode_format_names.size()>;

// What a profile asks barcode detection for.
struct BarcodeQuery {
  std::vector<std::string> formats;  // names from the table; empty means all
  std::uint32_t max_dim = 0;         // longest side of the working image; 0 means 2400
};

// The table rows named in query.formats (all of them when the list is empty);
// unknown names are ignored.
BarcodeFormatSet requested_barcode_formats(const BarcodeQuery& query);

}  // namespace vb
