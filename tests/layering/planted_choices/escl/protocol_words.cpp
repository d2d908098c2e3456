// The scanner's own words, which happen to equal choice texts: no profile field.
bool colour_listed(std::string_view name) { return name == "RGB24"; }
bool feeder(const ScanRequest& request) { return request.input_source == "A4"; }
