// A small stand-in for the decoding tables: their rows name the choice texts.
template <typename Kind>
class Choice;
inline constexpr PaperSize papers[] = {{"A4", 210, 297}};
