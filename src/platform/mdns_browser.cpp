/*
 * Collects the services that Avahi announces within a time limit. The client, its browsers and its
 * resolvers all run on one simple poll, so the callbacks fire on the calling thread and share a
 * BrowseState without locks. A browse event starts a resolver, whose answer is appended to the
 * found list. The loop ends at the deadline, on a poll error or when the client fails, and what
 * was found by then is still returned.
 */
#include "platform/mdns_browser.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <memory>

namespace vb {
namespace {

// Passed to the callbacks as userdata, so it must outlive the client.
struct BrowseState {
  std::vector<ResolvedService> found;
  bool daemon_lost = false;
};

struct PollDeleter {
  void operator()(AvahiSimplePoll* poll) const { avahi_simple_poll_free(poll); }
};
// Freeing the client frees its browsers and any resolver still waiting.
struct ClientDeleter {
  void operator()(AvahiClient* client) const { avahi_client_free(client); }
};

std::vector<std::string> txt_strings(AvahiStringList* list) {
  std::vector<std::string> strings;
  for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item)) {
    // Built from pointer and size, since a TXT string may contain zero bytes.
    strings.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                         avahi_string_list_get_size(item));
  }
  return strings;
}

void on_resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                 const char* name, const char* type, const char*, const char*, const AvahiAddress* address,
                 std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
  auto* state = static_cast<BrowseState*>(userdata);
  // A failed or non-IPv4 resolution adds nothing to the list.
  if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
    char text[AVAHI_ADDRESS_STR_MAX];
    avahi_address_snprint(text, sizeof text, address);
    state->found.push_back(ResolvedService{type ? type : "", name ? name : "", {text}, port, txt_strings(txt)});
  }
  // One answer is all that is wanted, so the resolver frees itself here whatever the event was.
  avahi_service_resolver_free(resolver);
}

void on_browse_event(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                     AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                     AvahiLookupResultFlags, void* userdata) {
  // Removals are ignored as well, so a service withdrawn during the browse stays in the list.
  if (event != AVAHI_BROWSER_NEW) return;
  // Only IPv4 addresses make device ids, so the resolver asks for an A record
  // whichever protocol the announcement came over. A resolver that cannot
  // start only loses this one service.
  avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type, domain,
                             AVAHI_PROTO_INET, AvahiLookupFlags{}, on_resolved, userdata);
}

void on_client_state(AvahiClient*, AvahiClientState state, void* userdata) {
  // Only sets a flag; the loop sees it after the current poll step and stops waiting.
  if (state == AVAHI_CLIENT_FAILURE) static_cast<BrowseState*>(userdata)->daemon_lost = true;
}

}  // namespace

Result<std::vector<ResolvedService>> browse_mdns_services(std::span<const std::string_view> types,
                                                          std::chrono::milliseconds duration) {
  // Declared before the client, so that on an early return the client is freed first, while the
  // poll it uses still exists.
  std::unique_ptr<AvahiSimplePoll, PollDeleter> poll(avahi_simple_poll_new());
  if (!poll) return fail("mDNS: out of memory");
  BrowseState state;
  int error = 0;
  // Without AVAHI_CLIENT_NO_FAIL a missing daemon fails here at once instead
  // of being waited for, so discovery without Avahi costs no time.
  std::unique_ptr<AvahiClient, ClientDeleter> client(avahi_client_new(
      avahi_simple_poll_get(poll.get()), AvahiClientFlags{}, on_client_state, &state, &error));
  if (!client) return fail(std::string("mDNS: ") + avahi_strerror(error));

  for (std::string_view type : types) {
    // The view need not end in a zero byte, which the C call requires.
    const std::string name(type);
    avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.c_str(), nullptr,
                              AvahiLookupFlags{}, on_browse_event, &state);
  }

  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (!state.daemon_lost) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of ending early, and zero or less means the
    // deadline has been reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Waits at most the time left, then handles what is ready. Other than 0 means quit or error.
    if (avahi_simple_poll_iterate(poll.get(), static_cast<int>(left.count())) != 0) break;
  }
  // Freed before the list is moved out, so no callback can reach it afterwards.
  client.reset();
  return std::move(state.found);
}

}  // namespace vb
