// A program for the deliveries to start. It appends one line to the file
// named by PROBE_LOG: its arguments joined by blanks, a tab, what its
// standard input is, a tab, and its open descriptors. It exits with 2 when
// an argument contains the text of PROBE_FAIL, else with PROBE_EXIT (0).
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  char input[4096] = {};
  const ssize_t n = ::readlink("/proc/self/fd/0", input, sizeof input - 1);
  line += '\t';
  line.append(input, n > 0 ? static_cast<std::size_t>(n) : 0);
  line += '\t';
  std::vector<int> open;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own) open.push_back(fd);
    }
    ::closedir(folder);
  }
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (i > 0) line += ',';
    line += std::to_string(open[i]);
  }
  if (const char* log = std::getenv("PROBE_LOG")) std::ofstream(log, std::ios::app) << line << "\n";
  const char* failing = std::getenv("PROBE_FAIL");
  for (int i = 1; failing != nullptr && *failing != '\0' && i < argc; ++i) {
    if (std::string(argv[i]).find(failing) != std::string::npos) return 2;
  }
  const char* code = std::getenv("PROBE_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
