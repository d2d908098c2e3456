/*
 * Plays an eSCL scanner from a configuration and a table of jobs. handle() turns path and method
 * into an endpoint name, counts the configured faults for it and runs one handler while holding
 * the lock. The handlers change jobs, the jam flag and the page counter without locking, so they
 * must be reached through handle(). A page is either read from a file under the lock or left in
 * the reply as a description, which handle() draws after unlocking. Jobs stay in the table when
 * they end, so the status still lists them.
 */
#include "scanner.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "page_render.hpp"

namespace escl_sim {
namespace {

constexpr const char* xml_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Starts with a space because it is appended straight after a tag name.
constexpr const char* namespaces =
    " xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\""
    " xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\"";

// Inserts the text as it is, since callers nest elements in it; free text has to go through
// xml_escape first.
std::string element(const std::string& name, const std::string& text) { return "<" + name + ">" + text + "</" + name + ">"; }

// Platen, simplex and duplex inputs share all settings except the largest area, so only that is
// passed in.
std::string input_caps(const Config& c, const std::string& name, const Area& max) {
  std::string modes, formats, resolutions;
  for (const std::string& mode : c.color_modes) modes += element("scan:ColorMode", mode);
  for (const std::string& format : c.formats) {
    formats += element("pwg:DocumentFormat", format);
    if (c.format_ext) formats += element("scan:DocumentFormatExt", format);
  }
  for (std::uint32_t r : c.resolutions) {
    resolutions += element("scan:DiscreteResolution", element("scan:XResolution", std::to_string(r)) +
                                                          element("scan:YResolution", std::to_string(r)));
  }
  // The highest offered resolution counts as the optical one; 300 stands in for an empty list,
  // where max_element would give an iterator that must not be read.
  const std::uint32_t optical = c.resolutions.empty() ? 300 : *std::max_element(c.resolutions.begin(), c.resolutions.end());
  std::string caps;
  caps += element("scan:MinWidth", std::to_string(c.min.width));
  caps += element("scan:MaxWidth", std::to_string(max.width));
  caps += element("scan:MinHeight", std::to_string(c.min.height));
  caps += element("scan:MaxHeight", std::to_string(max.height));
  caps += element("scan:MaxScanRegions", "1");
  caps += element("scan:SettingProfiles",
                  element("scan:SettingProfile",
                          element("scan:ColorModes", modes) + element("scan:DocumentFormats", formats) +
                              element("scan:SupportedResolutions", element("scan:DiscreteResolutions", resolutions)) +
                              element("scan:ColorSpaces", element("scan:ColorSpace", "sRGB"))));
  caps += element("scan:SupportedIntents", element("scan:Intent", "Document") + element("scan:Intent", "TextAndGraphic") +
                                               element("scan:Intent", "Photo") + element("scan:Intent", "Preview"));
  caps += element("scan:MaxOpticalXResolution", std::to_string(optical));
  caps += element("scan:MaxOpticalYResolution", std::to_string(optical));
  return element(name, caps);
}

// Covers text between tags only. Quotes stay as they are, so the result does not fit attribute
// values.
std::string xml_escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += ch;
    }
  }
  return out;
}

// Drops the namespace prefix, so "pwg:Width" and "scan:Width" both read as "Width" and clients may
// choose their own prefixes.
std::string local_name(const char* name) {
  std::string text = name;
  const auto colon = text.rfind(':');
  return colon == std::string::npos ? text : text.substr(colon + 1);
}

// The text of the first element with this local name, or nothing.
std::optional<std::string> find_text(const pugi::xml_node& root, const std::string& name) {
  // Searches the whole tree depth first, so nesting does not matter and the first match in
  // document order wins.
  const pugi::xml_node found = root.find_node([&](const pugi::xml_node& n) {
    return n.type() == pugi::node_element && local_name(n.name()) == name;
  });
  if (!found) return std::nullopt;
  // An element that is present but empty gives an empty string, not nothing, so the caller's
  // default does not apply. An empty InputSource is therefore refused as unknown.
  return std::string(found.child_value());
}

std::uint32_t to_number(const std::optional<std::string>& text, std::uint32_t fallback) {
  if (!text) return fallback;
  try {
    // stoul stops at the first character that is no digit, so "300dpi" gives 300; text without a
    // leading number throws and ends in the fallback. Zero is passed on.
    const unsigned long value = std::stoul(*text);
    return value > 0xFFFFFFFFul ? fallback : static_cast<std::uint32_t>(value);
  } catch (...) {
    return fallback;
  }
}

// Goes by the file's extension alone, in either case; anything but .png and .pdf is announced as
// JPEG.
std::string mime_of(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return "image/png";
  if (ext == ".pdf") return "application/pdf";
  return "image/jpeg";
}

// The German sentence brings letters of more than one byte into drawn pages.
const char* sample_text[] = {
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.",
    "Invoice 2024-0042: three boxes of paper, two toner cartridges and one stapler, delivered on Monday.",
    "Der schnelle braune Fuchs springt über den faulen Hund. Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.",
};

}  // namespace

// The counters are built from config_ and not from the parameter, which has been moved from by
// then, so the class must declare config_ ahead of them. fault_seen_ has one entry per fault, at
// the same index.
Scanner::Scanner(Config config)
    : config_(std::move(config)), next_job_(config_.first_job), fault_seen_(config_.faults.size(), 0) {
  if (config_.pages_dir) {
    // A directory that cannot be opened sets this error instead of throwing; page_files_ then
    // stays empty and pages are drawn.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(*config_.pages_dir, error)) {
      if (entry.is_regular_file()) page_files_.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting makes the page order repeatable.
    std::sort(page_files_.begin(), page_files_.end());
  }
}

SimReply Scanner::capabilities() const {
  SimReply reply;
  reply.content_type = "text/xml";
  // The file replaces the whole generated answer and is read anew for each request, so edits show
  // without a restart. If it cannot be opened, the body is empty.
  if (config_.capabilities_file) {
    std::ifstream in(*config_.capabilities_file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    reply.body = out.str();
    return reply;
  }
  std::string body = std::string(xml_head) + "<scan:ScannerCapabilities" + namespaces + ">";
  body += element("pwg:Version", "2.63");
  body += element("pwg:MakeAndModel", xml_escape(config_.model));
  body += element("pwg:SerialNumber", "SIM0001");
  body += element("scan:UUID", "4509a320-00a0-008f-00b6-002507510eca");
  if (config_.platen) body += element("scan:Platen", input_caps(config_, "scan:PlatenInputCaps", config_.platen_max));
  if (config_.feeder) {
    std::string adf = input_caps(config_, "scan:AdfSimplexInputCaps", config_.feeder_max);
    if (config_.duplex) adf += input_caps(config_, "scan:AdfDuplexInputCaps", config_.feeder_max);
    adf += element("scan:FeederCapacity", "50");
    std::string options = element("scan:AdfOption", "DetectPaperLoaded");
    if (config_.duplex) options += element("scan:AdfOption", "Duplex");
    adf += element("scan:AdfOptions", options);
    if (config_.image_position) adf += element("scan:XImagePosition", xml_escape(*config_.image_position));
    body += element("scan:Adf", adf);
  }
  body += "</scan:ScannerCapabilities>\n";
  reply.body = std::move(body);
  return reply;
}

SimReply Scanner::status() {
  std::string jobs;
  for (const auto& [id, job] : jobs_) {
    jobs += element("scan:JobInfo",
                    element("pwg:JobUri", "/eSCL/ScanJobs/" + std::to_string(id)) +
                        element("pwg:JobUuid", std::to_string(id)) +
                        element("pwg:ImagesCompleted", std::to_string(job.delivered)) +
                        element("pwg:ImagesToTransfer", std::to_string(job.total - std::min(job.total, job.delivered))) +
                        element("pwg:JobState", job.state));
  }
  std::string body = std::string(xml_head) + "<scan:ScannerStatus" + namespaces + ">";
  body += element("pwg:Version", "2.63");
  // A job counts as busy until it is cancelled, jams or is asked for a page after its last one, so
  // the scanner still reports Processing right after the final page.
  const bool busy = std::any_of(jobs_.begin(), jobs_.end(), [](const auto& j) { return j.second.state == "Processing"; });
  body += element("pwg:State", busy ? "Processing" : "Idle");
  if (config_.feeder) {
    // A jam is reported ahead of an empty feeder. feeder_pages is a setting and does not go down
    // as pages are delivered.
    const char* adf = jammed_ ? "ScannerAdfJam" : config_.feeder_pages == 0 ? "ScannerAdfEmpty" : "ScannerAdfLoaded";
    body += element("scan:AdfState", adf);
  }
  if (!jobs.empty()) body += element("scan:Jobs", jobs);
  body += "</scan:ScannerStatus>\n";
  return SimReply{200, "text/xml", std::move(body)};
}

SimReply Scanner::create_job(const SimRequest& request) {
  pugi::xml_document document;
  if (!document.load_buffer(request.body.data(), request.body.size())) return SimReply{400, "text/plain", "bad ScanSettings\n"};
  Job job;
  job.source = find_text(document, "InputSource").value_or("Platen");
  // The source is checked before the busy and empty settings, so a source that is not offered gets
  // this answer even then.
  if ((job.source == "Platen" && !config_.platen) || (job.source == "Feeder" && !config_.feeder) ||
      (job.source != "Platen" && job.source != "Feeder")) {
    return SimReply{409, "text/plain", "input source not offered\n"};
  }
  // This is a fixed setting; running jobs do not make the scanner refuse another one.
  if (config_.busy) return SimReply{409, "text/plain", "busy\n"};
  if (job.source == "Feeder" && config_.feeder_pages == 0) return SimReply{409, "text/plain", "feeder empty\n"};
  // Only the exact text "true" asks for both sides, and only from a feeder configured for it.
  job.duplex = job.source == "Feeder" && config_.duplex && find_text(document, "Duplex").value_or("false") == "true";
  job.color_mode = find_text(document, "ColorMode").value_or("RGB24");
  // A missing or unreadable value gives 300, then the range is enforced: 5000 becomes 1200.
  job.resolution = std::clamp<std::uint32_t>(to_number(find_text(document, "XResolution"), 300), 10, 1200);
  const Area& max = job.source == "Feeder" ? config_.feeder_max : config_.platen_max;
  // A missing size means the full area of the chosen source. A given size is not held to that
  // area; the pixel limit in next_document bounds what is drawn.
  job.width = to_number(find_text(document, "Width"), max.width);
  job.height = to_number(find_text(document, "Height"), max.height);
  const std::string wanted = find_text(document, "DocumentFormatExt").value_or(find_text(document, "DocumentFormat").value_or("image/jpeg"));
  // A configured format overrides the client's wish. Without one, PNG is honoured and anything
  // else, PDF included, becomes JPEG.
  job.format = config_.page_format.value_or(wanted == "image/png" ? "image/png" : "image/jpeg");
  // The platen gives one page. With page files a feeder job has one page per file, whatever
  // feeder_pages and duplex say; otherwise 3 sheets in duplex make 6 pages.
  if (job.source == "Platen") job.total = 1;
  else if (!page_files_.empty()) job.total = static_cast<std::uint32_t>(page_files_.size());
  else job.total = config_.feeder_pages * (job.duplex ? 2 : 1);
  // Reached only by an accepted job, so a refused request leaves an earlier jam in place.
  jammed_ = false;

  const std::uint32_t id = next_job_++;
  jobs_[id] = job;
  SimReply reply{201, "text/plain", ""};
  const std::string path = "/eSCL/ScanJobs/" + std::to_string(id);
  // Selects the form of the Location header; a value that matches none of these leaves the header
  // out. The invalid form ends in a byte that is not valid UTF-8.
  if (config_.location == "path") reply.location = path;
  else if (config_.location == "absolute") reply.location = request.scheme + "://" + request.host + path;
  else if (config_.location == "trailing-slash") reply.location = path + "/";
  else if (config_.location == "invalid") reply.location = path + "\x80";
  return reply;
}

SimReply Scanner::next_document(std::uint32_t id) {
  const auto it = jobs_.find(id);
  // A cancelled job is still in the table but is answered like one that never existed.
  if (it == jobs_.end() || it->second.state == "Canceled") return SimReply{404, "text/plain", "no such job\n"};
  Job& job = it->second;
  // With jam_after 2 and 5 pages, two pages are delivered and the third request jams. delivered
  // then stands still, so asking again jams again. A limit at or past the total has no effect,
  // because the job is complete first.
  if (config_.jam_after && job.delivered >= *config_.jam_after && job.delivered < job.total) {
    jammed_ = true;
    job.state = "Aborted";
    return SimReply{409, "text/plain", "paper jam\n"};
  }
  // The client learns of the end only through this 404, and the same request is what marks the job
  // Completed.
  if (job.delivered >= job.total) {
    job.state = "Completed";
    return SimReply{404, "text/plain", "no more documents\n"};
  }
  // index counts pages within this job from 0, while page_counter_ runs on over all jobs.
  const std::uint32_t index = job.delivered++;
  ++page_counter_;
  SimReply reply;
  if (!page_files_.empty()) {
    // The files go round across jobs: with 3 files, page 4 overall is the first file again,
    // wherever the earlier jobs stopped.
    const std::string& file = page_files_[(page_counter_ - 1) % page_files_.size()];
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    reply.body = out.str();
    reply.content_type = mime_of(file);
    return reply;
  }
  PageSpec page;
  // Job sizes are in 1/300 inch, so a width of 2550 at 200 dpi gives 1700 pixels.
  double width = double(job.width) * job.resolution / 300.0;
  double height = double(job.height) * job.resolution / 300.0;
  if (width * height > double(config_.max_page_pixels)) {
    // The root spreads the reduction over both sides and keeps the shape: 4000 by 3000 with a
    // limit of 3 million pixels scales by 0.5 to 2000 by 1500.
    const double scale = std::sqrt(double(config_.max_page_pixels) / (width * height));
    width *= scale;
    height *= scale;
  }
  // At least 16 pixels a side, as render_page refuses an empty page and a requested size of 0 gets
  // this far.
  page.width = std::max<std::uint32_t>(16, static_cast<std::uint32_t>(width));
  page.height = std::max<std::uint32_t>(16, static_cast<std::uint32_t>(height));
  page.color = job.color_mode == "RGB24";
  page.mime = job.format;
  page.dpi = job.resolution;
  // In duplex, indexes 0 and 1 are the front and back of sheet 1, and index 2 is the front of
  // sheet 2.
  const std::uint32_t sheet = job.duplex ? index / 2 + 1 : index + 1;
  const char* side = job.duplex ? (index % 2 ? "back" : "front") : "front";
  page.title = "Test page " + std::to_string(page_counter_);
  page.lines.push_back("Job " + std::to_string(id) + ", sheet " + std::to_string(sheet) + " " + side + ", " + job.source +
                       ", " + std::to_string(job.resolution) + " dpi, " + job.color_mode + ".");
  for (const char* text : sample_text) page.lines.emplace_back(text);
  reply.content_type = page.mime;
  reply.page = std::move(page);
  return reply;
}

SimReply Scanner::delete_job(std::uint32_t id) {
  const auto it = jobs_.find(id);
  if (it == jobs_.end()) return SimReply{404, "text/plain", "no such job\n"};
  // Only a running job changes state. A finished one keeps its state and still gets 200, so
  // deleting twice does no harm.
  if (it->second.state == "Processing") it->second.state = "Canceled";
  return SimReply{200, "text/plain", ""};
}

// Returns an empty name for an unknown path and for a known path with the wrong method. The names
// must equal the endpoint names used in the configured faults. job is filled in only for paths
// that carry a number.
std::string Scanner::endpoint_of(const SimRequest& request, std::optional<std::uint32_t>& job) const {
  const std::string& p = request.path;
  if (p == "/eSCL/ScannerCapabilities" && request.method == "GET") return "ScannerCapabilities";
  if (p == "/eSCL/ScannerStatus" && request.method == "GET") return "ScannerStatus";
  if ((p == "/eSCL/ScanJobs" || p == "/eSCL/ScanJobs/") && request.method == "POST") return "ScanJobs";
  const std::string prefix = "/eSCL/ScanJobs/";
  if (!p.starts_with(prefix)) return "";
  std::string rest = p.substr(prefix.size());
  const std::string suffix = "/NextDocument";
  const bool next = rest.ends_with(suffix);
  // Cuts "12/NextDocument" down to "12" so one check of the digits serves both kinds of path.
  if (next) rest.resize(rest.size() - suffix.size());
  // Nine digits reach 999999999 at most, which fits 32 bits and keeps stoul from throwing.
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos || rest.size() > 9) return "";
  job = static_cast<std::uint32_t>(std::stoul(rest));
  if (next && request.method == "GET") return "NextDocument";
  if (!next && request.method == "DELETE") return "DeleteJob";
  return "";
}

SimReply Scanner::handle(const SimRequest& request) {
  std::optional<std::uint32_t> job;
  const std::string endpoint = endpoint_of(request, job);
  // Leaves before any counter is touched, so unknown requests use up no fault.
  if (endpoint.empty()) return SimReply{404, "text/plain", "not found\n"};

  std::unique_lock guard(lock_);
  const Fault* answer = nullptr;
  std::uint32_t delay = 0;
  bool drop = false;
  for (std::size_t i = 0; i < config_.faults.size(); ++i) {
    const Fault& fault = config_.faults[i];
    if (fault.endpoint != endpoint) continue;
    const std::uint32_t seen = ++fault_seen_[i];
    // With skip 1 and times 2, request 1 passes, 2 and 3 are hit and 4 passes again. With times 0
    // the fault goes on for good.
    if (seen <= fault.skip || (fault.times != 0 && seen > fault.skip + fault.times)) continue;
    // When several faults apply, their delays add up and one drop is enough, but only the first
    // with a status decides the answer.
    delay += fault.delay_ms;
    drop = drop || fault.drop;
    if (fault.status && !answer) answer = &fault;
  }
  SimReply reply;
  // Here the handler does not run, so a faulted ScanJobs creates no job and a faulted NextDocument
  // uses up no page. With keep_body it runs in full and only its status is replaced.
  if (answer && !answer->keep_body) {
    reply = SimReply{*answer->status, "text/plain", answer->body.value_or("")};
  } else {
    if (endpoint == "ScannerCapabilities") reply = capabilities();
    else if (endpoint == "ScannerStatus") reply = status();
    else if (endpoint == "ScanJobs") reply = create_job(request);
    else if (endpoint == "NextDocument") reply = next_document(*job);
    else reply = delete_job(*job);
    if (answer) reply.status = *answer->status;
  }
  guard.unlock();
  // Pages are drawn outside the lock: other requests (a cancel's DELETE) go on meanwhile.
  if (reply.page) {
    auto encoded = render_page(*reply.page, config_.font);
    reply.page.reset();
    // Returns without the delay and drop of the faults; the page already counts as delivered.
    if (!encoded) return SimReply{500, "text/plain", encoded.error() + "\n"};
    reply.body = std::move(*encoded);
  }
  // Only passed on here: the caller does the waiting, after the lock is released, so a slow answer
  // does not hold up other requests.
  reply.delay_ms = delay;
  reply.drop = drop;
  return reply;
}

}  // namespace escl_sim
