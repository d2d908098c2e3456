/*
 * Rebuilds one HTTP reply from pieces that may be cut anywhere. feed appends to pending_, and
 * advance runs a state machine over it: header, then either fixed, or chunk_size and chunk_data in
 * turn until a zero size leads to trailer, and at last done. While more bytes are needed, advance
 * leaves through finish, which drops what was consumed and keeps the search position in step.
 * Nothing sets the state back, so each reply needs a new parser.
 */
#include "usb/usb_reply.hpp"

#include <limits>

#include "core/white_space.hpp"
#include "core/parse_number.hpp"
#include "core/text.hpp"

namespace vb {
namespace {

constexpr std::string_view crlf = "\r\n";

std::string http_error() { return "err.usb_http"; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

Status UsbReplyParser::read_header(std::string_view block) {
  if (!is_valid_utf8(block)) return fail(http_error());
  std::size_t line_end = block.find(crlf);
  std::string_view status_line = block.substr(0, line_end);
  // The status is the second whitespace-separated word of the first line.
  std::string_view rest = status_line;
  std::string_view words[2];
  for (std::string_view& word : words) {
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    std::size_t n = 0;
    while (n < rest.size() && !is_space(rest[n])) ++n;
    word = rest.substr(0, n);
    rest.remove_prefix(n);
  }
  // "HTTP/1.1 200 OK" gives 200; the first word and the reason text are not looked at. The upper
  // bound keeps the cast below from losing bits.
  const auto status = parse_unsigned(words[1], 10, std::numeric_limits<std::uint16_t>::max());
  if (!status) return fail(http_error());
  reply_.status = static_cast<std::uint16_t>(*status);

  // The block comes without its closing blank line, so no CRLF follows the last header line; find
  // then gives npos and the loop ends once that line is read. When a header is repeated, the later
  // value replaces the earlier one.
  while (line_end != std::string_view::npos) {
    block.remove_prefix(line_end + crlf.size());
    line_end = block.find(crlf);
    const std::string_view line = block.substr(0, line_end);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = ascii_lower(trim_ascii_space(line.substr(0, colon)));
    const std::string_view value = trim_ascii_space(line.substr(colon + 1));
    if (name == "content-length") {
      const auto length = parse_unsigned(value, 10, std::numeric_limits<std::uint64_t>::max());
      if (!length) return fail(http_error());
      content_length_ = *length;
    } else if (name == "transfer-encoding") {
      chunked_ = ascii_lower(value) == "chunked";
    } else if (name == "location") {
      reply_.location = std::string(value);
    }
  }
  return {};
}

Result<bool> UsbReplyParser::feed(std::string_view bytes) {
  if (state_ == State::done) return true;
  pending_.append(bytes);
  return advance();
}

Result<bool> UsbReplyParser::advance() {
  std::size_t pos = 0;  // consumed bytes of pending_
  // Looks for CRLF from where the last search stopped, so a reply trickling in
  // byte by byte is not searched again from its start.
  const auto find_crlf = [&]() -> std::size_t {
    // Starts one byte back, because the last search may have ended on a CR whose LF has arrived
    // since.
    const std::size_t from = std::max(pos, scanned_ > 0 ? scanned_ - 1 : 0);
    const std::size_t at = pending_.find(crlf, from);
    scanned_ = at == std::string::npos ? pending_.size() : 0;
    return at;
  };
  const auto finish = [&](bool done) -> Result<bool> {
    pending_.erase(0, pos);
    // scanned_ counts from the start of pending_, so it shrinks with the erased part: 25 searched
    // and 10 consumed leaves 15. The min keeps it from wrapping below zero.
    if (scanned_ > 0) scanned_ -= std::min(scanned_, pos);
    return done;
  };

  while (true) {
    switch (state_) {
      case State::header: {
        // Up to three of the four delimiter bytes may lie in the part already searched.
        const std::size_t from = std::max(pos, scanned_ > 3 ? scanned_ - 3 : 0);
        const std::size_t end = pending_.find("\r\n\r\n", from);
        if (end == std::string::npos) {
          if (pending_.size() - pos > USB_HEADER_LIMIT) return fail(http_error());
          scanned_ = pending_.size();
          return finish(false);
        }
        scanned_ = 0;
        VB_TRY(read_header(std::string_view(pending_).substr(pos, end - pos)));
        pos = end + 4;
        // Chunked coding takes precedence over a stated length. With neither, remaining_ is 0 and
        // the reply ends with its header.
        if (chunked_) {
          state_ = State::chunk_size;
        } else {
          remaining_ = content_length_.value_or(0);
          if (remaining_ > body_limit_) return fail(http_error());
          state_ = State::fixed;
        }
        break;
      }
      case State::fixed: {
        // With 100 bytes wanted and 40 here, 40 move to the body and 60 stay wanted. Bytes past
        // the stated length are dropped when pending_ is cleared.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, pending_.size() - pos));
        reply_.body.append(pending_, pos, take);
        pos += take;
        remaining_ -= take;
        if (remaining_ > 0) return finish(false);
        state_ = State::done;
        pending_.clear();
        return true;
      }
      case State::chunk_size: {
        const std::size_t end = find_crlf();
        if (end == std::string::npos) {
          if (pending_.size() - pos > USB_HEADER_LIMIT) return fail(http_error());
          return finish(false);
        }
        std::string_view line = std::string_view(pending_).substr(pos, end - pos);
        if (!is_valid_utf8(line)) return fail(http_error());
        // Cuts off a chunk extension: "1a;x=1" is read as 1a, which is 26 bytes.
        line = trim_ascii_space(line.substr(0, line.find(';')));
        const auto size = parse_unsigned(line, 16, std::numeric_limits<std::uint64_t>::max());
        if (!size) return fail(http_error());
        pos = end + crlf.size();
        if (*size == 0) {
          state_ = State::trailer;
        } else {
          // Each chunk passes this test before it is stored, so the body never exceeds the limit
          // and the subtraction cannot wrap. Adding the sizes instead could overflow for a huge
          // *size.
          if (*size > body_limit_ - reply_.body.size()) return fail(http_error());
          remaining_ = *size;
          state_ = State::chunk_data;
        }
        break;
      }
      case State::chunk_data: {
        // A chunk is taken whole, together with the two bytes that close it.
        if (pending_.size() - pos < remaining_ + 2) return finish(false);
        reply_.body.append(pending_, pos, static_cast<std::size_t>(remaining_));
        pos += static_cast<std::size_t>(remaining_) + 2;
        remaining_ = 0;
        state_ = State::chunk_size;
        break;
      }
      case State::trailer: {
        // Trailers are skipped; the reply ends at the next CRLF.
        const std::size_t end = find_crlf();
        if (end == std::string::npos) {
          if (pending_.size() - pos > USB_HEADER_LIMIT) return fail(http_error());
          return finish(false);
        }
        state_ = State::done;
        pending_.clear();
        return true;
      }
      case State::done:
        return true;
    }
  }
}

}  // namespace vb
