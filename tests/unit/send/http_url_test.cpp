/*
 * Pins how vb::parse_http_url normalises address text and how the resulting value writes itself
 * back, changes its path and hides its password. Input goes through the parser and is compared as
 * text again, so parsing and writing are checked together. The last test covers the same hiding of
 * passwords in the HTTP client's error texts.
 */
#include "send/http_url.hpp"

#include <gtest/gtest.h>

#include "core/http_client.hpp"

namespace {

TEST(HttpUrl, ParsesAndWritesAsBrowsersDo) {
  const struct {
    const char* input;
    const char* text;
  } cases[] = {
      {"http://h", "http://h/"},
      {"HTTP://Example.COM:80/a", "http://example.com/a"},
      {"https://h:443/", "https://h/"},
      {"https://h:8443/dav/", "https://h:8443/dav/"},
      {"http://h/a/./b/../c", "http://h/a/c"},
      {"http://h/a/..", "http://h/"},
      {"http://h\\a\\b", "http://h/a/b"},
      {"http:///h//x", "http://h//x"},
      {"http://h/a b/\xC3\xA4?q=1 2#f g", "http://h/a%20b/%C3%A4?q=1%202#f%20g"},
      {"http://user:pa%20ss@h/", "http://user:pa%20ss@h/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"  http://h/\t", "http://h/"},
  };
  for (const auto& c : cases) {
    const auto url = vb::parse_http_url(c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->text(), c.text) << c.input;
  }
  // A missing scheme or host, a port that is no number or above 65535, a host with a blank or
  // non-ASCII letters, and an IPv4 part above 255 must each fail.
  for (const char* bad : {"ftp://h/", "h/x", "http://", "http://h:99999/", "http://a b/", "http://h:x/", "http://\xC3\xA4.de/",
                          "http://1.2.3.256/"}) {
    EXPECT_FALSE(vb::parse_http_url(bad)) << bad;
  }
}

TEST(HttpUrl, PasswordLeftOutOfShownText) {
  const auto url = vb::parse_http_url("https://scanner:s3cret@h/dav");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->text(false), "https://scanner@h/dav");
  EXPECT_EQ(url->text(), "https://scanner:s3cret@h/dav");
}

// A trailing slash makes no difference here: pushing onto /dav/a/ and /dav/a both land inside a,
// and popping either gives /dav. Query and fragment stay behind the changed path.
TEST(HttpUrl, SegmentsPopAndPush) {
  const struct {
    const char* folder;
    const char* name;
    const char* pushed;
    const char* parent;
  } cases[] = {
      {"http://h/dav/a/", "Rechnung M\xC3\xA4rz #1.pdf", "http://h/dav/a/Rechnung%20M%C3%A4rz%20%231.pdf", "http://h/dav"},
      {"http://h/dav/a", "x?y%z/w\\v{}`<>\"", "http://h/dav/a/x%3Fy%25z%2Fw%5Cv%7B%7D%60%3C%3E%22", "http://h/dav"},
      {"http://h", "a.pdf", "http://h/a.pdf", "http://h/"},
      {"http://h/d?x=1#f", "a.pdf", "http://h/d/a.pdf?x=1#f", "http://h/?x=1#f"},
      {"http://h/d", "a+b&c=d;e@f:g!$'()*,~", "http://h/d/a+b&c=d;e@f:g!$'()*,~", "http://h/"},
  };
  for (const auto& c : cases) {
    auto url = *vb::parse_http_url(c.folder);
    // Both calls change the value in place, so popping needs its own copy taken before the push.
    auto parent = url;
    url.push_segment(c.name);
    EXPECT_EQ(url.text(), c.pushed) << c.folder;
    parent.pop_segment();
    EXPECT_EQ(parent.text(), c.parent) << c.folder;
  }
}

TEST(HttpUrl, PasswordOutOfClientErrors) {
  vb::http::Error error{.kind = vb::http::Error::Kind::request, .url = "http://u:s3cret@h:1/x", .cause = "refused"};
  EXPECT_EQ(error.text(), "error sending request for url (http://u@h:1/x)");
  EXPECT_EQ(vb::http::url_without_password("http://u@h/"), "http://u@h/");
  // The @ comes after the host's slash, so a:b is part of the path and must stay.
  EXPECT_EQ(vb::http::url_without_password("http://h/a:b@c"), "http://h/a:b@c");
}

}  // namespace
