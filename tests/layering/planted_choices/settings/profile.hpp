// Each default text here also stands as a row in the choice tables.
struct Profile {
  Choice<ColourMode> color = "RGB24";
  Choice<FileType>
      file_type = "pdf";
  Choice<PageSize> page_size = "A4";
};
