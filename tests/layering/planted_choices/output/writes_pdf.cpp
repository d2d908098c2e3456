// Planted: a writer that compares the profile's texts again.
bool writes_pdf(const Profile& profile) { return profile.file_type == "pdf"; }
bool keeps_colour(const ImageOptions* options) {
  return "RGB24" !=
         options->color.text();
}
bool decoded(const Profile& profile) { return profile.file_type.kind().format == FileFormat::pdf; }
