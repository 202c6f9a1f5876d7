/*
 * Thin links from the menu tree to the file chooser: a directory pick that fails on an empty
 * answer, and a page reset.
 */
#include "menu/menu_tree.h"

#include "files/file_listing.h"
#include "ui/file_chooser.h"

namespace tarvek {

bool choose_directory(std::string& chosen) {
  chosen = choose_file(ChooserPurpose::SelectPath, "Select Path then hit Done");
  return !chosen.empty();
}

void reset_chooser_page() { reset_chooser_position(); }

}  // namespace tarvek
