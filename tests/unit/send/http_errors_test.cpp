/*
 * Checks how an HTTP exchange that went wrong becomes an error text, and how a base URL is tidied
 * before use. A reply with a bad status yields its code and a short excerpt decoded by its
 * declared character set; a failed transfer is sorted into timeout, certificate or unreachable.
 */
#include "send/http_errors.hpp"

#include <gtest/gtest.h>

#include "send/reply_text.hpp"

namespace {

TEST(NormalizeBaseUrl, TrimsAndChecksScheme) {
  // Blanks around the URL go first, then all trailing slashes, so that a path can be appended with
  // one slash.
  EXPECT_EQ(*vb::normalize_base_url("  https://dms.example/api// "), "https://dms.example/api");
  EXPECT_EQ(*vb::normalize_base_url("http://h"), "http://h");
  // The scheme must be lower case, and something has to follow it.
  for (const char* bad : {"HTTPS://h", "ftp://h", "h", "", "   ", "https://"}) {
    ASSERT_FALSE(vb::normalize_base_url(bad)) << bad;
    EXPECT_EQ(vb::normalize_base_url(bad).error(), "err.dest_config:url");
  }
}

TEST(HttpStatusError, AuthAndExcerpt) {
  // 401 and 403 both mean refused credentials, and the body is dropped.
  EXPECT_EQ(vb::http_status_error({.status = 401, .body = "no"}), "err.dest_auth");
  EXPECT_EQ(vb::http_status_error({.status = 403}), "err.dest_auth");
  EXPECT_EQ(vb::http_status_error({.status = 402, .body = " pay "}), "err.dest_http:402:pay");
  EXPECT_EQ(vb::http_status_error({.status = 500, .body = "      "}), "err.dest_http:500:");
  // The excerpt ends after 200 characters.
  EXPECT_EQ(vb::http_status_error({.status = 500, .body = std::string(300, 'x')}), "err.dest_http:500:" + std::string(200, 'x'));
  // Cut on characters, and trimmed after cutting: the leading blanks count.
  std::string umlauts;
  for (int i = 0; i < 250; ++i) umlauts += "\xC3\xA4";
  // Each umlaut takes two bytes, so 200 characters are 400 bytes. A cut by bytes would keep only
  // 100 of them.
  EXPECT_EQ(vb::http_status_error({.status = 500, .body = umlauts}), "err.dest_http:500:" + umlauts.substr(0, 400));
  // 199 blanks and the "a" fill the 200 characters, so "b" is cut off before the blanks are
  // trimmed.
  EXPECT_EQ(vb::http_status_error({.status = 500, .body = std::string(199, ' ') + "ab"}), "err.dest_http:500:a");
}

TEST(HttpStatusError, ExcerptInTheDeclaredCharacterSet) {
  // The Latin-1 labels are read as windows-1252, which is why byte 80 becomes the euro sign.
  // Without a charset, or with an unknown one, the body is read as UTF-8 and bad bytes are
  // replaced.
  const struct {
    const char* content_type;
    std::string body;
    const char* excerpt;
  } cases[] = {
      {"text/plain; charset=ISO-8859-1", "Fehler: ung\xFCltig", "Fehler: ung\xC3\xBCltig"},
      {"text/plain;charset=\"latin1\"", "\x80 \x81", "\xE2\x82\xAC \xC2\x81"},
      {"text/html; charset=windows-1251", "\xCF\xF0", "\xD0\x9F\xD1\x80"},
      {"text/plain; charset=utf-8", "ung\xFCltig", "ung\xEF\xBF\xBDltig"},
      {"text/plain", "ung\xC3\xBCltig", "ung\xC3\xBCltig"},
      {"text/plain; charset=no-such", "a\xFF", "a\xEF\xBF\xBD"},
      {"text/plain; charset=shift_jis", "\x82\xA0\xFF", "\xE3\x81\x82\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    vb::http::Response reply{.status = 500, .headers = {{"content-type", c.content_type}}, .body = c.body};
    EXPECT_EQ(vb::http_status_error(reply), std::string("err.dest_http:500:") + c.excerpt) << c.content_type;
  }
  // A blank before the equals sign means the parameter is not recognised. A blank after the value
  // is trimmed, and the label comes back in lower case.
  EXPECT_EQ(vb::charset_label("text/html; q=1; Charset = x"), "");
  EXPECT_EQ(vb::charset_label("text/html; q=1;CHARSET=UTF-8 ; a=b"), "utf-8");
}

TEST(TransportError, TimeoutCertificateAndChain) {
  // The timeout flag decides alone: neither the URL nor the cause appears in the result.
  vb::http::Error timeout{.kind = vb::http::Error::Kind::request, .url = "https://h/", .cause = "Operation timed out", .timeout = true};
  EXPECT_EQ(vb::transport_error(timeout), "err.dest_unreachable:timeout");
  vb::http::Error certificate{.kind = vb::http::Error::Kind::request, .url = "https://h/",
                              .cause = "SSL certificate problem: self-signed certificate"};
  EXPECT_EQ(vb::transport_error(certificate),
            "err.dest_cert:error sending request for url (https://h/): SSL certificate problem: self-signed certificate");
  vb::http::Error refused{.kind = vb::http::Error::Kind::request, .url = "http://127.0.0.1:1/", .cause = "Connection refused"};
  EXPECT_EQ(vb::transport_error(refused), "err.dest_unreachable:error sending request for url (http://127.0.0.1:1/): Connection refused");
  // The certificate case is recognised from the wording, so this works on a bare text too.
  EXPECT_EQ(vb::classify_error_text("UnknownIssuer"), "err.dest_cert:UnknownIssuer");
}

}  // namespace
