/*
 * Applies a page's edits, skipping a zero tone change, and tells whether there are any.
 */
#include "imaging/page_edit.hpp"

#include "imaging/tone.hpp"

namespace vb {

bool changes_page(const PageEdit& edit) {
  // A crop counts even when it covers the whole page.
  return normalise_rotation(edit.rot) != 0 || edit.crop.has_value() || edit.adj != Adjust{0, 0};
}

Image apply_page_edit(Image image, const PageEdit& edit) {
  if (edit.adj != Adjust{0, 0}) image = adjust_brightness_contrast(std::move(image), edit.adj[0], edit.adj[1]);
  return rotate_and_crop(std::move(image), edit.rot, edit.crop);
}

}  // namespace vb
