/*
 * Checks password protection of PDFs in two stages: first the pieces, then whole files against
 * outside tools. The early tests feed settings built by security() to the permission, key and
 * object encryption functions directly. The last one writes a real file, lets qpdf open and
 * decrypt it, and compares keys. That comparison hangs on the file ID, which goes into the key and
 * therefore has to be read back from the finished file. qpdf, zlib-flate, pdfinfo and pdftotext
 * must be installed for it.
 */
#include <gtest/gtest.h>

#include <regex>

#include "output/hex_text.hpp"
#include "output/pdf_security.hpp"
#include "output/pdf_writer.hpp"
#include "pdf_test_tools.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace vb::testing;

namespace {

// Arguments run user password, owner password, print, changes, copy, cipher; two strings and two
// bools sit close together, so a swapped pair still compiles.
vb::Security security(std::string user, std::string owner, bool print, std::string changes, bool copy,
                      std::string cipher = "aes128") {
  return {std::move(user), std::move(owner), print, std::move(changes), copy, std::move(cipher)};
}

// qpdf prints its key in lower case and the test searches for it as text, so the upper-case digits
// have to be converted.
std::string hex_lower(const vb::Md5Digest& digest) {
  std::string hex;
  vb::append_hex_upper(hex, std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

// Takes the first of the two /ID strings. Searching from the last "trailer" onwards keeps the
// regex away from the binary stream data before it.
vb::Md5Digest file_id_of(const std::string& pdf) {
  std::smatch match;
  const std::string trailer = pdf.substr(pdf.rfind("trailer"));
  vb::Md5Digest id{};
  EXPECT_TRUE(std::regex_search(trailer, match, std::regex("/ID \\[<([0-9A-F]{32})>")));
  // Byte i comes from hex digits 2i and 2i+1, so "0A1F..." gives 10, then 31.
  for (std::size_t i = 0; i < 16; ++i) id[i] = static_cast<std::uint8_t>(std::stoi(match[1].str().substr(2 * i, 2), nullptr, 16));
  return id;
}

// The number is a signed bit field, so each switch adds a fixed amount to the bare -3392: print
// 2052, copy 16, "pages" 1024, "all" 1320. With all of them, -3392 + 2052 + 16 + 1320 = -4. The
// "ALL" row equals the "none" row because the match is case-sensitive.
TEST(PdfSecurity, PermissionTable) {
  struct Case {
    bool print, copy;
    const char* changes;
    std::int32_t p;
  };
  const Case cases[] = {{false, false, "none", -3392}, {false, false, "pages", -2368}, {false, false, "all", -2072},
                        {false, true, "none", -3376},  {false, true, "pages", -2352},  {false, true, "all", -2056},
                        {true, false, "none", -1340},  {true, false, "pages", -316},   {true, false, "all", -20},
                        {true, true, "none", -1324},   {true, true, "pages", -300},    {true, true, "all", -4},
                        {true, true, "ALL", -1324}};
  for (const Case& c : cases) EXPECT_EQ(vb::pdf_permissions(security("", "o", c.print, c.changes, c.copy)), c.p);
  // Without an owner password every permission is granted.
  EXPECT_EQ(vb::pdf_permissions(security("u", "", false, "none", false)), -4);
}

// One password is enough, but not none. Space and tilde, the two ends of printable ASCII, pass; a
// tab or an umlaut does not.
TEST(PdfSecurity, PasswordChecks) {
  const vb::Md5Digest id{};
  EXPECT_EQ(vb::prepare_pdf_encryption(security("", "", true, "none", false), id).error(), "err.pdf_password_missing");
  EXPECT_EQ(vb::prepare_pdf_encryption(security("ä", "", true, "none", false), id).error(), "err.pdf_password_chars");
  EXPECT_EQ(vb::prepare_pdf_encryption(security("u", "tab\t", true, "none", false), id).error(),
            "err.pdf_password_chars");
  EXPECT_TRUE(vb::prepare_pdf_encryption(security("a b~", "", true, "none", false), id));
  // Only the first 32 bytes of a password take part.
  const std::string long_password(40, 'x');
  // 40 and 32 times 'x' must agree in the key and also in the dictionary, which holds values
  // derived from the passwords.
  const auto a = vb::prepare_pdf_encryption(security(long_password, "o", true, "none", false), id);
  const auto b = vb::prepare_pdf_encryption(security(long_password.substr(0, 32), "o", true, "none", false), id);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->encryption.file_key, b->encryption.file_key);
  EXPECT_EQ(a->dictionary, b->dictionary);
}

TEST(PdfSecurity, CipherChoiceAndAesLengths) {
  const vb::Md5Digest id{};
  // RC4 needs the exact word "rc4"; any other text here, even "RC4" or an empty one, ends in AES.
  for (const char* cipher : {"aes128", "RC4", "aes256", ""})
    EXPECT_EQ(vb::prepare_pdf_encryption(security("u", "", true, "none", false, cipher), id)->encryption.cipher,
              vb::PdfCipher::Aes)
        << cipher;
  const auto rc4 = vb::prepare_pdf_encryption(security("u", "o", true, "none", false, "rc4"), id);
  ASSERT_TRUE(rc4);
  EXPECT_EQ(rc4->encryption.cipher, vb::PdfCipher::Rc4);
  EXPECT_TRUE(rc4->dictionary.starts_with("/Filter /Standard /V 2 /R 3 /Length 128 /O <"));
  // -1340 is the table's value for print allowed, copy denied and changes "none".
  EXPECT_TRUE(rc4->dictionary.ends_with("> /P -1340"));
  // RC4 is a stream cipher, so the length does not change.
  EXPECT_EQ(vb::encrypt_object_data(rc4->encryption, 5, "fifteen bytes..")->size(), 15u);

  const vb::PdfEncryption aes{vb::PdfCipher::Aes, {}};
  // AES output is a 16-byte initialisation vector plus the padded data. Padding adds 1 to 16
  // bytes: 16 bytes grow to 32, making 48 in all, while 15 grow to 16, making 32.
  EXPECT_EQ(vb::encrypt_object_data(aes, 7, std::string(16, 'a'))->size(), 48u);
  EXPECT_EQ(vb::encrypt_object_data(aes, 7, std::string(15, 'a'))->size(), 32u);
  // Equal key, object number and data must give equal bytes, so the vector cannot be drawn at
  // random per call. The object number takes part, which is why 8 differs from 7.
  EXPECT_EQ(*vb::encrypt_object_data(aes, 7, "same"), *vb::encrypt_object_data(aes, 7, "same"));
  EXPECT_NE(*vb::encrypt_object_data(aes, 7, "same"), *vb::encrypt_object_data(aes, 8, "same"));
}

// Settings for one file, with the header it must start with and the pieces of text qpdf must print
// about it.
struct ProtectedCase {
  vb::Security security;
  std::string password;  // the one qpdf opens it with
  std::string header;
  std::vector<std::string> shown;
};

TEST(PdfSecurity, QpdfOpensOurFilesWithTheSameKey) {
  const std::string jpeg = test_jpeg(300, 200, vb::PixelFormat::rgb8);
  // RC4 goes with PDF 1.4 and revision 3, AES with 1.6 and revision 4. The first two rows open the
  // same settings by user and by owner password; the third opens with an empty user password.
  const ProtectedCase cases[] = {
      {security("u", "o", true, "none", false, "rc4"), "u", "%PDF-1.4", {"R = 3", "P = -1340", "User password = u"}},
      {security("u", "o", true, "none", false, "rc4"), "o", "%PDF-1.4", {"R = 3", "P = -1340"}},
      {security("", "o", false, "pages", true), "", "%PDF-1.6",
       {"R = 4", "P = -2352", "stream encryption method: AESv2", "string encryption method: AESv2"}},
      {security("u", "", false, "none", false), "u", "%PDF-1.6", {"R = 4", "P = -4"}},
  };
  for (const ProtectedCase& c : cases) {
    TempFolder folder;
    vb::PdfOptions options;
    options.security = c.security;
    options.info.title = "Geheim ä";
    vb::PdfPage page{vb::PdfJpeg{jpeg, 300, 200, false}, 150, {{"Wort", 10, 10, 40, 12}}};
    const auto bytes = vb::write_pdf({page}, options);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(bytes->starts_with(c.header)) << c.password;
    const fs::path pdf = write_bytes(folder.path / "p.pdf", *bytes);
    // The quotes let an empty password reach qpdf as an empty value.
    const std::string password = "--password='" + c.password + "' ";

    EXPECT_EQ(run_command("qpdf --check " + password + quoted(pdf)).status, 0) << c.password;
    const auto shown = run_command("qpdf --show-encryption --show-encryption-key " + password + quoted(pdf));
    for (const std::string& line : c.shown) EXPECT_NE(shown.text.find(line), std::string::npos) << shown.text;

    // Runs the key derivation a second time from the settings and the ID in the file; qpdf finds
    // the key from the file and the password alone.
    const auto ours = vb::prepare_pdf_encryption(c.security, file_id_of(*bytes));
    ASSERT_TRUE(ours);
    EXPECT_NE(shown.text.find("Encryption key = " + hex_lower(ours->encryption.file_key)), std::string::npos)
        << shown.text;

    // Decrypted, every stream and string is what an unprotected file holds.
    const fs::path image = folder.path / "image.bin";
    // qpdf's raw data is decrypted but still filtered. If the JPEG was deflated on top, that layer
    // has to come off before the bytes can match.
    const bool flate = bytes->find("[/FlateDecode /DCTDecode]") != std::string::npos;
    run_command("qpdf --show-object=4 --raw-stream-data " + password + quoted(pdf) +
                (flate ? " | zlib-flate -uncompress > " : " > ") + quoted(image));
    const fs::path plain = folder.path / "plain.pdf";
    // Must succeed before going on, as the checks below read the decrypted copy.
    ASSERT_EQ(run_command("qpdf --decrypt " + password + quoted(pdf) + " " + quoted(plain)).status, 0);
    EXPECT_EQ(run_command("qpdf --check " + quoted(plain)).status, 0);
    EXPECT_TRUE(read_bytes(image) == jpeg);
    EXPECT_NE(run_command("pdfinfo " + quoted(plain)).text.find("Title:           Geheim ä"), std::string::npos);
    EXPECT_NE(run_command("pdfinfo -meta " + quoted(plain)).text.find("<xmp:CreatorTool>Vellobar</xmp:CreatorTool>"),
              std::string::npos);
    EXPECT_NE(run_command("pdftotext " + quoted(plain) + " -").text.find("Wort"), std::string::npos);
  }
}

}  // namespace
