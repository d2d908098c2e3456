// Names that merely look like a program start. A comment may say fork() or
// popen("lp") without starting anything.
#include <system_error>

void execute(Job& job) {
  if (job.system(1) || job->popen(2)) throw std::system_error(std::error_code());
  const auto folder = std::filesystem::path("x");
  execute_later(folder);  // then exec("x")
  const char* text = "the file system (or the network)";
}
