/*
 * Links the menu tree to the file chooser's page reset and to directory creation; a failed
 * creation records errno and reports before returning false.
 */
#include "ui/menu_tree.h"

#include <cerrno>

#include "files/file_error.h"
#include "pc/dosfs.h"
#include "ui/commands.h"
#include "ui/file_chooser.h"

namespace tarvek {

void reset_chooser_page() { reset_chooser_position(); }

bool make_image_directory(const std::string& path) {
  begin_file_operation();
  if (pc::make_directory(path)) return true;
  note_library_error(errno);
  report_file_error("The directory \"" + path + "\" could not be created.", true);
  return false;
}

}  // namespace tarvek
