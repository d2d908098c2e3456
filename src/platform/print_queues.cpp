#include "platform/print_queues.hpp"

#include <cups/cups.h>

namespace vb {

Result<std::vector<PrintQueue>> print_queues() {
  cups_dest_t* dests = nullptr;
  const int count = ::cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // An empty list is also what an unreachable server gives; only the error
  // status (per thread in libcups) tells the two apart.
  if (count == 0 && ::cupsLastError() >= IPP_STATUS_ERROR_BAD_REQUEST) {
    const char* text = ::cupsLastErrorString();
    return fail(text != nullptr ? text : "");
  }
  std::vector<PrintQueue> queues;
  queues.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    queues.push_back({dest.name != nullptr ? dest.name : "", dest.instance != nullptr ? dest.instance : "",
                      dest.is_default != 0});
  }
  ::cupsFreeDests(count, dests);
  return queues;
}

}  // namespace vb
