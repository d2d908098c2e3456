/*
 * Turns the command line into a Config by looking each argument up in one table of options, whose
 * entries carry both the help text and the function that stores the value. The same table drives
 * the usage text, so parsing and help can't drift apart. Values pass through small parsers that
 * name the option in their error, and the first error ends the parse without a Config. Options
 * that stand for faults, and the entries of a JSON script, all append to one list, which keeps
 * command-line order.
 */
#include "sim_config.hpp"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/json.hpp"

namespace escl_sim {
namespace {

using vb::fail;
using vb::Result;
using vb::Status;

// Accepts plain decimal digits that fill the whole text. from_chars skips no blanks and takes no
// sign for an unsigned type, so " 5", "+5" and "-1" fail, and 4294967296 fails as out of range.
// The test of the end pointer refuses trailing characters: for "12a" the parse stops at the "a".
Result<std::uint32_t> number(const std::string& text, const std::string& option) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return fail(option + ": not a number: " + text);
  }
  return value;
}

// Drops empty parts, so "75,,100," gives 75 and 100, and an empty text gives an empty list. Blanks
// are kept: "platen, feeder" yields " feeder", which --sources refuses.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Cuts at the first "x", so "2550x3508" gives width 2550 and height 3508. A second "x" stays in
// the right half, where number() refuses it. Zero is accepted on either side.
Result<Area> area(const std::string& text, const std::string& option) {
  const auto x = text.find('x');
  if (x == std::string::npos) return fail(option + ": expected WIDTHxHEIGHT: " + text);
  return Area{VB_TRY(number(text.substr(0, x), option)), VB_TRY(number(text.substr(x + 1), option))};
}

// Binary mode keeps the bytes as they are in the file, with no line-end conversion.
Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Negative numbers, fractions and strings fail the type test. The range test reads the stored
// 64-bit value before the cast, since a cast alone would turn 4294967296 into 0.
Result<std::uint32_t> json_u32(const vb::Json& value, const char* key) {
  if (!value.is_number_unsigned() || value.get_ref<const vb::Json::number_unsigned_t&>() > 0xFFFFFFFFu) {
    return fail(std::string("fault script: \"") + key + "\" must be an unsigned number");
  }
  return static_cast<std::uint32_t>(value.get_ref<const vb::Json::number_unsigned_t&>());
}

// Keys left out keep the defaults of Fault, apart from the endpoint, which must be given.
Result<Fault> read_fault(const vb::Json& entry) {
  if (!entry.is_object()) return fail("fault script: every fault is an object");
  Fault fault;
  // The boolean and string keys test the type in the condition, so a value of the wrong type falls
  // through to the last branch and is reported as mistyped. The numeric keys leave that test to
  // json_u32, which has its own message.
  for (const auto& [key, value] : entry.items()) {
    if (key == "endpoint" && value.is_string()) {
      fault.endpoint = value.get_ref<const std::string&>();
    } else if (key == "skip") {
      fault.skip = VB_TRY(json_u32(value, "skip"));
    } else if (key == "times") {
      fault.times = VB_TRY(json_u32(value, "times"));
    } else if (key == "status") {
      fault.status = static_cast<int>(VB_TRY(json_u32(value, "status")));
    } else if (key == "keep_body" && value.is_boolean()) {
      fault.keep_body = value.get_ref<const bool&>();
    } else if (key == "body" && value.is_string()) {
      fault.body = value.get_ref<const std::string&>();
    } else if (key == "delay_ms") {
      fault.delay_ms = VB_TRY(json_u32(value, "delay_ms"));
    } else if (key == "drop" && value.is_boolean()) {
      fault.drop = value.get_ref<const bool&>();
    } else {
      return fail("fault script: unknown or mistyped key \"" + key + "\"");
    }
  }
  static const char* endpoints[] = {"ScannerCapabilities", "ScannerStatus", "ScanJobs", "NextDocument", "DeleteJob"};
  // Checked after the loop because the keys come in any order, and so that an entry without an
  // endpoint is refused as well: its name is still the default and matches none of these.
  if (std::find(std::begin(endpoints), std::end(endpoints), fault.endpoint) == std::end(endpoints)) {
    return fail("fault script: unknown endpoint \"" + fault.endpoint + "\"");
  }
  return fault;
}

// Takes either a bare list of faults or an object holding it under "faults"; other keys of that
// object are ignored. Entries are appended after the faults already in the config, so --script can
// be repeated and mixed with the options that add faults.
Status load_script(const std::string& path, Config& config) {
  const vb::Json script = VB_TRY(vb::parse_json(VB_TRY(read_file(path))));
  // Points into script, which therefore has to outlive the loop below.
  const vb::Json* faults = &script;
  if (script.is_object()) {
    const auto it = script.find("faults");
    if (it == script.end()) return fail("fault script: no \"faults\" list");
    faults = &*it;
  }
  if (!faults->is_array()) return fail("fault script: \"faults\" must be a list");
  for (const vb::Json& entry : *faults) config.faults.push_back(VB_TRY(read_fault(entry)));
  return {};
}

// One command-line option. For a flag, apply receives an empty value and ignores it. A plain
// setting overwrites what an earlier option stored, so of --duplex and --no-duplex the later one
// wins.
struct Option {
  const char* name;
  const char* argument;  // nullptr: a flag
  const char* help;
  std::function<Status(Config&, const std::string&)> apply;
};

// The table is built on the first call and shared from then on. It is returned by reference so
// that begin() and end() taken from separate calls belong to the same vector.
const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"--host", "ADDR", "listen address (default 127.0.0.1)",
       [](Config& c, const std::string& v) -> Status { c.host = v; return {}; }},
      {"--port", "N", "port; 0 picks a free one (default 0)",
       [](Config& c, const std::string& v) -> Status { c.port = static_cast<int>(VB_TRY(number(v, "--port"))); return {}; }},
      {"--https", nullptr, "serve HTTPS with a self-signed certificate made at start",
       [](Config& c, const std::string&) -> Status { c.https = true; return {}; }},
      {"--model", "TEXT", "MakeAndModel (default \"vellobar escl-sim\")",
       [](Config& c, const std::string& v) -> Status { c.model = v; return {}; }},
      {"--sources", "LIST", "platen,feeder or one of them (default both)",
       [](Config& c, const std::string& v) -> Status {
         // Both defaults are on, so they are cleared before the list is read; otherwise "feeder"
         // alone would leave the platen enabled.
         c.platen = c.feeder = false;
         for (const std::string& s : split(v)) {
           if (s == "platen") c.platen = true;
           else if (s == "feeder") c.feeder = true;
           else return fail("--sources: unknown source " + s);
         }
         return {};
       }},
      {"--duplex", nullptr, "the feeder scans both sides (default)",
       [](Config& c, const std::string&) -> Status { c.duplex = true; return {}; }},
      {"--no-duplex", nullptr, "the feeder scans one side",
       [](Config& c, const std::string&) -> Status { c.duplex = false; return {}; }},
      {"--color-modes", "LIST", "eSCL colour modes (default RGB24,Grayscale8,BlackAndWhite1)",
       [](Config& c, const std::string& v) -> Status { c.color_modes = split(v); return {}; }},
      {"--resolutions", "LIST", "discrete resolutions in dpi, listed as given (default 75,100,150,200,300,600)",
       [](Config& c, const std::string& v) -> Status {
         // Without this the given values would be added to the default resolutions instead of
         // replacing them.
         c.resolutions.clear();
         for (const std::string& s : split(v)) c.resolutions.push_back(VB_TRY(number(s, "--resolutions")));
         return {};
       }},
      {"--formats", "LIST", "document formats (default image/jpeg,image/png)",
       [](Config& c, const std::string& v) -> Status { c.formats = split(v); return {}; }},
      {"--format-ext", nullptr, "list the formats as DocumentFormatExt too",
       [](Config& c, const std::string&) -> Status { c.format_ext = true; return {}; }},
      {"--platen-max", "WxH", "largest platen area in 1/300 inch (default 2550x3508)",
       [](Config& c, const std::string& v) -> Status { c.platen_max = VB_TRY(area(v, "--platen-max")); return {}; }},
      {"--feeder-max", "WxH", "largest feeder area in 1/300 inch (default 2550x4200)",
       [](Config& c, const std::string& v) -> Status { c.feeder_max = VB_TRY(area(v, "--feeder-max")); return {}; }},
      {"--min", "WxH", "smallest area of both sources (default 16x16)",
       [](Config& c, const std::string& v) -> Status { c.min = VB_TRY(area(v, "--min")); return {}; }},
      {"--image-position", "TEXT", "XImagePosition of the feeder (Left, Center, Right; default none)",
       [](Config& c, const std::string& v) -> Status { c.image_position = v; return {}; }},
      {"--feeder-pages", "N", "sheets in the feeder for each job; 0 is an empty feeder (default 3)",
       [](Config& c, const std::string& v) -> Status { c.feeder_pages = VB_TRY(number(v, "--feeder-pages")); return {}; }},
      {"--page-format", "MIME", "answer pages as image/jpeg or image/png whatever the job asks",
       [](Config& c, const std::string& v) -> Status {
         if (v != "image/jpeg" && v != "image/png") return fail("--page-format: image/jpeg or image/png");
         c.page_format = v;
         return {};
       }},
      {"--pages-dir", "DIR", "serve the image files of DIR, in name order, instead of drawn pages",
       [](Config& c, const std::string& v) -> Status { c.pages_dir = v; return {}; }},
      {"--font", "FILE", "TrueType font of the drawn pages (default Liberation Sans)",
       [](Config& c, const std::string& v) -> Status { c.font = v; return {}; }},
      {"--max-page-pixels", "N", "drawn pages larger than this are scaled down (default 12000000)",
       [](Config& c, const std::string& v) -> Status { c.max_page_pixels = VB_TRY(number(v, "--max-page-pixels")); return {}; }},
      {"--first-job", "N", "number the jobs from N (default 1)",
       [](Config& c, const std::string& v) -> Status { c.first_job = VB_TRY(number(v, "--first-job")); return {}; }},
      {"--log", "FILE", "append every request as one JSON line to FILE",
       [](Config& c, const std::string& v) -> Status { c.log_path = v; return {}; }},
      {"--location", "MODE", "job Location: path, absolute, trailing-slash, invalid (a byte 0x80) or none",
       [](Config& c, const std::string& v) -> Status {
         static const char* modes[] = {"path", "absolute", "trailing-slash", "invalid", "none"};
         if (std::find(std::begin(modes), std::end(modes), v) == std::end(modes)) return fail("--location: unknown mode " + v);
         c.location = v;
         return {};
       }},
      {"--capabilities-file", "FILE", "answer ScannerCapabilities with this document",
       [](Config& c, const std::string& v) -> Status { c.capabilities_file = v; return {}; }},
      {"--post-503", "N", "answer the first N job creations with 503",
       [](Config& c, const std::string& v) -> Status {
         c.faults.push_back(Fault{"ScanJobs", 0, VB_TRY(number(v, "--post-503")), 503});
         return {};
       }},
      {"--busy", nullptr, "refuse every job with 409",
       [](Config& c, const std::string&) -> Status { c.busy = true; return {}; }},
      {"--jam-after", "N", "jam after N pages of a job: NextDocument answers 409",
       [](Config& c, const std::string& v) -> Status { c.jam_after = VB_TRY(number(v, "--jam-after")); return {}; }},
      {"--slow-page", "MS", "wait MS milliseconds before every page",
       [](Config& c, const std::string& v) -> Status {
         // The skip and times counts stay 0, so the delay holds from the first page on, with no
         // end.
         Fault fault{"NextDocument"};
         fault.delay_ms = VB_TRY(number(v, "--slow-page"));
         c.faults.push_back(fault);
         return {};
       }},
      {"--drop-page", "N", "close the connection in the middle of page N (1-based, counted over all jobs)",
       [](Config& c, const std::string& v) -> Status {
         const std::uint32_t n = VB_TRY(number(v, "--drop-page"));
         // Zero has to be refused before the subtraction below, which would wrap to 4294967295.
         if (n == 0) return fail("--drop-page: pages count from 1");
         // Skipping n - 1 requests and playing once hits exactly one: for N = 3, two NextDocument
         // requests pass and the third is dropped.
         Fault fault{"NextDocument", n - 1, 1};
         fault.drop = true;
         c.faults.push_back(fault);
         return {};
       }},
      {"--capabilities-status", "N", "answer ScannerCapabilities with status N (the document is still sent)",
       [](Config& c, const std::string& v) -> Status {
         Fault fault{"ScannerCapabilities", 0, 0, static_cast<int>(VB_TRY(number(v, "--capabilities-status")))};
         fault.keep_body = true;
         c.faults.push_back(fault);
         return {};
       }},
      {"--script", "FILE", "add the faults of a JSON fault script (see README.md)",
       [](Config& c, const std::string& v) -> Status { return load_script(v, c); }},
  };
  return table;
}

}  // namespace

std::string usage() {
  std::string text = "usage: escl-sim [options]\n\nA simulated eSCL scanner on 127.0.0.1. Prints its base URL on the first line of standard output.\n\n";
  for (const Option& option : options()) {
    std::string left = std::string("  ") + option.name + (option.argument ? std::string(" ") + option.argument : "");
    // The help starts at column 28. "  --capabilities-file FILE" is 26 characters long and gets
    // two blanks; a left part of 28 or more would touch its help, so the help moves to a line of
    // its own.
    if (left.size() < 28) left.resize(28, ' ');
    else left += "\n" + std::string(28, ' ');
    text += left + option.help + "\n";
  }
  return text;
}

// Reads from left to right, so an error before --help is reported in place of the usage text.
Result<Config> parse_command_line(const std::vector<std::string>& arguments) {
  Config config;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help" || name == "-h") return fail(usage());
    const auto option = std::find_if(options().begin(), options().end(), [&](const Option& o) { return name == o.name; });
    if (option == options().end()) return fail("unknown option " + name + "\n" + usage());
    std::string value;
    if (option->argument) {
      if (i + 1 >= arguments.size()) return fail(name + " needs " + option->argument);
      // Steps over the value so that the loop doesn't read it as an option. It is taken as it
      // stands, even with leading dashes: "--model --help" sets the model to "--help".
      value = arguments[++i];
    }
    VB_TRY(option->apply(config, value));
  }
  return config;
}

}  // namespace escl_sim
