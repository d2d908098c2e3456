#pragma once
// A private CUPS daemon for one test: its own folder, configuration and
// socket, two queues that print to /dev/null (Office_Laser and virt, the
// default), or none at all. Clients reach it through CUPS_SERVER=<socket>. Its spool keeps
// every job's document (dNNNNN-001) and attributes (cNNNNN).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.hpp"
#include "support/stop_process.hpp"

extern char** environ;

class CupsDaemon {
 public:
  enum class Queues { two, none };
  explicit CupsDaemon(Queues queues = Queues::two) {
    char pattern[] = "/tmp/vb-cups-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::chmod(folder_.c_str(), 0755);
    for (const char* sub : {"spool", "cache", "state", "logs"}) {
      std::filesystem::create_directory(folder_ / sub);
      ::chmod((folder_ / sub).c_str(), 0777);
    }
    const std::string d = folder_.string();
    std::ofstream(folder_ / "cupsd.conf") << "Listen " << d << "/cups.sock\nWebInterface No\nBrowsing No\n"
                                          << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                          << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream(folder_ / "cups-files.conf")
        << "ServerRoot " << d << "\nRequestRoot " << d << "/spool\nCacheDir " << d << "/cache\nStateDir " << d
        << "/state\nTempDir " << d << "/spool\nAccessLog " << d << "/logs/access_log\nErrorLog " << d
        << "/logs/error_log\nPageLog " << d << "/logs/page_log\nUser lp\nGroup lp\nSystemGroup root\nFileDevice Yes\n";
    std::vector<std::string> arguments{"/usr/sbin/cupsd", "-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int attempt = 0; attempt < 100 && pid_ > 0; ++attempt) {
      if (admin("lpstat -r").find("scheduler is running") != std::string::npos) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ready_ && queues == Queues::two) {
      admin("lpadmin -p Office_Laser -E -v file:///dev/null");
      admin("lpadmin -p virt -E -v file:///dev/null");
      admin("lpadmin -d virt");
    }
  }
  ~CupsDaemon() {
    vb::testing::stop_process(pid_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  CupsDaemon(const CupsDaemon&) = delete;
  CupsDaemon& operator=(const CupsDaemon&) = delete;

  // A queue whose driver takes PDF and JPEG only, as a driverless printer
  // might: with no conversion filters installed (cups-filters is none of our
  // packages), cupsd refuses any other document format when the job is sent.
  // (The two queues above are raw: every file goes to the device as it is.)
  void add_pdf_jpeg_queue(const std::string& name) const {
    const std::filesystem::path ppd = folder_ / (name + ".ppd");
    std::ofstream(ppd) << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                       << "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"PDFJPEG.PPD\"\n"
                       << "*Manufacturer: \"Test\"\n*Product: \"(PDF and JPEG)\"\n*ModelName: \"PDF and JPEG\"\n"
                       << "*ShortNickName: \"PDF and JPEG\"\n*NickName: \"PDF and JPEG\"\n*PSVersion: \"(3010.000) 0\"\n"
                       << "*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n"
                       << "*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
                       << "*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 -\"\n"
                       << "*cupsFilter2: \"image/jpeg image/jpeg 0 -\"\n"
                       << "*OpenUI *PageSize: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
                       << "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
                       << "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
                       << "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n";
    admin("lpadmin -p " + name + " -E -v file:///dev/null -P '" + ppd.string() + "'");
  }

  // The end state of every job the server took, in job order ("completed",
  // "stopped", "canceled", "aborted"), once it has written `expected` jobs
  // and each has ended (or "pending", "held", "processing" when one has not
  // within ten seconds).
  std::vector<std::string> job_ends(std::size_t expected) const {
    static const char* const names[] = {"pending", "held", "processing", "stopped", "canceled", "aborted", "completed"};
    std::vector<std::string> ends;
    for (int attempt = 0; attempt < 100; ++attempt) {
      ends.clear();
      bool running = false;
      for (const std::string& attributes : job_attribute_files()) {
        const std::string state = attribute(attributes, "job-state").value_or("");
        const int value = state.size() == 4 ? std::uint8_t(state[3]) : 0;
        ends.push_back(value >= 3 && value <= 9 ? names[value - 3] : "unknown");
        running = running || value < 6;
      }
      if (!running && ends.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ends;
  }

  bool ready() const { return ready_; }
  std::string server() const { return (folder_ / "cups.sock").string(); }
  const std::filesystem::path& folder() const { return folder_; }

  // A command line run as a client of this server.
  std::string admin(const std::string& command) const {
    // The assignment in front applies to the first program of the command line only; in a pipeline
    // or list the later ones would not see this server. Error output is merged into the result.
    return vb::testing::run_command("CUPS_SERVER='" + server() + "' " + command + " 2>&1");
  }

  struct Job {
    std::string printer;  // the queue's name
    std::int32_t copies = 1;
    std::uintmax_t document_size = 0;
  };

  // The jobs the server took, in order, once it has written them all.
  std::vector<Job> jobs(std::size_t expected) const {
    std::vector<Job> found;
    for (int attempt = 0; attempt < 100; ++attempt) {
      found.clear();
      const std::vector<std::string> files = job_attribute_files();
      for (std::size_t index = 0; index < files.size(); ++index) {
        const std::string& attributes = files[index];
        Job job;
        const std::string uri = attribute(attributes, "job-printer-uri").value_or("");
        job.printer = uri.substr(uri.rfind('/') + 1);
        if (const auto copies = attribute(attributes, "copies"); copies && copies->size() == 4) {
          job.copies = (std::uint8_t((*copies)[0]) << 24) | (std::uint8_t((*copies)[1]) << 16) |
                       (std::uint8_t((*copies)[2]) << 8) | std::uint8_t((*copies)[3]);
        }
        char name[16];
        std::snprintf(name, sizeof name, "d%05d-001", int(index + 1));
        std::error_code missing;
        job.document_size = std::filesystem::file_size(folder_ / "spool" / name, missing);
        found.push_back(job);
      }
      if (found.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
  }

 private:
  // The attribute files of the jobs written so far (c00001, c00002, ...), in
  // job order.
  std::vector<std::string> job_attribute_files() const {
    std::vector<std::string> files;
    for (int id = 1;; ++id) {
      char name[16];
      std::snprintf(name, sizeof name, "c%05d", id);
      std::ifstream in(folder_ / "spool" / name, std::ios::binary);
      if (!in) break;
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }

  // The value of an IPP attribute in a job's attribute file: tag, 2-byte
  // name length, name, 2-byte value length, value.
  static std::optional<std::string> attribute(const std::string& bytes, const std::string& name) {
    // The name is searched together with its length, so "copies" is looked for as 0, 6 and the six
    // letters. That keeps it from matching inside a longer name such as "copies-supported", whose
    // length bytes differ.
    std::string key;
    key += char(name.size() >> 8);
    key += char(name.size() & 0xFF);
    key += name;
    const auto at = bytes.find(key);
    // Both bytes of the value's length must lie inside the data before they are read; a value cut
    // off later is shortened by substr.
    if (at == std::string::npos || at + key.size() + 2 > bytes.size()) return std::nullopt;
    const std::size_t start = at + key.size();
    const std::size_t length = (std::uint8_t(bytes[start]) << 8) | std::uint8_t(bytes[start + 1]);
    return bytes.substr(start + 2, length);
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  bool ready_ = false;
};
