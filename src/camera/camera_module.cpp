/*
 * Wires the camera into the program through one call, register_camera, which binds six menu
 * commands, adds six status panel fields, two idle hooks and a settings hook, and installs the
 * link and parallel-driver callbacks. Each status field is a closure that builds a fresh
 * CameraStatus whenever it is drawn. The parallel driver gets lambdas that read the current model,
 * camera info and settings at call time rather than values fixed at registration. Forgetting the
 * camera sets camera_type to -1, and the destreak lambda's range check turns that into false.
 */
#include "camera/camera_module.h"

#include "camera/camera_info.h"
#include "camera/camera_status.h"
#include "camera/camera_ui.h"
#include "camera/dark_frame.h"
#include "camera/temperature.h"
#include "core/image_buffer.h"
#include "core/settings.h"
#include "link/camera_command.h"
#include "link/parallel_driver.h"

namespace tarvek {

namespace {

void establish_link_command() { establish_link(); }
void auto_offset_command() { auto_offset(); }

// Without a link there is no camera to know of.
void forget_camera() { camera_info().camera_type = -1; }

// The text function is captured by value, and camera_status() runs on every draw, so the field
// shows the state at draw time rather than at registration.
void status_field(Registry& r, StatusRow row, int column, std::string (*text)(const CameraStatus&)) {
  r.add_status_field({row, column, [text] { return text(camera_status()); }});
}

}  // namespace

void register_camera(Registry& r) {
  r.bind(Command::CameraInformation, show_camera_info, "camera");
  r.bind(Command::AutoOffset, auto_offset_command, "camera");
  r.bind(Command::ManualOffset, manual_offset, "camera");
  r.bind(Command::EstablishLink, establish_link_command, "camera");
  r.bind(Command::Shutdown, shutdown_camera, "camera");
  r.bind(Command::SwitchCcds, toggle_active_ccd, "camera");

  status_field(r, StatusRow::Link, 3, link_text);
  status_field(r, StatusRow::Link, 29, cooling_text);
  status_field(r, StatusRow::Link, 57, temperature_text);
  status_field(r, StatusRow::Camera, 4, resolution_text);
  status_field(r, StatusRow::Camera, 30, reuse_darks_text);
  status_field(r, StatusRow::Camera, 59, filter_text);

  r.add_idle_hook(update_temperature);
  r.add_idle_hook(check_power);
  // A configuration load starts without a camera; the dual-CCD tables follow
  // the loaded settings.
  r.add_settings_hook([] {
    forget_camera();
    derive_camera_settings();
  });

  // The first of the three callbacks clears camera_type, so the other camera-dependent lambdas
  // below see no camera until a type is read again.
  set_link_listener({forget_camera, link_status_changed, read_camera_type});
  ParallelCameraView view;
  // A model without a tracking CCD always reports CCD 0 to the driver, whatever active_ccd()
  // holds.
  view.active_ccd = [] { return current_model().has_tracking_ccd ? active_ccd() : 0; };
  view.readout_mode = [] { return static_cast<int>(camera_info().readout_mode); };
  // The QMK type turns binning_in_mode on even when its model entry leaves it false.
  view.binning_in_mode = [] { return current_model().binning_in_mode || camera_info().camera_type == cam::kQMK; };
  // Destreak needs model support and a nonzero per-type setting. The range check keeps a type of
  // -1 or an unknown code from indexing Destreak out of bounds.
  view.destreak = [] {
    const int type = camera_info().camera_type;
    return current_model().supports_destreak && type >= 0 && type < kCameraTypes &&
           settings().Destreak[static_cast<size_t>(type)] != 0;
  };
  view.has_shutter = [] { return current_model().has_shutter; };
  view.has_filter_query = [] { return current_model().has_filter_query; };
  set_parallel_camera_view(view);
  // A lost dark block forgets only a dark held in the PC. A dark held in the camera stays valid.
  set_dark_lost_listener([] { invalidate_dark(); });
}

}  // namespace tarvek
