// How messages name a widget: by the path the user gave. install reads a
// scratch copy, which is gone by the time anyone reads the message.
#pragma once

#include <string>
#include <string_view>

namespace zelkon {

struct WidgetSource {
  std::string path;      // as given on the command line
  bool archive = false;  // a .zip file: its files have no path of their own

  // The widget as the user gave it, readable as text.
  std::string shown() const;
  // A file inside the widget: "DIR/FILE", or "ARCHIVE: FILE" for an archive.
  std::string shown(std::string_view relative) const;
};

}  // namespace zelkon
