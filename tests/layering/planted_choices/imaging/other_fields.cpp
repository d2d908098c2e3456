// A field named like a choice, compared with a text that is no choice's.
bool black_stamp(const StampStyle& style) { return style.color == "#000000"; }
