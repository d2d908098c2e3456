// Times parse_capabilities over generated documents of about 1 MB each, in the
// shapes that cost the most: input capabilities nested inside each other (each
// one asks for its area numbers below it) and long lists of distinct values.
// A scanner's document is read before every scan and while devices are
// probed; whatever it holds, reading it must stay well under a second on one
// core. Usage: bench_capabilities [bytes]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "escl/capabilities.hpp"
#include "../support/one_core.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<scan:ScannerCapabilities xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
    "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\">";
constexpr const char* tail = "</scan:ScannerCapabilities>";

// Repeats `open` until the document reaches `size`, then closes every one.
std::string nested(std::size_t size, const std::string& open, const std::string& inner, const std::string& close) {
  std::string body = head;
  std::size_t depth = 0;
  while (body.size() + inner.size() + (depth + 1) * close.size() + open.size() < size) {
    body += open;
    ++depth;
  }
  body += inner;
  for (std::size_t i = 0; i < depth; ++i) body += close;
  return body + tail;
}

// Elements made by `item(i)` one after another until the document reaches `size`.
std::string listed(std::size_t size, const std::string& open, const std::function<std::string(std::size_t)>& item,
                   const std::string& close) {
  std::string body = std::string(head) + open;
  for (std::size_t i = 0; body.size() < size - close.size() - 40; ++i) body += item(i);
  return body + close + tail;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size = argc > 1 ? std::max(4096L, std::atol(argv[1])) : 1 << 20;
  vb::bench::pin_to_one_core();

  const std::string area = "<scan:MaxWidth>2550</scan:MaxWidth><scan:MaxHeight>3508</scan:MaxHeight>"
                           "<scan:MinWidth>16</scan:MinWidth><scan:MinHeight>16</scan:MinHeight>";
  const struct {
    const char* shape;
    std::string document;
  } documents[] = {
      {"nested platen caps", nested(size, "<scan:PlatenInputCaps>", area, "</scan:PlatenInputCaps>")},
      {"nested feeder caps, one area at the bottom",
       nested(size, "<scan:AdfSimplexInputCaps><scan:Adf>", area, "</scan:Adf></scan:AdfSimplexInputCaps>")},
      {"distinct colour modes", listed(size, "<scan:ColorModes>",
                                       [](std::size_t i) { return "<scan:ColorMode>M" + std::to_string(i) + "</scan:ColorMode>"; },
                                       "</scan:ColorModes>")},
      {"distinct document formats",
       listed(size, "<scan:SupportedFormats>",
              [](std::size_t i) { return "<pwg:DocumentFormat>image/x" + std::to_string(i) + "</pwg:DocumentFormat>"; },
              "</scan:SupportedFormats>")},
      {"distinct resolutions",
       listed(size, "<scan:DiscreteResolutions>",
              [](std::size_t i) {
                return "<scan:DiscreteResolution><scan:XResolution>" + std::to_string(i + 1) +
                       "</scan:XResolution></scan:DiscreteResolution>";
              },
              "</scan:DiscreteResolutions>")},
  };

  double worst = 0;
  for (const auto& d : documents) {
    const auto started = Clock::now();
    const auto read = vb::parse_capabilities(d.document);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    worst = std::max(worst, ms);
    if (!read) {
      std::fprintf(stderr, "%s: %s\n", d.shape, read.error().c_str());
      return 1;
    }
    std::printf("  %-44s %8.0f KiB %9.1f ms\n", d.shape, double(d.document.size()) / 1024, ms);
  }
  std::printf("slowest document: %.1f ms (target well under 1000 ms)\n", worst);
  return 0;
}
