// Pairs the choice texts with the values they stand for.
constexpr Named<ColourMode> colour_modes[] = {
    {"RGB24", ColourMode::rgb24},
    {"Grayscale8", ColourMode::grayscale8},
};
constexpr FileType file_types[] = {{"pdf", FileFormat::pdf, "pdf"}};
