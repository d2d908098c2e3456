#pragma once
// The print queues the CUPS server offers, as libcups reports them. libcups
// follows CUPS_SERVER and the user's ~/.cups/lpoptions, as lp does.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace vb {

struct PrintQueue {
  std::string name;
  std::string instance;  // empty for the queue itself; lpoptions adds named instances
  bool is_default = false;
};

// In the server's order. The error is libcups's text when the server cannot
// be reached; a server without queues answers an empty list.
Result<std::vector<PrintQueue>> print_queues();

}  // namespace vb
