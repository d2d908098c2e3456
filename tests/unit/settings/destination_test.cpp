/*
 * Feeds small JSON texts to the readers of stored destinations and compares the result, or the
 * exact failure text, with a table. A text goes through parse and a reader, then through read_ok
 * where a value is expected or error_of where a refusal is. Lists and command arguments are held
 * to the same failure texts as a single destination, the argument reader adding a prefix that
 * names the command. The tests share no state, so their order is free, and a failing table row
 * prints its JSON or its kind name.
 */
#include "settings/destination.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "read_helpers.hpp"

namespace {

using namespace vb;
using vb::test::error_of;
using vb::test::parse;

// The largest id or number of seconds a setting can hold. It is stored exactly, while one more,
// 18446744073709551616, is read as a floating-point number and is refused for wait_secs in the
// rejection table.
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Reports a refused text with its JSON and its error, then hands back a default Destination so
// that the table goes on with the next row. The caller still compares that default with the
// expected value, so one refused text can show up as two failures.
Destination read_ok(const char* json) {
  const auto destination = read_destination(parse(json));
  EXPECT_TRUE(destination) << json << ": " << (destination ? "" : destination.error());
  return destination ? *destination : Destination{};
}

// An object is read by its type tag and the keys of that kind; a missing key leaves the default.
// Keys of other kinds are passed over without a look at their type: a mail with path 5 and a
// folder with url 5 are both accepted, although a folder's own path has to be a string.
TEST(Destination, KindsReadFromObjects) {
  Paperless paperless;
  paperless.url = "https://paper";
  paperless.token_secret = "p.d.token";
  paperless.title = "{name}";
  paperless.created = "{date}";
  paperless.correspondent = 3;
  paperless.storage_path = u64_max;
  paperless.tags = {1, u64_max};
  paperless.archive_serial_number = 0;
  paperless.wait = true;
  paperless.wait_secs = u64_max;
  paperless.insecure = true;
  // Ids the window wrote back as floating-point numbers: no id, noted by the
  // first such key in byte order.
  Paperless inexact;
  // Expected for tags [3, 2.5], storage_path 7 and a floating-point correspondent. The tag 2.5 is
  // dropped and 3 stays, and correspondent stays unset. Both keys are inexact, and "correspondent"
  // sorts before "tags", so it is the one noted even though the JSON lists tags first.
  inexact.storage_path = 7;
  inexact.tags = {3};
  inexact.inexact_id = "correspondent";
  Paperless inexact_tag;
  // Expected for tags [3, 18446744073709552000, 4]. The middle number is above u64_max and so
  // arrives as floating point; it is left out, and the exact ids on both sides of it keep their
  // order.
  inexact_tag.tags = {3, 4};
  inexact_tag.inexact_id = "tags";
  // Filled by position, so the order has to follow the fields: host, port, user, password secret,
  // key path, key passphrase secret, folder, host key, on_exists. Most of them are texts, and two
  // swapped ones would still compile. Port 65535 is the upper end of the range; 65536 is refused
  // further down.
  Sftp sftp{"nas", 65535, "me", "p.d.password", "/k", "p.d.key_passphrase", "in", "SHA256:x", OnExists::overwrite};
  // By position again: host, port, security, user, password secret, sender, recipients, subject,
  // body, insecure.
  Smtp smtp{"mail", 465, SmtpSecurity::tls, "me", "p.d.password", "A <a@x>", {"b@x", "c@x"}, "Scan {n}", "body", true};

  // Both spellings of a choice are covered: the plain text "overwrite", and a map whose single key
  // is the choice and whose value is null or an empty map. A null id means no id, so the row with
  // a null correspondent and empty tags equals an untouched Paperless. The bare tags show which
  // defaults a kind starts from, such as rename for a folder.
  const std::pair<const char*, Destination> cases[] = {
      {R"({"type": "mail"})", Mail{}},
      {R"({"type": "mail", "id": "x", "enabled": true, "path": 5})", Mail{}},
      {R"({"type": "folder"})", Folder{"", OnExists::rename}},
      {R"({"type": "folder", "path": "/s", "on_exists": "overwrite", "url": 5, "insecure": "x"})",
       Folder{"/s", OnExists::overwrite}},
      {R"({"type": "folder", "on_exists": {"overwrite": null}})", Folder{"", OnExists::overwrite}},
      {R"({"type": "folder", "on_exists": {"overwrite": {}}})", Folder{"", OnExists::overwrite}},
      {R"({"type": "paperless", "correspondent": null, "tags": []})", Paperless{}},
      {R"({"type": "paperless", "url": "https://paper", "token_secret": "p.d.token", "title": "{name}",
          "created": "{date}", "correspondent": 3, "document_type": null, "storage_path": 18446744073709551615,
          "tags": [1, 18446744073709551615], "archive_serial_number": 0, "wait": true,
          "wait_secs": 18446744073709551615, "insecure": true})",
       paperless},
      {R"({"type": "paperless", "tags": [3, 2.5], "storage_path": 7, "correspondent": 1.8446744073709552e+19})",
       inexact},
      {R"({"type": "paperless", "tags": [3, 18446744073709552000, 4]})", inexact_tag},
      {R"({"type": "web_dav", "url": "https://dav", "user": "u", "password_secret": "s", "on_exists": "rename",
          "insecure": true})",
       WebDav{"https://dav", "u", "s", OnExists::rename, true}},
      {R"({"type": "sftp", "host": "nas"})", Sftp{"nas", 0, "", "", "", "", "", "", OnExists::rename}},
      {R"({"type": "sftp", "host": "nas", "port": 65535, "user": "me", "password_secret": "p.d.password",
          "key_path": "/k", "key_passphrase_secret": "p.d.key_passphrase", "folder": "in",
          "host_key": "SHA256:x", "on_exists": "overwrite"})",
       sftp},
      {R"({"type": "smtp"})", Smtp{}},
      {R"({"type": "smtp", "host": "mail", "port": 465, "security": "tls", "user": "me",
          "password_secret": "p.d.password", "from": "A <a@x>", "to": ["b@x", "c@x"], "subject": "Scan {n}",
          "body": "body", "insecure": true})",
       smtp},
      {R"({"type": "smtp", "security": {"none": null}})", Smtp{"", 0, SmtpSecurity::none}},
      {R"({"type": "printer", "copies": 4294967295})", Printer{"", 4294967295u}},
      {R"({"type": "program", "path": "/bin/x", "args": ["{file}", "-v"], "wait": true})",
       Program{"/bin/x", {"{file}", "-v"}, true}},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(read_ok(json), expected) << json;

  // The bare smtp row above compares against Smtp{} itself, so it would still pass if a default
  // changed. These checks pin the values: encryption by STARTTLS, certificate leniency off, no
  // recipients.
  const Smtp defaults;
  EXPECT_EQ(defaults.security, SmtpSecurity::starttls);
  EXPECT_FALSE(defaults.insecure);
  EXPECT_TRUE(defaults.to.empty());
}

// An array holds the tag first and then the settings in field order, without their keys. Settings
// may be left off at the end and then take their defaults: ["folder", "Scans"] is read with
// rename, and the smtp row stops after its security.
TEST(Destination, KindsReadFromArrays) {
  const std::pair<const char*, Destination> cases[] = {
      {R"(["folder", "Scans"])", Folder{"Scans", OnExists::rename}},
      {R"(["folder", "Scans", "overwrite"])", Folder{"Scans", OnExists::overwrite}},
      {R"(["mail"])", Mail{}},
      {R"(["printer", "Office", 2])", Printer{"Office", 2}},
      {R"(["program", "/bin/x", ["{files}"]])", Program{"/bin/x", {"{files}"}, false}},
      {R"(["smtp", "mail", 25, "none"])", Smtp{"mail", 25, SmtpSecurity::none}},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(read_ok(json), expected) << json;
}

// The texts are compared in full, so a change of wording fails here. An integer outside the range
// is an invalid value (65536 for a u16), while a number with a fraction or an exponent is an
// invalid type, even 22.0 or 1e3. Floating-point ids are the exception: in [1e20, "4"] the first
// entry is passed over and the text "4" is what fails. Array lengths leave out the tag, so
// ["mail", 1] has length 1 where 0 is expected.
TEST(Destination, RejectionTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "invalid type: null, expected internally tagged enum Destination"},
      {R"("folder")", "invalid type: string \"folder\", expected internally tagged enum Destination"},
      {"3", "invalid type: integer `3`, expected internally tagged enum Destination"},
      {"{}", "missing field `type`"},
      {R"({"path": "x", "id": 1})", "missing field `type`"},
      {"[]", "missing field `type`"},
      {R"({"type": 1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"type": null})", "invalid type: null, expected variant identifier"},
      {R"([{"x": 1}])", "invalid type: map, expected variant identifier"},
      {R"({"type": "Folder"})",
       "unknown variant `Folder`, expected one of `folder`, `paperless`, `web_dav`, `sftp`, `smtp`, `printer`, "
       "`program`, `mail`"},
      {R"(["webdav"])",
       "unknown variant `webdav`, expected one of `folder`, `paperless`, `web_dav`, `sftp`, `smtp`, `printer`, "
       "`program`, `mail`"},
      // The tag is judged before any setting.
      {R"({"type": "nope", "path": 5})",
       "unknown variant `nope`, expected one of `folder`, `paperless`, `web_dav`, `sftp`, `smtp`, `printer`, "
       "`program`, `mail`"},
      {R"({"type": "folder", "path": null})", "invalid type: null, expected a string"},
      {R"({"type": "program", "wait": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"type": "sftp", "port": 65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"type": "sftp", "port": -1})", "invalid value: integer `-1`, expected u16"},
      {R"({"type": "sftp", "port": "22"})", "invalid type: string \"22\", expected u16"},
      {R"({"type": "sftp", "port": 22.0})", "invalid type: floating point `22.0`, expected u16"},
      {R"({"type": "printer", "copies": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"type": "paperless", "wait_secs": 1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"type": "paperless", "wait_secs": 18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {R"({"type": "paperless", "tags": null})", "invalid type: null, expected a sequence"},
      {R"({"type": "paperless", "tags": [1, -2]})", "invalid value: integer `-2`, expected u64"},
      {R"({"type": "paperless", "correspondent": "3"})", "invalid type: string \"3\", expected u64"},
      {R"({"type": "paperless", "document_type": true})", "invalid type: boolean `true`, expected u64"},
      {R"({"type": "paperless", "tags": [1e20, "4"]})", "invalid type: string \"4\", expected u64"},
      {R"({"type": "paperless", "tags": 2.5})", "invalid type: floating point `2.5`, expected a sequence"},
      {R"({"type": "smtp", "to": "a@x"})", "invalid type: string \"a@x\", expected a sequence"},
      {R"({"type": "folder", "on_exists": "counter"})", "unknown variant `counter`, expected `overwrite` or `rename`"},
      {R"({"type": "folder", "on_exists": "Rename"})", "unknown variant `Rename`, expected `overwrite` or `rename`"},
      {R"({"type": "smtp", "security": "TLS"})", "unknown variant `TLS`, expected one of `starttls`, `tls`, `none`"},
      {R"({"type": "folder", "on_exists": null})", "invalid type: null, expected string or map"},
      {R"({"type": "folder", "on_exists": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"type": "folder", "on_exists": ["rename"]})", "invalid type: sequence, expected string or map"},
      {R"({"type": "smtp", "security": {}})", "invalid value: map, expected map with a single key"},
      {R"({"type": "smtp", "security": {"tls": null, "none": null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"type": "smtp", "security": {"ssl": null}})",
       "unknown variant `ssl`, expected one of `starttls`, `tls`, `none`"},
      {R"(["mail", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["folder", "a", "rename", true])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["printer", 5])", "invalid type: integer `5`, expected a string"},
  };
  // error_of turns an accepted text into "<accepted>", so a row that should fail but does not
  // shows up as a plain mismatch and the loop carries on.
  for (const auto& [json, message] : cases) EXPECT_EQ(error_of(read_destination(parse(json))), message) << json;
}

// Ties the name given for a kind to the tag it is read by. If one of the two were renamed alone, a
// destination written with destination_type as its tag could not be read back.
TEST(Destination, TypeNamesFollowTheKinds) {
  const std::pair<Destination, const char*> cases[] = {
      {Folder{}, "folder"}, {Paperless{}, "paperless"}, {WebDav{}, "web_dav"}, {Sftp{}, "sftp"},
      {Smtp{}, "smtp"},     {Printer{}, "printer"},     {Program{}, "program"}, {Mail{}, "mail"},
  };
  for (const auto& [destination, name] : cases) {
    EXPECT_EQ(destination_type(destination), name);
    // Every kind reads back from its bare tag.
    EXPECT_EQ(read_ok((std::string(R"({"type": ")") + name + "\"}").c_str()), destination) << name;
  }
  // These are the same spellings the reader accepts for on_exists and security.
  EXPECT_EQ(on_exists_name(OnExists::overwrite), "overwrite");
  EXPECT_EQ(on_exists_name(OnExists::rename), "rename");
  EXPECT_EQ(smtp_security_name(SmtpSecurity::none), "none");
}

// One bad entry fails the whole list: in [{"type": "mail"}, {"id": "x"}] the good first entry is
// given up and the error of the second is returned, without its position. Object and array forms
// may be mixed in one list.
TEST(DestinationList, ReadsInOrderAndFailsWhole) {
  const auto list = read_destination_list(parse(R"([{"type": "printer"}, ["folder", "x"], {"type": "mail"}])"));
  // Has to stop the test on failure, because the list is dereferenced below.
  ASSERT_TRUE(list) << list.error();
  const std::vector<Destination> expected{Printer{}, Folder{"x", OnExists::rename}, Mail{}};
  EXPECT_EQ(*list, expected);
  // An empty list is a valid setting, unlike null, which is refused in the table below.
  const auto empty = read_destination_list(parse("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  const std::pair<const char*, const char*> cases[] = {
      {"null", "invalid type: null, expected a sequence"},
      {R"({"type": "mail"})", "invalid type: map, expected a sequence"},
      {R"([{"type": "mail"}, {"id": "x"}])", "missing field `type`"},
      {R"([{"type": "mail"}, null])", "invalid type: null, expected internally tagged enum Destination"},
  };
  for (const auto& [json, message] : cases) EXPECT_EQ(error_of(read_destination_list(parse(json))), message) << json;
}

// Takes the destination from the "dest" key of a command's arguments and leaves other keys, here
// "kind", alone. The key is matched with its letter case, so "Dest" counts as missing. A null is
// present but of the wrong type, and so gets the reader's own text instead of the missing-key one.
TEST(DestinationArg, ReadsTheDestKey) {
  const auto destination = read_destination_arg(parse(R"({"dest": {"type": "smtp", "port": 25}, "kind": "tags"})"),
                                                "paperless_list");
  ASSERT_TRUE(destination) << destination.error();
  // The outer parentheses keep the comma inside the braces from being taken as a separator between
  // macro arguments.
  EXPECT_EQ(*destination, (Destination{Smtp{"", 25}}));
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "invalid args `dest` for command `dest_test`: command dest_test missing required key dest"},
      {R"({"Dest": {"type": "mail"}})",
       "invalid args `dest` for command `dest_test`: command dest_test missing required key dest"},
      {R"({"dest": null})",
       "invalid args `dest` for command `dest_test`: invalid type: null, expected internally tagged enum Destination"},
      {R"({"dest": {"type": "sftp", "port": 70000}})",
       "invalid args `dest` for command `dest_test`: invalid value: integer `70000`, expected u16"},
  };
  // The command name passed in comes back in each text, in the prefix and, for a missing key, a
  // second time.
  for (const auto& [json, message] : cases) {
    EXPECT_EQ(error_of(read_destination_arg(parse(json), "dest_test")), message) << json;
  }
}

}  // namespace
