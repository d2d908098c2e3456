#include <array>

#include "escl/scan_driver.hpp"

namespace vb {
namespace {

// A separator value in terms of the sheet's two blank flags.
enum class Term { never, front_blank, back_blank, always };

struct ModeRule {
  Term blank_front;    // whether the sheet separates when its front is blank
  Term printed_front;  // and when it is not
};

// By SplitSide: none, front, back, both, any.
constexpr std::array<ModeRule, 5> mode_rules{{
    {Term::never, Term::never},
    {Term::front_blank, Term::front_blank},
    {Term::back_blank, Term::back_blank},
    {Term::back_blank, Term::never},
    {Term::always, Term::back_blank},
}};
static_assert(mode_rules.size() == static_cast<std::size_t>(SplitSide::any) + 1);

bool holds(Term term, bool front_blank, bool back_blank) {
  switch (term) {
    case Term::never: return false;
    case Term::front_blank: return front_blank;
    case Term::back_blank: return back_blank;
    case Term::always: return true;
  }
  return false;
}

}  // namespace

SheetDecision sheet_decision(SplitSide separator_mode, bool remove_blank, bool front_blank, BackSide back) {
  const bool back_blank = back == BackSide::blank;
  const ModeRule& rule = mode_rules[static_cast<std::size_t>(separator_mode)];
  const bool blank_front_separates = holds(rule.blank_front, front_blank, back_blank);
  SheetDecision decision;
  decision.separator = front_blank ? blank_front_separates : holds(rule.printed_front, front_blank, back_blank);
  decision.keep_front = !(front_blank && (remove_blank || blank_front_separates));
  decision.keep_back = back != BackSide::absent && !(back_blank && (remove_blank || decision.separator));
  return decision;
}

}  // namespace vb
