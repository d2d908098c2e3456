// The settings folder decodes the texts, so it may compare them.
bool grey(const Profile& profile) { return profile.color == "Grayscale8"; }
