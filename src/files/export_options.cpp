#include "files/export_options.h"

namespace tarvek {

FileSettings& file_settings() {
  static FileSettings s;
  return s;
}

ExportOptions& export_options() {
  static ExportOptions o;
  return o;
}

}  // namespace tarvek
