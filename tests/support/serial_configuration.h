// The three configuration files of a program set to the serial link on COM1,
// as a user's copy of them would read, for end-to-end runs. The text is the
// files' own: the program's writer is not asked for it, so a fault in that
// writer cannot hide behind the tests that use these files.
#pragma once
#include <map>
#include <string>

namespace testing_support {

// baud_choice: "Desired_baud_rate", 0 for the automatic search.
inline std::map<std::string, std::string> serial_configuration(int baud_choice = 0) {
  std::string main = R"cfg(<TARVEK.CFG>
Focal_length =     80.000
Area =     43.0000
File_filter = *.*
Imaging_time = 100
Tracking_time = 100
ABG_rate = 2 2 2 2 2 2 2 2 2 2 2 2 2 2
Head_offset = 175
Setpoint_temperature =  25.00
Resolution_mode = 3 3 3 3 3 3 3 3 3 3 3 3 3 3
Reuse_dark = 0 0 0 0 0 0 0 0 0 0 0 0 0 0
Destreak = 0 0 0 0 0 0 0 0 0 0 0 0 0 0
Cal_factor =   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000
Active_ccd = 0
Vertical_binning = 1
Enable_fan = 1
Flip_eeye = 0
Focus_frame_mode = 0
Focus_update = 0
Focus_delay = 0
Focus_zoom = 0
Focus_readout = 0
Contrast_background = 0
Contrast_range = 65535
Auto_contrast = 1
Smoothing = 0
Negative = 0
Standard_color = 1
Aspect_ratio =      1.000
Photo_mode = 1
Display_top = 0
Display_left = 0
Cross_size = 11
Cross_x = 5000
Cross_y = 5000
Zoom_x = 5000
Zoom_y = 5000
Crop_x = 5000
Crop_y = 5000
Crop_h = 5000
Crop_w = 5000
Video_card = 0
VESA_res = 0
Video_color = 0
Grab_dark = 0
Grab_display = 2
Grab_delay = 0
Grab_size = 0
Com_type = 2
LPT_port = 0
Com_port = 0
Com_address = 0x3f8, 0x2f8, 0x3e8, 0x2e8
Com_irq = 4, 3, 4, 3
Desired_baud_rate = @BAUD@
Actual_baud_rate = 5
Mouse_left = 1
Annunciator_on = 0
Cursor_acc = 0
Num_strips = 0
Tiff_bits = 0
Tiff_order = 0
Fits_bits = 0
Telescope = Telescope
Observer = Observer's Name
Default_note = -
Snapshot_time = 1500
Number_snapshots = 4
Dark_interval = 2
Snapshot_size = 0
Track_mode = 0
Xplus_speed =   1.00   1.00   1.00
Xminus_speed =   1.00   1.00   1.00
Yplus_speed =   1.00   1.00   1.00
Yminus_speed =   1.00   1.00   1.00
Xplus_dir = -90.00 -90.00 -90.00
Xminus_dir =   0.00   0.00   0.00
Yplus_dir =  90.00  90.00  90.00
Yminus_dir = 180.00 180.00 180.00
Max_move = 1000.0 1000.0 4000.0
Min_move =  20.0  20.0   0.0
Move_1 = 0 0 0
Move_2 = 1 1 1
Move_3 = 2 2 2
Move_4 = 3 3 3
Aggr = 10 10 10
Active_set = 0
X_cal =  5.0
Y_cal =  5.0
Log_tracking = 0
Cal_dec =  0.0
Track_dec =  0.0
X_back = 0.0
Y_back = 0.0
Cal_steps = 1
Active_dirs = 1
Cal_frame = 0
X_direction = 0
Alarm_count = 4
AGrab_name = AUTO
AGrab_ext = -
AGrab_type = 0
AGrab_no = 1
AGrab_interval = 60
AGrab_dark = 4
Printer_type = 1
Printer_port = 0
Printer_negative = 0
Print_overlay = 1
Print_darkness = 100
CGrab_name = COLOR
CGrab_type = 0
CGrab_gmult = 1.0
CGrab_bmult = 2.0
Slide_interval = 5.0
Slide_loop = 1
Slide_note = 1
AO = 0
AO_track_box = 1
AO_use_quad = 1
AO_use_pdf = 0
AO_exp = 25
DA_address = 0x0
DA_swing = 2047
AO_slew = 500
AO_relay_threshold = 75
</TARVEK.CFG>
)cfg";
  main.replace(main.find("@BAUD@"), 6, std::to_string(baud_choice));
  return {
      {"tarvek.cfg", main},
      {"path.cfg", R"cfg(Path = .\
)cfg"},
      {"filter.cfg", R"cfg(Filter_wheel = 1
Filter_desired = 0
Dark_filter = -1
Filter_1 = Red
Filter_2 = Green
Filter_3 = Blue
Filter_4 = Clear
Filter_5 = Lunar
Filter_6 = Deep Sky
Filter_pos_1 = 1264
Filter_pos_2 = 1862
Filter_pos_3 = 2570
Filter_pos_4 = 3218
Filter_pos_5 = 3931
Filter_pos_6 = 4590
)cfg"},
  };
}

}  // namespace testing_support
