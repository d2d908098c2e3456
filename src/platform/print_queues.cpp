#include "platform/print_queues.hpp"

#include <cups/cups.h>

#include <algorithm>

namespace vb {

Result<std::vector<PrintQueue>> print_queues() {
  cups_dest_t* dests = nullptr;
  const int count = ::cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // An empty list is also what an unreachable server gives; only the error
  // status (per thread in libcups) tells the two apart. A server without
  // queues answers "not found" (0x406): that is an empty list, no error.
  const ipp_status_t status = ::cupsLastError();
  if (count == 0 && status >= IPP_STATUS_ERROR_BAD_REQUEST && status != IPP_STATUS_ERROR_NOT_FOUND) {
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
  // libcups drops the server's default flag once the user's lpoptions name
  // an instance without naming a default; the destination lp would print
  // to is still the server's default, and asked for by itself it is named.
  if (std::none_of(queues.begin(), queues.end(), [](const PrintQueue& queue) { return queue.is_default; })) {
    if (cups_dest_t* fallback = ::cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)) {
      const std::string name = fallback->name != nullptr ? fallback->name : "";
      const std::string instance = fallback->instance != nullptr ? fallback->instance : "";
      for (PrintQueue& queue : queues) queue.is_default = queue.name == name && queue.instance == instance;
      ::cupsFreeDests(1, fallback);
    }
  }
  return queues;
}

}  // namespace vb
