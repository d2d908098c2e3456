#include "output/document_writer.hpp"

#include "output/file_names.hpp"

#include <algorithm>
#include <cmath>

#include "core/atomic_file.hpp"
#include "core/read_file.hpp"
#include "core/saturate.hpp"
#include "core/white_space.hpp"
#include "imaging/codec.hpp"
#include "imaging/join.hpp"
#include "imaging/stamp_draw.hpp"
#include "imaging/stamp_text.hpp"
#include "output/bmp_writer.hpp"
#include "output/page_pipeline.hpp"
#include "output/text_export.hpp"
#include "output/tiff_writer.hpp"
#include "output/xml_sidecar.hpp"
#include "settings/profile_choices.hpp"

namespace vb {
namespace {

namespace fs = std::filesystem;

StampWording wording_of(const StampOptions& s) {
  return {s.text, s.date, s.date_format, s.time, s.time_format, s.counter, s.counter_start, s.counter_step,
          s.counter_digits, s.sides.kind()};
}

StampStyle style_of(const StampOptions& s) {
  return {s.font, s.size, s.color, s.bold, s.italic, s.position, s.offset_mm, s.rotation};
}

// Everything a run writes goes through a temporary file beside the target, so
// a failure half-way never leaves a torn file under the final name.
Result<fs::path> store_file(const fs::path& path, std::string_view bytes, NextName next_name) {
  auto file = VB_TRY(AtomicFile::create(path, 0644, std::move(next_name)));
  VB_TRY(file.write(bytes));
  VB_TRY(file.commit());
  return file.target_path();
}

// The image data a worker holds while it prepares a decoded page: the page
// and its edited copy, sized as an A4 sheet at the page's resolution (the
// sheet size is not known before the file is read); a pair holds two sides.
std::uint64_t raster_estimate(const PreparedPage& page) {
  const double dpi = std::isfinite(page.dpi) && page.dpi > 0 ? page.dpi : 300.0;
  const double channels = page.kind == PageKind::Color ? 3.0 : 1.0;
  const double sides = page.pair ? 2.0 : 1.0;
  return static_cast<std::uint64_t>(8.27 * dpi * 11.69 * dpi * channels * 2.0 * sides);
}

struct WrittenFile {
  fs::path path;
  std::vector<const PreparedPage*> pages;
};

class RunWriter {
 public:
  RunWriter(const Profile& profile, const SaveContext& context, const OutputNaming& naming)
      : profile_(profile),
        context_(context),
        naming_(naming),
        type_(profile.file_type.kind()),
        jpeg_{profile.quality, profile.chroma.kind() == JpegChroma::full} {}

  std::vector<fs::path>& written() { return written_; }

  // Workers for these pages: fewer when decoded pages would fill the memory.
  std::size_t workers_for(const std::vector<PreparedPage>& pages) const {
    std::uint64_t most = 0;
    for (const PreparedPage& page : pages)
      if (decoded(page)) most = std::max(most, raster_estimate(page));
    return workers_for_rasters(context_.threads, most);
  }

  // One part: its files first, then the sidecars in writing order.
  Status write_part(const std::vector<PreparedPage>& pages, const std::string& name) {
    std::vector<WrittenFile> files;
    const std::string_view extension = type_.extension;
    const std::size_t workers = workers_for(pages);
    if (type_.file_per_page) {
      // Names are claimed and files written in page order, on this thread.
      VB_TRY(prepare_in_page_order<std::string>(
          pages.size(), workers, [&](std::size_t n) { return image_file_bytes(pages[n]); },
          [&](std::size_t n, std::string bytes) -> Status {
            const std::string page_name = numbered_name(name, n + 1, pages.size());
            const fs::path path = claim(page_name, extension);
            files.push_back({VB_TRY(store_file(path, bytes, next_name(page_name, extension))), {&pages[n]}});
            return {};
          }));
    } else if (type_.format == FileFormat::pdf) {
      const fs::path path = claim(name, extension);
      files.push_back({VB_TRY(write_pdf_file(pages, path, next_name(name, extension), workers)), all_of(pages)});
    } else if (type_.format == FileFormat::tiff) {
      const fs::path path = claim(name, extension);
      std::vector<TiffPage> tiff_pages;
      for (const PreparedPage& page : pages)
        tiff_pages.push_back({[&page] { return load_prepared_image(page); }, page.kind, page.dpi});
      files.push_back({VB_TRY(write_tiff(path, tiff_pages, profile_.tiff_compression, next_name(name, extension),
                                         workers)),
                       all_of(pages)});
    } else {
      const std::string bytes = VB_TRY(text_export_bytes(pages));
      const fs::path path = claim(name, extension);
      files.push_back({VB_TRY(store_file(path, bytes, next_name(name, extension))), all_of(pages)});
    }
    for (const WrittenFile& file : files) {
      written_.push_back(file.path);
      if (profile_.xml_sidecar) written_.push_back(VB_TRY(write_sidecar(file)));
    }
    return {};
  }

 private:
  static std::vector<const PreparedPage*> all_of(const std::vector<PreparedPage>& pages) {
    std::vector<const PreparedPage*> out;
    for (const PreparedPage& page : pages) out.push_back(&page);
    return out;
  }

  // The path of the next file. Paths claimed by this part's earlier files
  // count as written, so two pages never share a name.
  fs::path claim(const std::string& name, std::string_view extension, const fs::path* also_taken = nullptr) {
    std::vector<fs::path> taken = written_;
    taken.insert(taken.end(), claimed_.begin(), claimed_.end());
    if (also_taken != nullptr) taken.push_back(*also_taken);
    fs::path path = naming_.resolve(taken, name, extension);
    claimed_.push_back(path);
    return path;
  }

  // When another process created the claimed name between the choice and the
  // commit, the collision rule chooses again, now that the name is on disk.
  // "overwrite" replaces, as it always does.
  NextName next_name(const std::string& name, std::string_view extension) {
    if (profile_.on_exists.kind() == ExistingFile::overwrite) return {};
    return [this, name, extension = std::string(extension)](const fs::path& taken) {
      // The lost name is no longer this run's: the rule sees it as on disk.
      std::erase(claimed_, taken);
      fs::path next = claim(name, extension);
      return next != taken ? next : claim(name, extension, &taken);
    };
  }

  // Streamed to the file as the pages come, so only the pages in flight are
  // ever held, however long the document.
  Result<fs::path> write_pdf_file(const std::vector<PreparedPage>& pages, const fs::path& path, NextName next,
                                  std::size_t workers) const {
    auto file = VB_TRY(AtomicFile::create(path, 0644, std::move(next)));
    const bool words_expected =
        type_.text_layer &&
        std::any_of(pages.begin(), pages.end(), [](const PreparedPage& page) { return page.has_words(); });
    PdfSink sink{[&file](std::string_view bytes) { return file.write(bytes); },
                 [&file](std::uint64_t offset, std::string_view bytes) { return file.write_at(offset, bytes); }};
    PdfFileWriter pdf =
        VB_TRY(PdfFileWriter::begin(pages.size(), words_expected, context_.pdf_options, std::move(sink)));
    VB_TRY(prepare_in_page_order<PdfPageObjects>(
        pages.size(), workers,
        [&](std::size_t i) -> Result<PdfPageObjects> {
          return pdf.prepare(i, VB_TRY(load_page_for_output(pages[i], jpeg_, type_.text_layer)));
        },
        [&](std::size_t, PdfPageObjects objects) { return pdf.add(std::move(objects)); }));
    VB_TRY(pdf.finish());
    VB_TRY(file.commit());
    return file.target_path();
  }

  Result<std::string> text_export_bytes(const std::vector<PreparedPage>& pages) const {
    std::vector<PageLines> lines;
    for (const PreparedPage& page : pages) lines.push_back(line_texts(VB_TRY(prepared_ocr(page))));
    if (type_.format == FileFormat::txt) return export_text(lines);
    if (type_.format == FileFormat::rtf) return export_rtf(lines);
    return export_docx(lines);
  }

  // Whether preparing the page decodes it: every page of a format that is
  // not JPEG, and edited, joined or black-and-white pages (an unchanged page
  // whose stored bytes turn out unusable is decoded too, but is rare).
  bool decoded(const PreparedPage& page) const {
    if (type_.format != FileFormat::pdf && type_.format != FileFormat::jpeg) return true;
    return !page.may_keep_stored_jpeg();
  }

  Result<std::string> image_file_bytes(const PreparedPage& page) const {
    if (type_.format == FileFormat::png || type_.format == FileFormat::bmp) {
      const Image image = VB_TRY(load_prepared_image(page));
      return type_.format == FileFormat::png ? encode_png(image, PngEffort::standard) : encode_bmp(image);
    }
    if (page.may_keep_stored_jpeg()) {
      std::string stored = VB_TRY(read_file(page.stored->file));
      if (stored_jpeg_usable(stored, page.kind)) return stored;
    }
    const Image image = VB_TRY(load_prepared_image(page));
    return encode_jpeg(image, jpeg_.quality, jpeg_.chroma444, page.dpi);
  }

  Result<fs::path> write_sidecar(const WrittenFile& file) const {
    SidecarFacts facts;
    facts.date = xmp_date(context_.save_time);
    facts.device = context_.device;
    facts.color_mode = profile_.color.text();
    facts.pages = file.pages.size();
    facts.resolution = file.pages.empty()
                           ? profile_.resolution
                           : round_saturate<std::uint32_t>(static_cast<double>(file.pages.front()->dpi));
    std::vector<SidecarField> fields;
    for (const Field& field : profile_.xml_fields) fields.push_back({field.name, field.value});
    std::vector<std::vector<BarcodeHit>> barcodes;
    for (const PreparedPage* page : file.pages) barcodes.push_back(page->barcodes());
    return write_xml_sidecar(file.path, facts, fields, barcodes);
  }

  const Profile& profile_;
  const SaveContext& context_;
  const OutputNaming& naming_;
  const FileType type_;
  OutputJpeg jpeg_;
  std::vector<fs::path> written_;
  std::vector<fs::path> claimed_;
};

Result<PreparedPage> prepare_page(const SavePage& request, const PageLookup& lookup,
                                  const std::optional<std::string>& stamp_text, const StampOptions* stamp) {
  const StoredPage* stored = lookup(request.id);
  if (stored == nullptr) return fail("err.page_missing");
  PreparedPage page;
  page.stored = stored;
  page.dpi = stored->dpi;
  page.kind = stored->kind;
  if (request.ocr) page.ocr.push_back(*request.ocr);

  const bool change = changes_page(request.edit);
  // A text that draws nothing leaves the page as it is before the style is
  // looked at, so a broken colour cannot fail a save that stamps nothing.
  const bool stamped = stamp_text.has_value() && stamp != nullptr && !trim_white_space(*stamp_text).empty();
  if (stamped) VB_TRY(parse_stamp_color(stamp->color));  // the common stamp failure, before any file
  if (change || stamped) {
    const PageEdit edits = request.edit;
    std::optional<std::pair<StampStyle, std::string>> stamping;
    if (stamped) stamping.emplace(style_of(*stamp), *stamp_text);
    const float dpi = stored->dpi;
    page.edit = [edits, stamping, dpi, change](Image image) -> Result<Image> {
      if (change) image = apply_page_edit(std::move(image), edits);
      if (stamping) image = VB_TRY(draw_stamp(std::move(image), stamping->first, stamping->second, dpi));
      return image;
    };
  }
  return page;
}

}  // namespace

Result<std::vector<fs::path>> write_documents(const std::vector<DocumentGroup>& documents, const Profile& profile,
                                              const SaveContext& context, const PageLookup& pages,
                                              const OutputNaming& naming) {
  const StampOptions* stamp =
      profile.stamp && !profile.file_type.kind().text_export ? &*profile.stamp : nullptr;
  std::vector<std::optional<std::string>> stamp_texts_of_run;
  if (stamp) {
    std::size_t total = 0;
    for (const DocumentGroup& document : documents) total += document.pages.size();
    stamp_texts_of_run = stamp_texts(wording_of(*stamp), context.save_time, total, two_sided(profile.sides.kind()));
  }

  RunWriter writer(profile, context, naming);
  std::size_t run_index = 0;
  for (std::size_t k = 0; k < documents.size(); ++k) {
    const DocumentGroup& document = documents[k];
    std::vector<PreparedPage> prepared;
    for (const SavePage& request : document.pages) {
      const std::optional<std::string> none;
      const auto& text = run_index < stamp_texts_of_run.size() ? stamp_texts_of_run[run_index] : none;
      ++run_index;
      prepared.push_back(VB_TRY(prepare_page(request, pages, text, stamp)));
    }
    if (profile.merge_duplex) {
      std::vector<PreparedPage> joined;
      for (std::size_t i = 0; i < prepared.size(); i += 2) {
        if (i + 1 < prepared.size()) joined.push_back(join_pair(std::move(prepared[i]), std::move(prepared[i + 1])));
        else joined.push_back(std::move(prepared[i]));
      }
      prepared = std::move(joined);
    }

    const std::string name = naming.document_name(document, k + 1, documents.size());
    if (profile.separate_pages && prepared.size() > 1) {
      for (std::size_t j = 0; j < prepared.size(); ++j) {
        std::vector<PreparedPage> part;
        part.push_back(std::move(prepared[j]));
        VB_TRY(writer.write_part(part, numbered_name(name, j + 1, prepared.size())));
      }
    } else {
      VB_TRY(writer.write_part(prepared, name));
    }
  }
  return std::move(writer.written());
}

}  // namespace vb
